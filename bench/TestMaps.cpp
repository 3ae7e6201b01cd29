#include "TestMaps.h"

#include "TextFile.h"

#include <QTemporaryDir>

namespace trasa::bench {

namespace {

// A square of the given side with walls around the edge, "S" near the top left and "C" near the bottom right;
// each inside cell is what inside(row, col) gives.
template <typename Inside> QByteArrayList WalledRows(int side, Inside inside)
{
    QByteArrayList rows;
    rows.reserve(side);
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, 'X');
        if (row > 0 && row < side - 1) {
            for (int col = 1; col < side - 1; ++col)
                line[col] = inside(row, col);
        }
        rows.append(line);
    }
    // Set last, over whatever inside() gave. At side 3 both fall on cell (1,1) and 'C' wins.
    if (side >= 3) {
        rows[1][1] = 'S';
        rows[side - 2][side - 2] = 'C';
    }
    return rows;
}

} // namespace

QString WriteWalledMap(const QString& fileName, int side)
{
    WriteLines(fileName, WalledRows(side, [](int, int) { return '.'; }));
    return fileName;
}

QString WriteLargeMap(const QString& fileName, int side)
{
    // The fixed seed and the row-by-row calls give the same map on each run.
    quint32 seed = 12345;
    WriteLines(fileName, WalledRows(side, [&seed](int, int) {
                   seed = seed * 1664525u + 1013904223u;
                   const quint32 pick = (seed >> 24) % 8;
                   return pick < 2 ? 'X' : pick < 3 ? ':' : '.';
               }));
    return fileName;
}

QString WriteWalledCopy(const QString& fileName, const QString& source, int side)
{
    const TextLines inside = ReadLines(source);
    // Taken from the row count but used for columns too, so the source must be square and no
    // larger than side: 14 rows in side 40 start at 13.
    const qsizetype offset = (side - inside.size()) / 2;
    QByteArrayList rows(side, QByteArray(side, 'X'));
    for (qsizetype row = 0; row < inside.size(); ++row)
        rows[offset + row].replace(offset, inside[row].size(), inside[row].toByteArray());
    WriteLines(fileName, rows);
    return fileName;
}

QByteArrayList SerpentineRows(int side, int lane)
{
    QByteArrayList rows(side, QByteArray(side, 'X'));
    int lastLane = 1;
    bool gapRight = true;
    for (int top = 1; top + lane <= side - 1; top += lane + 1) {
        for (int row = top; row < top + lane; ++row)
            rows[row].replace(1, side - 2, QByteArray(side - 2, '.'));
        // The wall below the lane, open at one end.
        const int wall = top + lane;
        if (wall + 1 + lane <= side - 1) {
            const int from = gapRight ? side - 1 - lane : 1;
            rows[wall].replace(from, lane, QByteArray(lane, '.'));
        }
        lastLane = top;
        gapRight = !gapRight;
    }
    rows[1][1] = 'S';
    // The last lane was entered by the gap of the wall above it, which is on the right where gapRight is now
    // set: it then runs to the left.
    const int goalCol = gapRight ? 1 : side - 2;
    rows[lastLane + lane - 1][goalCol] = 'C';
    return rows;
}

QString WriteSerpentine(const QString& fileName, int side, int lane)
{
    WriteLines(fileName, SerpentineRows(side, lane));
    return fileName;
}

const QString& LargeMapFile()
{
    static QTemporaryDir dir;
    static const QString name = WriteLargeMap(dir.filePath("large.txt"), LargeSide);
    return name;
}

} // namespace trasa::bench
