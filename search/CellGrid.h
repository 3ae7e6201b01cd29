#pragma once

#include "MapData.h"

#include <QtGlobal>

#include <vector>

namespace trasa {

// What the search needs to know of each cell, looked up by coordinates of any size: whether it is on the map,
// and then whether it is a wall or a goal. It copies the map's cells into one table over the rectangle that
// holds every row (a cell of a short row or past the last row is off the map there), so a lookup is two
// comparisons and one load; a map whose rectangle is too large for a table is read where it stands.
// Built for the map as it stands: rebuild it when the map is replaced.
class CellGrid {
public:
    enum Kind : quint8 { OffMap, Free, Goal, Wall };

    void build(const MapData& map);

    Kind kind(qint64 col, qint64 row) const
    {
        if (quint64(col) >= m_cols || quint64(row) >= m_rows)
            return OffMap;
        if (!m_cells.empty())
            return Kind(m_cells[size_t(quint64(row) * m_cols + quint64(col))]);
        return m_map->onMap(qint32(col), qint32(row)) ? KindOf(m_map->at(qint32(col), qint32(row))) : OffMap;
    }

    // The rectangle that holds every row: the number of rows by the length of the longest row.
    quint64 rows() const { return m_rows; }
    quint64 cols() const { return m_cols; }
    // A number for each cell of the rectangle, from 0 to rows() * cols() - 1.
    quint64 cellNumber(qint32 col, qint32 row) const { return quint64(row) * m_cols + quint64(col); }

    static Kind KindOf(char c) { return c == 'X' ? Wall : c == 'C' ? Goal : Free; }

private:
    const MapData* m_map = nullptr;
    quint64 m_rows = 0;
    quint64 m_cols = 0;
    std::vector<quint8> m_cells; // row by row over the rectangle; empty when the map is read where it stands
};

} // namespace trasa
