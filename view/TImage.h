#pragma once

#include "CellCanvas.h"
#include "SurfaceColour.h"

#include <QImage>
#include <QWidget>

namespace trasa {

// The image area: a widget that shows a retained surface at its top-left corner, at the surface's own size.
// There is no surface until something is painted or the surface is reset; where the widget reaches past the
// surface, the parent's background shows. The cells that the map and the search paint land on the surface at
// once.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The side of a cell in pixels at the widget's current size; makes the surface if there is none.
    qint64 cellSide(qint32 cellsPerSide);
    // Marks a rectangle of the surface for repainting.
    void markDirty(const QRect& rect) { update(rect); }

    QImage m_surface;
    bool m_hasSurface = false;
};

} // namespace trasa
