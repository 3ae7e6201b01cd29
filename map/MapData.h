#pragma once

#include "TextLines.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace trasa {

// A cell of the map: column from 0 at the left, row from 0 at the top.
struct Cell {
    qint32 col = 0;
    qint32 row = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The map grid as the last load left it: one row per line of the map file, each exactly as long as its line.
struct MapData {
    TextLines MapGrid;
    qint32 MapWidth = 0; // length of the first line: cells per side
    qint32 MaxCol = 0;   // MapWidth - 1
    qint32 MaxRow = 0;   // number of rows - 1
    // Grows with every load that changes the grid, so that whoever keeps something derived from the grid (a
    // running search under which the window loads a map) can tell that it must derive it again.
    quint64 revision = 0;

    qsizetype rowCount() const { return MapGrid.size(); }
    // The characters of one stored row, exactly as long as its line.
    QByteArrayView row(qsizetype index) const { return MapGrid[index]; }

    // A cell is on the map exactly when the grid stores it, so a jagged map is never read outside a row.
    bool onMap(qint32 col, qint32 row) const
    {
        return row >= 0 && row < MapGrid.size() && col >= 0 && col < MapGrid[row].size();
    }
    // The character of a cell that is on the map.
    char at(qint32 col, qint32 row) const { return MapGrid.at(row, col); }

    // Held by a reader that keeps something derived from the grid: sameGrid() turns false with the next load
    // that changes the grid, and also with any other write to MapGrid, since the hold shares the grid's
    // characters and a write then gives the grid new ones. (Grids without characters hold empty rows only,
    // and are the same when they hold as many.)
    struct GridHold {
        QByteArray characters;
        qsizetype rows = 0;
        quint64 revision = 0;
    };
    GridHold holdGrid() const { return {MapGrid.characters(), MapGrid.size(), revision}; }
    bool sameGrid(const GridHold& hold) const
    {
        return revision == hold.revision && MapGrid.size() == hold.rows &&
               MapGrid.characters().constData() == hold.characters.constData();
    }
};

} // namespace trasa
