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
    friend constexpr Offset operator+(Offset a, Offset b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Offset operator*(qint64 times, Offset a) { return {times * a.x, times * a.y}; }
    friend constexpr bool operator==(const Offset&, const Offset&) = default;
};

// The cells of one expansion, for a head at p whose working velocity is v. They are stated for any kind of
// position P that adds a step and multiplies one by a count: an Offset of coordinates, or the index of a
// cell in a grid whose steps are index differences.
//
// The look-ahead is ProbeCell at the cell one velocity on (p + v) with the offset of the remaining steps,
// so that it looks at p + LookAheadSteps * v.
template <typename P> constexpr P LookAheadFrom(P p, P v)
{
    return p + v;
}
template <typename P> constexpr P LookAheadOffset(P v)
{
    return qint64(LookAheadSteps - 1) * v;
}
template <typename P> constexpr P LookAheadCell(P p, P v)
{
    return p + qint64(LookAheadSteps) * v;
}
// The children of an expansion stand at p + v, each with the velocity v + a; a child's move, tested when it
// is made, lands one of its own velocities further: the eight landing cells are those around the landing
// cell of the acceleration (0,0), p + 2v.
template <typename P> constexpr P ChildCell(P p, P v)
{
    return p + v;
}
template <typename P> constexpr P ChildVelocity(P v, P a)
{
    return v + a;
}
template <typename P> constexpr P LandingCell(P child, P velocity)
{
    return child + velocity;
}

// The same cells by coordinates.
constexpr Offset LookAheadFrom(qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    return LookAheadFrom(Offset{x, y}, Offset{vx, vy});
}
constexpr Offset LookAheadOffset(qint64 vx, qint64 vy)
{
    return LookAheadOffset(Offset{vx, vy});
}
// The cell that the look-ahead of a point at (x, y) with the velocity (vx, vy) looks at.
constexpr Offset LookAheadCell(qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    return LookAheadCell(Offset{x, y}, Offset{vx, vy});
}
constexpr Offset ChildCell(qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    return ChildCell(Offset{x, y}, Offset{vx, vy});
}
constexpr Offset ChildVelocity(qint64 vx, qint64 vy, Acceleration a)
{
    return ChildVelocity(Offset{vx, vy}, Offset{a.x, a.y});
}
constexpr Offset LandingCell(Offset child, Offset velocity)
{
    return LandingCell<Offset>(child, velocity);
}

// The two characters that the rules give a meaning; every other one is free. The test is case-sensitive.
inline constexpr char WallCharacter = 'X';
inline constexpr char GoalCharacter = 'C';
constexpr bool IsWall(char c)
{
    return c == WallCharacter;
}
constexpr bool IsGoal(char c)
{
    return c == GoalCharacter;
}

// Whether a cell given by wide coordinates is on the map: the grid stores it.
inline bool OnMap(const MapData& map, qint64 col, qint64 row)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    return col >= low && col <= high && row >= low && row <= high && map.onMap(qint32(col), qint32(row));
}

// A cell as the rules read it: its character, or OffMapCell, a character that no map holds (a NUL ends a
// map's text), where it is off the map. The verdicts below take a cell read so, from the map or from a copy
// of the grid that holds OffMapCell wherever a cell is off the map.
inline constexpr char OffMapCell = '\0';
inline char CellAt(const MapData& map, Offset cell)
{
    return OnMap(map, cell.x, cell.y) ? map.at(qint32(cell.x), qint32(cell.y)) : OffMapCell;
}

// The look-ahead's verdict on the cell that it looks at: the point brakes to a standstill (its working
// velocity becomes (0,0), for this acceleration, the later ones of the expansion and the children) when
// that cell is off the map or a wall. A look-ahead that falls on a goal paints the state's route but does
// not brake.
constexpr bool BrakesAt(char c)
{
    return c == OffMapCell || IsWall(c);
}
constexpr bool LooksAtGoalAt(char c)
{
    return IsGoal(c);
}
inline bool Brakes(const MapData& map, Offset ahead)
{
    return BrakesAt(CellAt(map, ahead));
}

// What a move's landing cell makes of it, before the route test: off the map or onto a wall it is
// rejected, onto a goal it reaches the goal (the goal test comes before the route test), anywhere else it
// is accepted unless the route forbids it.
enum class Landing { Rejected, Goal, Free };
constexpr Landing LandingAt(char c)
{
    if (c == OffMapCell || IsWall(c))
        return Landing::Rejected;
    return IsGoal(c) ? Landing::Goal : Landing::Free;
}

// After braking the working velocity is (0,0), so the first acceleration's look-ahead settles the outcome:
// a later probe looks at the head's own cell and leaves the velocity at (0,0) whatever it finds.
constexpr bool IsStill(qint64 vx, qint64 vy)
{
    return vx == 0 && vy == 0;
}

// The working velocity of a state at (x, y) with the velocity (vx, vy) on the map as it stands: its own, or
// (0,0) where its look-ahead brakes.
inline Offset WorkingVelocity(const MapData& map, qint64 x, qint64 y, qint64 vx, qint64 vy)
{
    if (Brakes(map, LookAheadCell(x, y, vx, vy)))
        return {0, 0};
    return {vx, vy};
}

// A state repeats for ever when it brakes from a velocity other than (0,0) and its one accepted move is the
// acceleration equal to its own velocity: its one child stands on its cell (the working velocity is (0,0))
// with its velocity (0,0) + a, and its route holds the same cells, one position longer, so while the map
// stays the same the child expands exactly as its parent did.
constexpr bool RepeatsForEver(qint64 vx, qint64 vy, Offset working, Acceleration onlyAccepted)
{
    return IsStill(working.x, working.y) && !IsStill(vx, vy) && onlyAccepted.x == vx && onlyAccepted.y == vy;
}

} // namespace trasa::MoveRules
