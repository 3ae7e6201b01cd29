#include "LoadMap.h"

#include "CellCanvas.h"
#include "Failure.h"
#include "PaintCell.h"
#include "TextFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace trasa {

namespace {

// The position of the last "S" of a line, or -1: a forward scan with memchr, which is many times faster on
// long lines than a loop from the back.
qsizetype LastStart(QByteArrayView line)
{
    qsizetype found = -1;
    const char* const begin = line.constData();
    const char* const end = begin + line.size();
    for (const char* at = begin; at < end;) {
        const void* hit = std::memchr(at, 'S', size_t(end - at));
        if (!hit)
            break;
        found = static_cast<const char*>(hit) - begin;
        at = static_cast<const char*>(hit) + 1;
    }
    return found;
}

} // namespace

Cell LoadMap(MapData& map, const QString& fileName, CellCanvas* image)
{
    TextLines lines = ReadLines(fileName);
    if (lines.isEmpty())
        throw Failure(QStringLiteral("List index out of bounds (0)"));
    constexpr qsizetype limit = std::numeric_limits<qint32>::max();
    if (lines.size() > limit ||
        std::any_of(lines.begin(), lines.end(), [](QByteArrayView line) { return line.size() > limit; }))
        throw Failure(QStringLiteral("Map is too large: ") + fileName);

    ++map.revision;
    map.MapWidth = qint32(lines.first().size());
    map.MaxCol = map.MapWidth - 1;
    map.MaxRow = qint32(lines.size()) - 1;
    // Each load paints on a fresh surface of the image area's current size, so nothing of an earlier picture
    // (another map, another size) stays beside or under the new one.
    if (image && map.MapWidth > 0)
        image->resetSurface();

    // The grid takes the lines whole; a painting that fails on a row leaves the grid as the file holds it.
    map.MapGrid = std::move(lines);
    Cell start;
    for (qint32 row = 0; row < qint32(map.rowCount()); ++row) {
        const QByteArrayView line = map.row(row);
        PaintMapRow(image, line, row, map.MapWidth);
        if (const qsizetype col = LastStart(line); col >= 0)
            start = {qint32(col), row};
    }
    return start;
}

Cell StartCell(const MapData& map)
{
    for (qint32 row = qint32(map.rowCount()); row-- > 0;)
        if (const qsizetype col = LastStart(map.row(row)); col >= 0)
            return {qint32(col), row};
    return {};
}

void PaintMap(const MapData& map, CellCanvas* image)
{
    if (image && map.MapWidth > 0)
        image->resetSurface();
    for (qint32 row = 0; row < qint32(map.rowCount()); ++row)
        PaintMapRow(image, map.row(row), row, map.MapWidth);
}

} // namespace trasa
