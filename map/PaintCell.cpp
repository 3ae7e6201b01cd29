#include "PaintCell.h"

#include "Failure.h"
#include "TImage.h"

#include <QRect>

#include <algorithm>
#include <array>

namespace trasa {

namespace {

// The first steps of every painting: the division (which fails with 0 cells per side, also without an image
// area), then the surface made if there is none. Returns the side of a cell in pixels, 0 without an image.
qint64 CellSide(TImage* image, qint32 cellsPerSide)
{
    if (cellsPerSide == 0)
        throw Failure(QStringLiteral("Division by zero"));
    if (!image)
        return 0;
    const qint64 side = std::min(image->width(), image->height()) / cellsPerSide;
    image->ensureSurface();
    return side;
}

} // namespace

void PaintCell(TImage* image, TColor colour, qint32 column, qint32 row, qint32 cellsPerSide)
{
    const qint64 side = CellSide(image, cellsPerSide);
    if (side <= 0)
        return;

    // Cells of a long row can lie far beyond the surface: clip in 64 bits before narrowing to a QRect.
    const QRect bounds = image->surface().rect();
    const qint64 left = std::max<qint64>(qint64(column) * side, 0);
    const qint64 top = std::max<qint64>(qint64(row) * side, 0);
    const qint64 right = std::min<qint64>((qint64(column) + 1) * side, bounds.width());
    const qint64 bottom = std::min<qint64>((qint64(row) + 1) * side, bounds.height());
    if (left >= right || top >= bottom)
        return;
    image->fillRect(QRect(int(left), int(top), int(right - left), int(bottom - top)), colour);
}

namespace {

// The surface colour of each character, 0 for the characters that are not painted (a surface colour is
// always opaque, so 0 is none of them).
constexpr std::array<QRgb, 256> SurfaceColours()
{
    std::array<QRgb, 256> table{};
    for (int c = 0; c < 256; ++c)
        if (const std::optional<TColor> colour = MapColour(char(c)))
            table[c] = ToQRgb(*colour);
    return table;
}

constexpr std::array<QRgb, 256> surfaceColours = SurfaceColours();

QRgb SurfaceColour(char c)
{
    return surfaceColours[static_cast<unsigned char>(c)];
}

} // namespace

void PaintMapRow(TImage* image, QByteArrayView line, qint32 row, qint32 cellsPerSide)
{
    const auto painted = std::find_if(line.begin(), line.end(), [](char c) { return SurfaceColour(c) != 0; });
    if (painted == line.end())
        return;
    // From here on the same steps as PaintCell's for the row's first painted cell, then the rest.
    const qint64 side = CellSide(image, cellsPerSide);
    if (side <= 0)
        return;
    const QRect bounds = image->surface().rect();
    const qint64 top = qint64(row) * side;
    if (row < 0 || top >= bounds.height())
        return;
    const qint64 bottom = std::min<qint64>(top + side, bounds.height());
    const qint64 width = bounds.width();
    // Only the cells that start on the surface can show; the last of them may be cut off at its edge.
    const qsizetype columns = qsizetype(std::min<qint64>(line.size(), (width + side - 1) / side));
    const char* chars = line.data();
    for (qint64 y = top; y < bottom; ++y) {
        QRgb* pixels = image->scanLine(int(y));
        if (side == 1) {
            for (qsizetype col = 0; col < columns; ++col)
                if (const QRgb rgb = SurfaceColour(chars[col]))
                    pixels[col] = rgb;
            continue;
        }
        for (qsizetype col = 0; col < columns; ++col) {
            if (const QRgb rgb = SurfaceColour(chars[col])) {
                const qint64 left = col * side;
                std::fill(pixels + left, pixels + std::min(left + side, width), rgb);
            }
        }
    }
    image->markDirty(QRect(0, int(top), int(std::min<qint64>(columns * side, width)), int(bottom - top)));
}

} // namespace trasa
