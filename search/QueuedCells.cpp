#include "QueuedCells.h"

#include <algorithm>

namespace trasa {

void QueuedCells::reset(qint32 cols, qint32 rows)
{
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    if (cols == m_cols && rows == m_rows) {
        // Only the cells counted last hold anything: a frame of a large map costs what its queue does.
        for (const Cell& cell : m_cells)
            m_counts[size_t(cell.row) * size_t(m_cols) + size_t(cell.col)] = 0;
    } else {
        m_cols = cols;
        m_rows = rows;
        m_counts.assign(size_t(cols) * size_t(rows), 0);
    }
    m_cells.clear();
    m_total = 0;
}

} // namespace trasa
