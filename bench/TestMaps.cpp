#include "TestMaps.h"

#include "TextFile.h"

#include <QTemporaryDir>

namespace trasa::bench {

QString WriteWalledMap(const QString& fileName, int side)
{
    QByteArrayList rows;
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, '.');
        line[0] = 'X';
        line[side - 1] = 'X';
        if (row == 0 || row == side - 1)
            line.fill('X');
        rows.append(line);
    }
    if (side >= 3) {
        rows[1][1] = 'S';
        rows[side - 2][side - 2] = 'C';
    }
    WriteLines(fileName, rows);
    return fileName;
}

} // namespace trasa::bench

namespace trasa::bench {

QString WriteLargeMap(const QString& fileName, int side)
{
    QByteArrayList rows;
    rows.reserve(side);
    quint32 seed = 12345;
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, '.');
        for (int col = 0; col < side; ++col) {
            seed = seed * 1664525u + 1013904223u;
            const quint32 pick = (seed >> 24) % 8;
            line[col] = pick < 2 ? 'X' : pick < 3 ? ':' : '.';
        }
        line[0] = 'X';
        line[side - 1] = 'X';
        if (row == 0 || row == side - 1)
            line.fill('X');
        rows.append(line);
    }
    if (side >= 3) {
        rows[1][1] = 'S';
        rows[side - 2][side - 2] = 'C';
    }
    WriteLines(fileName, rows);
    return fileName;
}

const QString& LargeMapFile()
{
    static QTemporaryDir dir;
    static const QString name = WriteLargeMap(dir.filePath("large.txt"), LargeSide);
    return name;
}

} // namespace trasa::bench
