#include "CellGrid.h"

#include <algorithm>

namespace trasa {

namespace {

// The largest table of cells that a search builds (one byte a cell).
constexpr quint64 MaxTableCells = quint64(1) << 25;

} // namespace

void CellGrid::build(const MapData& map)
{
    m_map = &map;
    m_rows = quint64(map.MapGrid.size());
    m_cols = 0;
    for (const QByteArray& line : map.MapGrid)
        m_cols = std::max(m_cols, quint64(line.size()));
    m_cells.clear();
    if (m_rows * m_cols > MaxTableCells) {
        m_cells.shrink_to_fit();
        return;
    }
    m_cells.assign(size_t(m_rows * m_cols), OffMap);
    for (qint32 row = 0; quint64(row) < m_rows; ++row) {
        for (qint32 col = 0; map.onMap(col, row); ++col)
            m_cells[size_t(cellNumber(col, row))] = KindOf(map.at(col, row));
    }
}

} // namespace trasa
