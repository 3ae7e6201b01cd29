#pragma once

#include "MapData.h"
#include "MoveRules.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace trasa {

// What the search needs to know of each cell: whether it is on the map, and then whether it is a wall or a
// goal, built for the map as it stands (rebuild it when the map is replaced). The grid is the rectangle that
// holds every row; a cell of a short row or past the last row is off the map.
//
// Cells are looked up two ways:
// - by coordinates of any size: two comparisons and one load from a table over the rectangle (a map whose
//   rectangle is much larger than its text is read where it stands);
// - by index into a padded grid, on maps small enough for one and once it is built: the rectangle with a
//   margin of off-map cells on every side, wide enough that every cell that a state made on the map looks at
//   or moves to is in the grid (covers()). A velocity is then one index step, and no lookup needs a bounds
//   test.
class CellGrid {
public:
    enum Kind : quint8 { OffMap, Free, Goal, Wall };

    void build(const MapData& map);
    // A grid of no cells for the map, without a table: every cell is off it.
    void buildEmpty(const MapData& map);

    quint64 rows() const { return m_rows; }
    quint64 cols() const { return m_cols; }
    // Cells as the route sets number them: the rectangle with a border of one cell on every side, column by
    // column, so that the 3 x 3 cells around a cell of the rectangle are three runs of three numbers, one
    // run per column (RouteFamilies::SetAround). A column's border cell below the rectangle has the number
    // of the next column's border cell above it: both are off the map, so they need only one.
    quint64 cellNumber(qint64 col, qint64 row) const
    {
        return quint64(col + 1) * (m_rows + 1) + quint64(row + 1);
    }
    quint64 cellNumbers() const { return (m_cols + 2) * (m_rows + 1) + 1; }
    // The step in cell numbers from one column to the next.
    quint64 cellNumberColumn() const { return m_rows + 1; }
    // Whether the cell of that number is a wall or off the map, as every border cell is.
    bool cellNumberBlocked(quint64 number) const
    {
        const Kind at =
            kind(qint64(number / cellNumberColumn()) - 1, qint64(number % cellNumberColumn()) - 1);
        return at == OffMap || at == Wall;
    }

    Kind kind(qint64 col, qint64 row) const
    {
        if (quint64(col) >= m_cols || quint64(row) >= m_rows)
            return OffMap;
        if (m_table) {
            ensureRow(row);
            return Kind(m_table[size_t(tableIndex(col, row))] & KindBits);
        }
        return m_map->onMap(qint32(col), qint32(row)) ? KindOf(m_map->at(qint32(col), qint32(row))) : OffMap;
    }

    // The table of cells by coordinates, where the map has one: a byte per cell of the rectangle with a
    // border of one off-map cell on every side, row by row, so that the 3 x 3 cells around a cell of the
    // rectangle are three runs of three bytes (and a fourth byte after each run is in the table too). A byte
    // holds the cell's kind (KindBits), whether a goal is among the eight cells around it (GoalAround) and
    // whether the cell is on the route that the search marks in it (OnRoute).
    // The rows of the table are made when they are first read (the border's and those of the map), so that
    // a search that keeps to a small part of a large map reads only the text around it; who reads the
    // table() directly makes its rows first with ensureRows().
    bool hasTable() const { return m_table != nullptr; }
    const quint8* table() const { return m_table.get(); }
    // Makes the rows from `first` to `last` of the table, within the rectangle and its border.
    void ensureRows(qint64 first, qint64 last) const
    {
        for (qint64 row = std::max<qint64>(first, -1); row <= std::min<qint64>(last, qint64(m_rows)); ++row)
            ensureRow(row);
    }
    qint64 tableStride() const { return qint64(m_cols) + 2; }
    qint64 tableIndex(qint64 col, qint64 row) const { return (row + 1) * tableStride() + col + 1; }
    static constexpr quint8 OnRoute = 1u << 3;
    // kind() on a map with a table.
    Kind tableKind(qint64 col, qint64 row) const
    {
        if (quint64(col) >= m_cols || quint64(row) >= m_rows)
            return OffMap;
        ensureRow(row);
        return Kind(m_table[size_t(tableIndex(col, row))] & KindBits);
    }
    // Marks a cell of the rectangle as on the route, or not; cells off the rectangle are left as they are
    // (no move lands there).
    void markRoute(qint64 col, qint64 row, bool on)
    {
        if (quint64(col) < m_cols && quint64(row) < m_rows) {
            ensureRow(row);
            quint8& cell = m_table[size_t(tableIndex(col, row))];
            cell = on ? cell | OnRoute : cell & ~OnRoute;
        }
    }
    bool onRoute(qint64 col, qint64 row) const
    {
        if (quint64(col) >= m_cols || quint64(row) >= m_rows)
            return false;
        ensureRow(row);
        return (m_table[size_t(tableIndex(col, row))] & OnRoute) != 0;
    }
    // Whether the state at (x, y) with the velocity (vx, vy) stands on the rectangle, and its cell one
    // velocity on too (as they do for every state made on this map: the latter is where the move that made it
    // landed).
    bool holds(qint32 x, qint32 y, qint32 vx, qint32 vy) const
    {
        return onRectangle(x, y) && onRectangle(qint64(x) + vx, qint64(y) + vy);
    }
    bool onRectangle(qint64 col, qint64 row) const { return quint64(col) < m_cols && quint64(row) < m_rows; }

