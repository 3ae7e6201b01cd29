#include "CellGrid.h"

#include <algorithm>
#include <cstring>

namespace trasa {

namespace {

// The largest table of cells by coordinates (one byte a cell) that a search builds for a map whatever its
// text, and the largest padded grid (four bytes a cell).
constexpr quint64 MaxTableCells = quint64(1) << 25;
constexpr quint64 MaxPaddedCells = quint64(1) << 21;
// A padded grid's margin is wider than the rectangle with its border of route numbers, so the padded grid
// holds at least four times as many cells as there are route numbers: they fit above an entry's NumberShift.
static_assert(MaxPaddedCells / 4 <= (quint64(1) << (32 - CellGrid::NumberShift)));

// A state whose cell and whose cell one velocity on are both on the rectangle looks two velocities further at
// most and moves one velocity and one cell further at most; a velocity is shorter than the rectangle's
// longer side.
quint64 Margin(quint64 rows, quint64 cols)
{
    return 2 * std::max(rows, cols) + 1;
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
// more for a wall. Returns whether the line holds a goal.
bool WriteKinds(quint8* cells, QByteArrayView line)
{
    const char* text = line.data();
    const qsizetype size = line.size();
    quint64 goals = 0;
    qsizetype col = 0;
    for (; col + 8 <= size; col += 8) {
        quint64 word;
        std::memcpy(&word, text + col, sizeof word);
        const quint64 goal = BytesEqual(word, 'C');
        const quint64 kinds = CellGrid::Free * EachByte + (goal >> 7) + (BytesEqual(word, 'X') >> 6);
        std::memcpy(cells + col, &kinds, sizeof kinds);
        goals |= goal;
    }
    bool goal = goals != 0;
    for (; col < size; ++col) {
        cells[col] = CellGrid::KindOf(text[col]);
        goal = goal || text[col] == 'C';
    }
    return goal;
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
    // A map holds a table unless its rectangle is both large and much larger than its text, as that of a
    // long first line over many short ones is.
    const quint64 cells = m_rows * m_cols;
    if (cells > MaxTableCells && cells > quint64(map.MapGrid.characters().size())) {
        m_table.clear();
        m_table.shrink_to_fit();
        m_entries.shrink_to_fit();
        return;
    }
    // Every byte is written once, the border, the cells past a short row and one byte more behind the last
    // row (for the fourth byte read after a run of its last column) included: a table as long as the last
    // one is not filled first.
    const qint64 stride = tableStride();
    m_table.resize(size_t((m_rows + 2) * quint64(stride)) + 1);
    quint8* const table = m_table.data();
    std::memset(table, OffMap, size_t(stride));
    std::vector<qsizetype> goalRows;
    for (qsizetype row = 0; row < map.rowCount(); ++row) {
        const QByteArrayView line = map.row(row);
        quint8* cells = table + tableIndex(0, row);
        cells[-1] = OffMap;
        if (WriteKinds(cells, line))
            goalRows.push_back(row);
        std::memset(cells + line.size(), OffMap, size_t(stride - 1 - line.size()));
    }
    std::memset(table + tableIndex(-1, qint64(m_rows)), OffMap, size_t(stride) + 1);
    // The cells around each goal, in the rows that hold goals.
    for (const qsizetype row : goalRows) {
        const QByteArrayView line = map.row(row);
        for (qsizetype col = line.indexOf('C'); col >= 0; col = line.indexOf('C', col + 1)) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                quint8* around = m_table.data() + tableIndex(col - 1, row + dy);
                around[0] |= GoalAround;
                around[1] |= dy != 0 ? GoalAround : 0;
                around[2] |= GoalAround;
            }
        }
    }
}

void CellGrid::buildEmpty(const MapData& map)
{
    m_map = &map;
    m_rows = 0;
    m_cols = 0;
    m_padded = nullptr;
    m_table.clear();
    m_table.shrink_to_fit();
    m_entries.clear();
    m_entries.shrink_to_fit();
}

quint64 CellGrid::paddedCells() const
{
    if (m_table.empty())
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
    Q_ASSERT(4 * routeCells() <= paddedCells());
    m_entries.assign(size_t(paddedCells()), OffMap | GoalAround);
    // Off the rectangle a cell is off the map, whatever the table says.
    const auto kindAt = [this](qint64 col, qint64 row) {
        if (quint64(col) >= m_cols || quint64(row) >= m_rows)
            return OffMap;
        return Kind(m_table[size_t(tableIndex(col, row))] & KindBits);
    };
    for (qint64 row = 0; row < qint64(m_rows); ++row) {
        for (qint64 col = 0; col < qint64(m_cols); ++col) {
            quint32 entry = kindAt(col, row) | quint32(routeNumber(col, row) << NumberShift);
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
