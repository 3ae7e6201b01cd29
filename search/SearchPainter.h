#pragma once

#include "CellCanvas.h"
#include "MapData.h"
#include "PaintCell.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace trasa {

// What a search paints on its canvas, and which cells are purple there now.
//
// Every painting divides the image area's side by the map's width as the map stands (the events may replace
// the map while they are processed), so on a map of no width it fails with "Division by zero", also where
// the search has no canvas and nothing is drawn: a search fails there at the painting where a search with
// an image area would (paints()).
//
// A cell painted purple stays so until something else is painted: a route, by the search, or anything by the
// driver, which paints only while its events are processed. A cell painted purple in the current epoch is
// purple still, so painting it purple again would change no pixel: paintPurple() leaves it. On maps of up to
// StampedCells cells the epoch of each cell is kept, and a route painted by paintRouteInEpoch() takes only
// its own cells out of the epoch; on others the last cell alone is remembered, for the children of one family
// on one cell. Every other route starts a new epoch (forget()). A processing of events starts a new epoch
// where the canvas's revision changed or the map's width did; one that left both as they were painted nothing
// and moved no cell.
class SearchPainter {
public:
    static constexpr quint64 StampedCells = quint64(1) << 16;

    // For a search on the map, painting on the image area (null for none) until stop().
    void start(const MapData& map, CellCanvas* image)
    {
        m_map = &map;
        m_image = image;
        forget();
    }
    void stop()
    {
        m_map = nullptr;
        m_image = nullptr;
    }
    // Whether paintings draw on an image area.
    bool draws() const { return m_image != nullptr; }
    // Whether paintings do anything: draw, or fail on a map of no width.
    bool paints() const { return m_image || m_map->MapWidth == 0; }

    // For a map of that many columns and rows, with no cell known to be purple.
    void resize(quint64 cols, quint64 rows)
    {
        const bool stamped = cols * rows <= StampedCells;
        m_cols = stamped ? cols : 0;
        m_rows = stamped ? rows : 0;
        m_stamps.assign(size_t(m_cols * m_rows), 0);
        forget();
    }
    // Something else than purple may have been painted anywhere.
    void forget()
    {
        m_known = false;
        // A stamp is the epoch's low 32 bits; when they come round to 0, every stamp is old.
        if (quint32(++m_epoch) == 0) {
            std::fill(m_stamps.begin(), m_stamps.end(), 0);
            ++m_epoch;
        }
    }
    quint64 epoch() const { return m_epoch; }
    // Around a processing of the driver's events: the epoch ends after it where anything may have been
    // painted or the cells' squares may have moved.
    void eventsStarting()
    {
        m_revision = m_image ? m_image->revision() : CellCanvas::NoRevision;
        m_width = m_map->MapWidth;
    }
    void eventsProcessed()
    {
        if (m_revision == CellCanvas::NoRevision || m_image->revision() != m_revision ||
            m_map->MapWidth != m_width)
            forget();
    }
    // Whether the cell was painted purple in this epoch.
    bool isPurple(qint32 col, qint32 row) const
    {
        if (quint64(col) < m_cols && quint64(row) < m_rows)
            return m_stamps[size_t(quint64(row) * m_cols + quint64(col))] == quint32(m_epoch);
        return m_known && col == m_col && row == m_row;
    }
    // Paints the cell purple, unless it is purple already.
    Q_ALWAYS_INLINE void paintPurple(qint32 col, qint32 row)
    {
        if (!isPurple(col, row))
            paintNewPurple(col, row);
    }
    // Paints a route in the route colours, the whole of it over the head's cell (col, row): for each of its
    // stretches of positions on one cell, in route order, forEachStretch(paint) calls paint(first, last, col,
    // row) with the indices of the stretch's first and last position. A painting covers its cell whole, so of
    // a stretch's positions the last one alone would show: each stretch is painted once, in the colour of its
    // last position, and every pixel ends as where each position is painted in turn.
    template <typename ForEachStretch> void paintRoute(qint32 col, qint32 row, ForEachStretch forEachStretch)
    {
        forget();
        if (!m_image) {
            // Nothing is drawn; one call fails as every call would on a map of no width.
            paintRouteCell(0, col, row);
            return;
        }
        forEachStretch([this](qint32, qint32 last, qint32 cellCol, qint32 cellRow) {
            paintRouteCell(last, cellCol, cellRow);
        });
    }
    // The same painting for a search that asks isPurple() of single cells and never epoch(): the cells off
    // the route keep their pixels, so where the epoch of each cell is kept, those painted purple stay known
    // so and the epoch goes on.
    template <typename ForEachStretch>
    void paintRouteInEpoch(qint32 col, qint32 row, ForEachStretch forEachStretch)
    {
        if (!m_image || m_stamps.empty()) {
            paintRoute(col, row, forEachStretch);
            return;
        }
        forEachStretch([this](qint32, qint32 last, qint32 cellCol, qint32 cellRow) {
            notPurple(cellCol, cellRow);
            paintRouteCell(last, cellCol, cellRow);
        });
    }
    // Paints one cell in the colour of a route's position `index`; forget() comes first.
    void paintRouteCell(qint32 index, qint32 col, qint32 row)
    {
        PaintCell(m_image, RouteColour(index), col, row, m_map->MapWidth);
    }

private:
    Q_NEVER_INLINE void paintNewPurple(qint32 col, qint32 row);
    // The cell is painted in another colour.
    void notPurple(qint32 col, qint32 row)
    {
        if (quint64(col) < m_cols && quint64(row) < m_rows)
            m_stamps[size_t(quint64(row) * m_cols + quint64(col))] = 0;
        if (m_known && col == m_col && row == m_row)
            m_known = false;
    }
    void remember(qint32 col, qint32 row)
    {
        if (quint64(col) < m_cols && quint64(row) < m_rows)
            m_stamps[size_t(quint64(row) * m_cols + quint64(col))] = quint32(m_epoch);
        m_known = true;
        m_col = col;
        m_row = row;
    }

    const MapData* m_map = nullptr;
    CellCanvas* m_image = nullptr;
    quint64 m_epoch = 1;
    quint64 m_revision = CellCanvas::NoRevision; // the canvas's, as a processing of events started
    qint32 m_width = 0;                          // the map's, then
    std::vector<quint32> m_stamps; // by cell, row by row: the epoch in which it was painted purple
    quint64 m_cols = 0;
    quint64 m_rows = 0;
    bool m_known = false;
    qint32 m_col = 0;
    qint32 m_row = 0;
};

} // namespace trasa
