#pragma once

#include "MapData.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace trasa {

// How many queued states stand on each cell of a map, each cell's count kept up to MaxCount, with the cells
// that hold any in the order in which they were first met: a search's queue as the window shows it.
class QueuedCells {
public:
    static constexpr int MaxCount = 9;

    // Empties the counts and sizes them for a map of cols x rows cells.
    void reset(qint32 cols, qint32 rows);
    // Counts n states on the cell. A cell off the counted rectangle (a map replaced under the search) counts
    // in total() alone.
    void add(qint32 col, qint32 row, qint64 n)
    {
        m_total += n;
        if (quint32(col) >= quint32(m_cols) || quint32(row) >= quint32(m_rows))
            return;
        quint8& count = m_counts[size_t(row) * size_t(m_cols) + size_t(col)];
        if (count == 0)
            m_cells.push_back({col, row});
        count = quint8(std::min<qint64>(qint64(count) + n, MaxCount));
    }

    // The counted rectangle's columns and rows.
    qint32 cols() const { return m_cols; }
    qint32 rows() const { return m_rows; }
    // The states counted, off the rectangle included.
    qint64 total() const { return m_total; }
    // The cells that hold states, each once.
    const std::vector<Cell>& cells() const { return m_cells; }
    // The states on the cell, up to MaxCount; 0 off the rectangle.
    int count(Cell cell) const
    {
        if (quint32(cell.col) >= quint32(m_cols) || quint32(cell.row) >= quint32(m_rows))
            return 0;
        return m_counts[size_t(cell.row) * size_t(m_cols) + size_t(cell.col)];
    }

private:
    qint32 m_cols = 0;
    qint32 m_rows = 0;
    std::vector<quint8> m_counts;
    std::vector<Cell> m_cells;
    qint64 m_total = 0;
};

} // namespace trasa
