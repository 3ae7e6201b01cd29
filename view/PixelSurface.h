#pragma once

#include "CellCanvas.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace trasa {

// A pixel of the surface: 0xAARRGGBB with the alpha byte always 0xFF, as Qt's 32-bit RGB images hold it.
using SurfacePixel = quint32;

constexpr SurfacePixel ToSurfacePixel(TColor colour)
{
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// The map view's pixels, on QtCore alone: the one place where cells become pixels, for the window and the
// solver's picture alike. The cells are squares whose side is the image area's shorter side divided by the
// cells per side; the area's size is set by the owner and may differ from the surface's own size (the window
// is resized between two loads), so painting clips to the surface. There is no surface until something is
// painted or the surface is reset; then it is made all white at the area's size. Every painting call returns
// the rectangle of the surface that it may have changed (empty when it changed nothing), for the owner to
// show.
class PixelSurface : public CellCanvas {
public:
    PixelSurface() = default;
    explicit PixelSurface(QSize areaSize) : m_area(areaSize) {}

    // The image area whose shorter side sets the cells' side; a new surface is made at this size.
    void setAreaSize(QSize size)
    {
        if (size != m_area)
            ++m_revision;
        m_area = size;
    }
    QSize areaSize() const { return m_area; }

    bool hasSurface() const { return m_hasSurface; }

    // Replaces the surface by an all-white one at the area's size; returns the whole surface.
    QRect reset();
    // Makes the surface, all white at the area's size, when there is none yet; returns what it painted.
    QRect ensure();
    // Fills the part of the rectangle that lies on the surface.
    QRect fillRect(const QRect& rect, TColor colour);
    // The cell's square; the surface is made first if there is none, also when the side comes to 0 pixels.
    // cellsPerSide is not 0.
    QRect paintCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide);
    // The painted cells of one map row in one pass, exactly as paintCell one after another from the left.
    QRect paintMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide);

    void fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide) override
    {
        paintCell(colour, column, row, cellsPerSide);
    }
    void fillMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide) override
    {
        paintMapRow(line, row, cellsPerSide);
    }
    void resetSurface() override { reset(); }
    // Counts every painting that may have changed a pixel and every change of the area's size.
    quint64 revision() override { return m_revision; }

    // The pixels, row after row without padding; a null surface (no pixels) before the first painting.
    bool isNull() const { return m_pixels.empty(); }
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    QRect rect() const { return QRect(QPoint(0, 0), m_size); }
    // The pixel at (x, y); 0, which no painted pixel is, outside the surface, as a QImage answers there.
    SurfacePixel pixel(int x, int y) const
    {
        if (!rect().contains(x, y))
            return 0;
        return m_pixels[size_t(y) * size_t(width()) + size_t(x)];
    }
    SurfacePixel pixel(QPoint point) const { return pixel(point.x(), point.y()); }
    const SurfacePixel* constScanLine(int y) const { return m_pixels.data() + size_t(y) * size_t(width()); }
    const uchar* constBits() const { return reinterpret_cast<const uchar*>(m_pixels.data()); }
    qsizetype bytesPerLine() const { return qsizetype(width()) * qsizetype(sizeof(SurfacePixel)); }
    qsizetype sizeInBytes() const { return qsizetype(m_pixels.size() * sizeof(SurfacePixel)); }

    // Two surfaces are equal when they hold the same pixels at the same size.
    friend bool operator==(const PixelSurface& a, const PixelSurface& b)
    {
        return a.m_size == b.m_size && a.m_pixels == b.m_pixels;
    }
    friend bool operator!=(const PixelSurface& a, const PixelSurface& b) { return !(a == b); }

private:
    // A painting's rectangle, counted in the revision where it is not empty.
    QRect counted(const QRect& rect)
    {
        if (!rect.isEmpty())
            ++m_revision;
        return rect;
    }
    // The side of a cell in pixels at the area's size; makes the surface if there is none.
    qint64 cellSide(qint32 cellsPerSide);
    SurfacePixel* scanLine(qint64 y) { return m_pixels.data() + size_t(y) * size_t(width()); }
    void fillArea(const QRect& area, SurfacePixel pixel);
    // The colour that the whole on-surface part of the cell is known to have (0 for unknown), kept for one
    // cell size and cells per side at a time; nullptr where nothing is kept: cells off the surface, and cells
    // of fewer than KnownColourMinSide pixels a side, which cost no more to fill than to look up.
    SurfacePixel* knownColour(qint64 side, qint32 cellsPerSide, qint32 column, qint32 row);
    void forgetKnownColours() { m_knownSide = 0; }
    static constexpr qint64 KnownColourMinSide = 4;

    QSize m_area;
    QSize m_size;
    quint64 m_revision = 1;
    std::vector<SurfacePixel> m_pixels;
    bool m_hasSurface = false;
    // A search paints the same cells over and over in the same colour: these fillings are left out.
    std::vector<SurfacePixel> m_knownColours;
    qint64 m_knownSide = 0;
    qint32 m_knownCellsPerSide = 0;
    qint32 m_knownColumns = 0;
    qint32 m_knownRows = 0;
};

} // namespace trasa
