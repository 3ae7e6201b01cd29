#include "PixelSurface.h"

#include <algorithm>
#include <array>

namespace trasa {

namespace {

// The surface pixel of each character, 0 for the characters that are not painted (a surface pixel is always
// opaque, so 0 is none of them).
constexpr std::array<SurfacePixel, 256> CharacterPixels()
{
    std::array<SurfacePixel, 256> table{};
    for (int c = 0; c < 256; ++c)
        if (const std::optional<TColor> colour = MapColour(char(c)))
            table[c] = ToSurfacePixel(*colour);
    return table;
}

constexpr std::array<SurfacePixel, 256> characterPixels = CharacterPixels();

SurfacePixel CharacterPixel(char c)
{
    return characterPixels[static_cast<unsigned char>(c)];
}

} // namespace

QRect PixelSurface::reset()
{
    // A surface of the same size is painted white again rather than made anew: on a large area that spares
    // the memory system most of the work.
    const QSize size(std::max(m_area.width(), 0), std::max(m_area.height(), 0));
    const size_t count = size_t(size.width()) * size_t(size.height());
    if (size != m_size) {
        m_pixels = std::vector<SurfacePixel>(count, ToSurfacePixel(clWhite));
        m_size = size;
    } else {
        std::fill(m_pixels.begin(), m_pixels.end(), ToSurfacePixel(clWhite));
    }
    m_hasSurface = true;
    forgetKnownColours();
    ++m_revision;
    return QRect(QPoint(0, 0), m_area);
}

QRect PixelSurface::ensure()
{
    return m_hasSurface ? QRect() : reset();
}

QRect PixelSurface::fillRect(const QRect& rect, TColor colour)
{
    const QRect area = rect.intersected(this->rect());
    if (area.isEmpty())
        return {};
    forgetKnownColours();
    fillArea(area, ToSurfacePixel(colour));
    return counted(area);
}

void PixelSurface::fillArea(const QRect& area, SurfacePixel pixel)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        SurfacePixel* line = scanLine(y);
        std::fill(line + area.left(), line + area.left() + area.width(), pixel);
    }
}

qint64 PixelSurface::cellSide(qint32 cellsPerSide)
{
    const qint64 side = std::min(m_area.width(), m_area.height()) / cellsPerSide;
    ensure();
    return side;
}

SurfacePixel* PixelSurface::knownColour(qint64 side, qint32 cellsPerSide, qint32 column, qint32 row)
{
    if (side < KnownColourMinSide) {
        forgetKnownColours();
        return nullptr;
    }
    if (side != m_knownSide || cellsPerSide != m_knownCellsPerSide) {
        m_knownSide = side;
        m_knownCellsPerSide = cellsPerSide;
        m_knownColumns = qint32(std::min<qint64>(cellsPerSide, (width() + side - 1) / side));
        m_knownRows = qint32(std::min<qint64>(cellsPerSide, (height() + side - 1) / side));
        m_knownColours.assign(size_t(m_knownColumns) * size_t(m_knownRows), 0);
    }
    if (column < 0 || row < 0 || column >= m_knownColumns || row >= m_knownRows)
        return nullptr;
    return &m_knownColours[size_t(row) * size_t(m_knownColumns) + size_t(column)];
}

QRect PixelSurface::paintCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide)
{
    QRect changed = ensure();
    const qint64 side = cellSide(cellsPerSide);
    if (side <= 0)
        return changed;
    // Painting a cell in the colour that it already has changes no pixel.
    const SurfacePixel pixel = ToSurfacePixel(colour);
    SurfacePixel* known = knownColour(side, cellsPerSide, column, row);
    if (known && *known == pixel)
        return changed;

    // Cells of a long row can lie far beyond the surface: clip in 64 bits before narrowing to a QRect.
    const qint64 left = std::max<qint64>(qint64(column) * side, 0);
    const qint64 top = std::max<qint64>(qint64(row) * side, 0);
    const qint64 right = std::min<qint64>((qint64(column) + 1) * side, width());
    const qint64 bottom = std::min<qint64>((qint64(row) + 1) * side, height());
    if (left >= right || top >= bottom)
        return changed;
    const QRect area(int(left), int(top), int(right - left), int(bottom - top));
    fillArea(area, pixel);
    if (known)
        *known = pixel;
    return changed.isEmpty() ? counted(area) : changed;
}

QRect PixelSurface::paintMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide)
{
    const QRect changed = ensure();
    const qint64 side = cellSide(cellsPerSide);
    if (side <= 0)
        return changed;
    const qint64 top = qint64(row) * side;
    if (row < 0 || top >= height())
        return changed;
    const qint64 bottom = std::min<qint64>(top + side, height());
    const qint64 surfaceWidth = width();
    // Only the cells that start on the surface can show; the last of them may be cut off at its edge.
    const qsizetype columns = qsizetype(std::min<qint64>(line.size(), (surfaceWidth + side - 1) / side));
    const char* chars = line.data();
    for (qsizetype col = 0; col < columns; ++col)
        if (const SurfacePixel pixel = CharacterPixel(chars[col]))
            if (SurfacePixel* known = knownColour(side, cellsPerSide, qint32(col), row))
                *known = pixel;
    for (qint64 y = top; y < bottom; ++y) {
        SurfacePixel* pixels = scanLine(y);
        if (side == 1) {
            for (qsizetype col = 0; col < columns; ++col)
                if (const SurfacePixel pixel = CharacterPixel(chars[col]))
                    pixels[col] = pixel;
            continue;
        }
        for (qsizetype col = 0; col < columns; ++col) {
            if (const SurfacePixel pixel = CharacterPixel(chars[col])) {
                const qint64 left = col * side;
                std::fill(pixels + left, pixels + std::min(left + side, surfaceWidth), pixel);
            }
        }
    }
    const QRect area(0, int(top), int(std::min<qint64>(columns * side, surfaceWidth)), int(bottom - top));
    return changed.isEmpty() ? counted(area) : changed;
}

} // namespace trasa