    // The cells of a padded grid for this map, 0 for a map too large for one; and the padded grid built.
    quint64 paddedCells() const;
    void buildPadded();

    // Whether the padded grid holds every cell that the state at (x, y) with the velocity (vx, vy) can look
    // at or move to in one expansion: it holds() the state.
    bool covers(qint32 x, qint32 y, qint32 vx, qint32 vy) const { return m_padded && holds(x, y, vx, vy); }
    qint64 index(qint64 col, qint64 row) const { return row * m_stride + col + m_origin; }
    qint64 stride() const { return m_stride; }
    // The padded cells by index. Each entry holds the cell's kind (KindBits), whether a goal is among the
    // eight cells around it (GoalAround), and its cell number above those (NumberShift). A cell off the
    // rectangle counts as next to a goal.
    const quint32* entries() const { return m_padded; }
    static constexpr quint32 KindBits = 3;
    static constexpr quint32 GoalAround = 1u << 2;
    static constexpr int NumberShift = 3;

    static constexpr Kind KindOf(char c)
    {
        return MoveRules::IsWall(c) ? Wall : MoveRules::IsGoal(c) ? Goal : Free;
    }
    // A kind is a class of cells that the rules treat alike; each stands for one character of its class, and
    // the rules' verdicts on a kind are their verdicts on that character.
    static constexpr char CharacterOf(Kind kind)
    {
        switch (kind) {
        case OffMap:
            return MoveRules::OffMapCell;
        case Goal:
            return MoveRules::GoalCharacter;
        case Wall:
            return MoveRules::WallCharacter;
        case Free:
            break;
        }
        return ' ';
    }
    static constexpr bool Brakes(Kind kind) { return MoveRules::BrakesAt(CharacterOf(kind)); }
    static constexpr bool LooksAtGoal(Kind kind) { return MoveRules::LooksAtGoalAt(CharacterOf(kind)); }
    static constexpr MoveRules::Landing LandingOn(Kind kind)
    {
        return MoveRules::LandingAt(CharacterOf(kind));
    }

private:
    const MapData* m_map = nullptr;
    quint64 m_rows = 0;
    quint64 m_cols = 0;
    struct FreeTable {
        void operator()(quint8* table) const { std::free(table); }
    };
    // Row `row` of the table, -1 to m_rows, made if it is not yet.
    void ensureRow(qint64 row) const
    {
        if (!m_rowMade[size_t(row + 1)]) [[unlikely]]
            makeRow(row);
    }
    void makeRow(qint64 row) const;
    // The table of cells by coordinates, allocated zeroed (all OffMap) and so touched only where its rows
    // are made; null when the map is read where it stands. Its rows are made as they are read, so they
    // change under a const grid.
    mutable std::unique_ptr<quint8[], FreeTable> m_table;
    mutable std::vector<quint8> m_rowMade; // by row + 1: whether the row is made
    std::vector<quint32> m_entries;
    const quint32* m_padded = nullptr; // m_entries' cells, or null without a padded grid
    qint64 m_origin = 0;               // the index of the cell (0, 0)
    qint64 m_stride = 0;
};

// Each kind's character is of that kind.
static_assert(CellGrid::KindOf(CellGrid::CharacterOf(CellGrid::Free)) == CellGrid::Free &&
              CellGrid::KindOf(CellGrid::CharacterOf(CellGrid::Goal)) == CellGrid::Goal &&
              CellGrid::KindOf(CellGrid::CharacterOf(CellGrid::Wall)) == CellGrid::Wall &&
              CellGrid::CharacterOf(CellGrid::OffMap) == MoveRules::OffMapCell);

} // namespace trasa
