#pragma once

#include "MapData.h"

#include <QtGlobal>

#include <array>
#include <limits>

// The rules by which the point moves, each stated once. Every search and every shortcut of one decides a
// state's moves with these functions and constants, and so does the window's picture of the head.
namespace trasa::MoveRules {

// How many of its velocity steps ahead of its position the point looks before each step.
inline constexpr qint32 LookAheadSteps = 3;

// A change of velocity, by its column and row parts.
struct Acceleration {
    qint32 x;
    qint32 y;
    friend constexpr bool operator==(const Acceleration&, const Acceleration&) = default;
};

// The eight accelerations in the order in which an expansion tries them: the column part -1, 0, 1 in the
// outer loop, the row part -1, 0, 1 in the inner one, (0,0) left out.
inline constexpr std::array<Acceleration, 8> Accelerations = {
    Acceleration{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1},
};

// A position or a step as wide integers: sums of positions and velocities never overflow in them.
struct Offset {
    qint64 x;
    qint64 y;
};

// The look-ahead is ProbeCell at the cell one velocity on (p + v) with the offset of the remaining steps,
// so that it looks at p + LookAheadSteps * v.
constexpr Offset LookAheadFrom(qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    return {x + vx, y + vy};
}
constexpr Offset LookAheadOffset(qint64 vx, qint64 vy)
{
    return {qint64(LookAheadSteps - 1) * vx, qint64(LookAheadSteps - 1) * vy};
}
// The cell that the look-ahead of a point at (x, y) with the velocity (vx, vy) looks at.
constexpr Offset LookAheadCell(qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    return {x + qint64(LookAheadSteps) * vx, y + qint64(LookAheadSteps) * vy};
}

// The children of an expansion with the working velocity v stand at p + v, each with the velocity v + a; a
// child's move, tested when it is made, lands one of its own velocities further.
constexpr Offset ChildCell(qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    return {x + vx, y + vy};
}
constexpr Offset ChildVelocity(qint64 vx, qint64 vy, Acceleration a)
{
    return {vx + a.x, vy + a.y};
}
constexpr Offset LandingCell(Offset child, Offset velocity)
{
    return {child.x + velocity.x, child.y + velocity.y};
}

// The two characters that the rules give a meaning; every other one is free. The test is case-sensitive.
constexpr bool IsWall(char c)
{
    return c == 'X';
}
constexpr bool IsGoal(char c)
{
    return c == 'C';
}

// Whether a cell given by wide coordinates is on the map: the grid stores it.
inline bool OnMap(const MapData& map, qint64 col, qint64 row)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    return col >= low && col <= high && row >= low && row <= high && map.onMap(qint32(col), qint32(row));
}

// The look-ahead's verdict on the cell that it looks at: the point brakes to a standstill (its working
// velocity becomes (0,0), for this acceleration, the later ones of the expansion and the children) when
// that cell is off the map or a wall. A look-ahead that falls on a goal paints the state's route but does
// not brake.
inline bool Brakes(const MapData& map, Offset ahead)
{
    return !OnMap(map, ahead.x, ahead.y) || IsWall(map.at(qint32(ahead.x), qint32(ahead.y)));
}
inline bool LooksAtGoal(const MapData& map, Offset ahead)
{
    return OnMap(map, ahead.x, ahead.y) && IsGoal(map.at(qint32(ahead.x), qint32(ahead.y)));
}

// What a move's landing cell makes of it, before the route test: off the map or onto a wall it is
// rejected, onto a goal it reaches the goal (the goal test comes before the route test), anywhere else it
// is accepted unless the route forbids it.
enum class Landing { Rejected, Goal, Free };
inline Landing LandingOn(const MapData& map, Offset cell)
{
    if (!OnMap(map, cell.x, cell.y))
        return Landing::Rejected;
    const char c = map.at(qint32(cell.x), qint32(cell.y));
    if (IsGoal(c))
        return Landing::Goal;
    return IsWall(c) ? Landing::Rejected : Landing::Free;
}

// After braking the working velocity is (0,0), so the first acceleration's look-ahead settles the outcome:
// a later probe looks at the head's own cell and leaves the velocity at (0,0) whatever it finds.
constexpr bool IsStill(qint64 vx, qint64 vy)
{
    return vx == 0 && vy == 0;
}

} // namespace trasa::MoveRules

// The same verdicts on a cell read from a copy of the grid that holds OffMapCell, a character that no map
// holds (a NUL ends a map's text), wherever the cell is off the map.
namespace trasa::MoveRules {

inline constexpr char OffMapCell = '\0';
constexpr bool BrakesAt(char c)
{
    return c == OffMapCell || IsWall(c);
}
constexpr bool LooksAtGoalAt(char c)
{
    return IsGoal(c);
}
constexpr Landing LandingAt(char c)
{
    if (c == OffMapCell || IsWall(c))
        return Landing::Rejected;
    return IsGoal(c) ? Landing::Goal : Landing::Free;
}

} // namespace trasa::MoveRules
