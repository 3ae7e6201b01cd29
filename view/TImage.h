#pragma once

#include "CellCanvas.h"
#include "SurfaceColour.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace trasa {

// The image area: a widget that shows a retained surface at its top-left corner, at the surface's own size.
// There is no surface until something is painted or the surface is reset; where the widget reaches past the
// surface, the parent's background shows. The cells that the map and the search paint land on the surface at
// once; the repaints that show them are gathered and asked for at most once a frame, and always once more
// within a frame of the last painting, so the screen is never more than a frame behind the surface.
class TImage : public QWidget, public CellCanvas {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    bool hasSurface() const { return m_hasSurface; }
    // The surface as painted so far; a null image before the first painting.
    const QImage& surface() const { return m_surface; }

    // Creates the surface, all white and at the widget's current size, when there is none yet.
    void ensureSurface();
    // Replaces the surface by an all-white one at the widget's current size.
    void resetSurface() override;
    // Fills the part of the rectangle that lies on the surface and marks just that part for repainting.
    void fillRect(const QRect& rect, TColor colour);

    // The cell's square: its side is the widget's shorter side divided by cellsPerSide. The surface is made
    // first if there is none, also when the side comes to 0 pixels.
    void fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide) override;
    // The painted cells of one map row in one pass over the surface, with one repaint request for the row.
    void fillMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide) override;

    // The time between two repaints of the image area: a frame of a 60 Hz screen.
    static constexpr int FrameMilliseconds = 16;
    // Asks now for the repaint of everything painted since the last one; the frame timer calls it.
    void flushRepaint();
    // What has been painted and is not yet asked to be repainted.
    const QRegion& pendingRepaint() const { return m_pending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The side of a cell in pixels at the widget's current size; makes the surface if there is none.
    qint64 cellSide(qint32 cellsPerSide);
    // Fills a rectangle that lies on the surface and marks it for repainting.
    void fillArea(const QRect& area, QRgb rgb);
    // Marks a rectangle for repainting: at once when the last repaint is a frame ago, else at the frame's
    // end.
    void markDirty(const QRect& rect);
    // The colour that the whole on-surface part of the cell is known to have (0 for unknown), kept for one
    // cell size and cells per side at a time; nullptr where nothing is kept: cells off the surface, and cells
    // of fewer than KnownColourMinSide pixels a side, which cost no more to fill than to look up.
    QRgb* knownColour(qint64 side, qint32 cellsPerSide, qint32 column, qint32 row);
    void forgetKnownColours() { m_knownSide = 0; }
    static constexpr qint64 KnownColourMinSide = 4;

    QImage m_surface;
    bool m_hasSurface = false;
    // A search paints the same cells over and over in the same colour: these fillings are left out.
    std::vector<QRgb> m_knownColours;
    qint64 m_knownSide = 0;
    qint32 m_knownCellsPerSide = 0;
    qint32 m_knownColumns = 0;
    qint32 m_knownRows = 0;
    QRegion m_pending;
    QElapsedTimer m_sinceRepaint;
    QTimer m_frameTimer;
};

} // namespace trasa
