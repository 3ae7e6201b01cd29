#include "CellGrid.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trasa {

namespace {

// The largest table of cells by coordinates (one byte a cell) that a search builds for a map whatever its
// text, and the largest padded grid (four bytes a cell).
constexpr quint64 MaxTableCells = quint64(1) << 25;
constexpr quint64 MaxPaddedCells = quint64(1) << 21;
// A padded grid's margin is wider than the rectangle with its border of route numbers, so the padded grid
// holds at least four times as many cells as there are route numbers: they fit above an entry's NumberShift.
static_assert(MaxPaddedCells / 4 <= (quint64(1) << (32 - CellGrid::NumberShift)));

// A state whose cell and whose cell one velocity on are both on the rectangle looks LookAheadSteps - 1
// velocities further than the latter, and moves one velocity and one cell further than it; a velocity is
// shorter than the rectangle's longer side. The margin is at least the rectangle's longer side and one
// more, which the cell numbers' room relies on.
quint64 Margin(quint64 rows, quint64 cols)
{
    constexpr quint64 velocities = quint64(std::max(MoveRules::LookAheadSteps - 1, 1));
    return velocities * std::max(rows, cols) + 1;
}

constexpr quint64 EachByte = 0x0101010101010101ull;

// The bytes of `word` equal to `c`, as their top bits (0x80), the others 0.
quint64 BytesEqual(quint64 word, char c)
{
    const quint64 differ = word ^ (quint8(c) * EachByte);
    return ~(((differ & 0x7F * EachByte) + 0x7F * EachByte) | differ) & 0x80 * EachByte;
}

static_assert(CellGrid::Free == 1 && CellGrid::Goal == 2 && CellGrid::Wall == 3);

// Writes the kinds of the characters of a line to `cells`, eight at a time: Free, one more for a goal, two
// more for a wall.
void WriteKinds(quint8* cells, QByteArrayView line)
{
    const char* text = line.data();
    const qsizetype size = line.size();
    qsizetype col = 0;
    for (; col + 8 <= size; col += 8) {
        quint64 word;
        std::memcpy(&word, text + col, sizeof word);
        const quint64 kinds = CellGrid::Free * EachByte + (BytesEqual(word, MoveRules::GoalCharacter) >> 7) +
                              (BytesEqual(word, MoveRules::WallCharacter) >> 6);
        std::memcpy(cells + col, &kinds, sizeof kinds);
    }
    for (; col < size; ++col)
        cells[col] = CellGrid::KindOf(text[col]);
}

} // namespace

void CellGrid::build(const MapData& map)
{
    m_map = &map;
    m_rows = quint64(map.rowCount());
    m_cols = 0;
    for (qsizetype row = 0; row < map.rowCount(); ++row)
        m_cols = std::max(m_cols, quint64(map.row(row).size()));
    m_entries.clear();
    m_padded = nullptr;
    m_table.reset();
    m_rowMade.clear();
    // A map holds a table unless its rectangle is both large and much larger than its text, as that of a
    // long first line over many short ones is.
    const quint64 cells = m_rows * m_cols;
    if (cells > MaxTableCells && cells > quint64(map.MapGrid.characters().size())) {
        m_rowMade.shrink_to_fit();
        m_entries.shrink_to_fit();
        return;
    }
    // The rectangle with its border, and one byte more behind the last row (for the fourth byte read after
    // a run of its last column). Zeroed memory is OffMap, which the rows not yet made hold.
    static_assert(OffMap == 0);
    const size_t size = size_t((m_rows + 2) * quint64(tableStride())) + 1;
    m_table.reset(static_cast<quint8*>(std::calloc(size, 1)));
    if (!m_table)
        throw std::bad_alloc();
    m_rowMade.assign(size_t(m_rows) + 2, 0);
}

void CellGrid::buildEmpty(const MapData& map)
{
    m_map = &map;
    m_rows = 0;
    m_cols = 0;
    m_padded = nullptr;
    m_table.reset();
    m_rowMade.clear();
    m_rowMade.shrink_to_fit();
    m_entries.clear();
    m_entries.shrink_to_fit();
}

void CellGrid::makeRow(qint64 row) const
{
    m_rowMade[size_t(row + 1)] = 1;
    quint8* const line = m_table.get() + tableIndex(-1, row);
    // The border rows and the cells past a short row are OffMap, as the table was allocated.
    if (row >= 0 && row < qint64(m_rows))
        WriteKinds(line + 1, m_map->row(row));
    // The cells of this row around each goal of the rows next to it and of its own; a goal is not next to
    // itself.
    for (qint64 goalRow = std::max<qint64>(row - 1, 0);
         goalRow <= std::min<qint64>(row + 1, qint64(m_rows) - 1); ++goalRow) {
        const QByteArrayView text = m_map->row(goalRow);
        for (qsizetype col = text.indexOf(MoveRules::GoalCharacter); col >= 0;
             col = text.indexOf(MoveRules::GoalCharacter, col + 1)) {
            line[col] |= GoalAround;
            line[col + 1] |= goalRow != row ? GoalAround : 0;
            line[col + 2] |= GoalAround;
        }
    }
}

quint64 CellGrid::paddedCells() const
{
    if (!m_table)
        return 0;
    const quint64 margin = Margin(m_rows, m_cols);
    const quint64 cells = (m_rows + 2 * margin) * (m_cols + 2 * margin);
    return cells <= MaxPaddedCells ? cells : 0;
}

void CellGrid::buildPadded()
{
    if (paddedCells() == 0)
        return;
    const qint64 margin = qint64(Margin(m_rows, m_cols));
    m_stride = qint64(m_cols) + 2 * margin;
    m_origin = margin * m_stride + margin;
    Q_ASSERT(4 * cellNumbers() <= paddedCells());
    m_entries.assign(size_t(paddedCells()), OffMap | GoalAround);
    // Off the rectangle a cell is off the map, whatever the table says.
    const auto kindAt = [this](qint64 col, qint64 row) { return tableKind(col, row); };
    for (qint64 row = 0; row < qint64(m_rows); ++row) {
        for (qint64 col = 0; col < qint64(m_cols); ++col) {
            quint32 entry = kindAt(col, row) | quint32(cellNumber(col, row) << NumberShift);
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if ((dx != 0 || dy != 0) && kindAt(col + dx, row + dy) == Goal)
                        entry |= GoalAround;
                }
            }
            m_entries[size_t(index(col, row))] = entry;
        }
    }
    m_padded = m_entries.data();
}

} // namespace trasa
