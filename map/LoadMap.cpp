#include "LoadMap.h"

#include "Colours.h"
#include "Failure.h"
#include "PaintCell.h"
#include "TImage.h"
#include "TextFile.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace trasa {

namespace {

// The map colour table, tested in the order "X", "S", "C", ".", ":"; other characters are not painted.
std::optional<TColor> MapColour(char c)
{
    switch (c) {
    case 'X':
        return clBlack;
    case 'S':
        return clRed;
    case 'C':
        return clGreen;
    case '.':
        return clWhite;
    case ':':
        return clGray;
    default:
        return std::nullopt;
    }
}

void PaintMapRow(TImage* image, const QByteArray& line, qint32 row, qint32 cellsPerSide)
{
    for (qint32 col = 0; col < qint32(line.size()); ++col) {
        if (const std::optional<TColor> colour = MapColour(line[col]))
            PaintCell(image, *colour, col, row, cellsPerSide);
    }
}

} // namespace

Cell LoadMap(MapData& map, const QString& fileName, TImage* image)
{
    const QByteArrayList lines = ReadLines(fileName);
    if (lines.isEmpty())
        throw Failure(QStringLiteral("List index out of bounds (0)"));
    constexpr qsizetype limit = std::numeric_limits<qint32>::max();
    if (lines.size() > limit ||
        std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray& line) { return line.size() > limit; }))
        throw Failure(QStringLiteral("Map is too large: ") + fileName);

    map.MapWidth = qint32(lines.first().size());
    map.MaxCol = map.MapWidth - 1;
    map.MaxRow = qint32(lines.size()) - 1;
    // Each load paints on a fresh surface of the image area's current size, so nothing of an earlier picture
    // (another map, another size) stays beside or under the new one.
    if (image && map.MapWidth > 0)
        image->resetSurface();

    map.MapGrid.clear();
    map.MapGrid.reserve(lines.size());
    Cell start;
    for (qint32 row = 0; row < qint32(lines.size()); ++row) {
        const QByteArray& line = lines[row];
        map.MapGrid.append(line);
        PaintMapRow(image, line, row, map.MapWidth);
        if (const qsizetype col = line.lastIndexOf('S'); col >= 0)
            start = {qint32(col), row};
    }
    return start;
}

void PaintMap(const MapData& map, TImage* image)
{
    if (image && map.MapWidth > 0)
        image->resetSurface();
    for (qint32 row = 0; row < qint32(map.MapGrid.size()); ++row)
        PaintMapRow(image, map.MapGrid[row], row, map.MapWidth);
}

} // namespace trasa
