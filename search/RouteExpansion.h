#pragma once

#include "CellGrid.h"
#include "MoveRules.h"
#include "RouteFamilies.h"
#include "RouteQueue.h"
#include "RouteTest.h"
#include "SearchPainter.h"
#include "TSearchState.h"

#include <QtEndian>
#include <QtGlobal>

#include <limits>

namespace trasa {

// The expansion of one state: its moves by the rules (TryAccelerations, with ProbeCell and TryMove, each
// rule taken from MoveRules.h) and the shortcuts that test all eight moves at once where no goal is in their
// reach (TryMovesAtOnce on the padded grid with route sets, TryMovesOnTable on the grid's table with marks).
// It queues the children, paints the state's route where a look-ahead meets a goal, and tells where a move
// reaches one; the search around it does the rest.
//
// Each shortcut must agree with the rules:
// - it may hand any expansion over to TryAccelerations (false, having done nothing), and must where a goal
//   may be in reach, as only TryAccelerations paints a route or reaches a goal;
// - where it does not hand over, the rules meet no goal in the expansion, and it queues what they queue:
//   the same working velocity and the same accepted accelerations, in the same order.
// They are exact because, with no goal among the cells that they read, the look-ahead paints nothing and
// answers the same at every acceleration. Each tells "a goal may be in reach" its own way, from the cells
// that it reads. A debug build checks every expansion that they do not hand over against a dry
// TryAccelerations (checkByRules).
class RouteExpansion {
public:
    // What an expansion did: tested the moves at once; tried them by the rules; or reached a goal by the
    // move of solution(), where the head's children are not queued.
    enum class Expanded { AtOnce, ByRules, Solved };

    // The expansion holds what it reads and writes, so that the search's hot loop finds all of it at fixed
    // offsets from one object: the queue of `queueCapacity` states (RouteQueue), the grid and the route test.
    // It paints on `painter`.
    RouteExpansion(qint32 queueCapacity, qsizetype routeRoom, SearchPainter& painter)
        : m_queue(queueCapacity, routeRoom, painter, m_grid), m_test(m_grid, m_queue.families()),
          m_painter(painter)
    {
    }
    RouteExpansion(const RouteExpansion&) = delete;
    RouteExpansion& operator=(const RouteExpansion&) = delete;

    RouteQueue& queue() { return m_queue; }
    const RouteQueue& queue() const { return m_queue; }
    CellGrid& grid() { return m_grid; }
    RouteTest& routeTest() { return m_test; }
    const RouteTest& routeTest() const { return m_test; }

    // For a grid just built by the search's `expansions`-th expansion: a version of its own, and a padded
    // grid built once the search has made one expansion for every 32 of its padded cells, as it takes
    // longer to build than a short search gains from it. The padded grid serves the route sets alone.
    void gridBuilt(qint64 expansions)
    {
        newGridVersion();
        const quint64 padded = m_queue.families().setsOn() ? m_grid.paddedCells() : 0;
        m_padAtExpansion = padded > 0 ? expansions + 1 + qint64(padded / 32) : NoPadding;
    }
    // Builds the padded grid where the expansion about to be made is the one that it waits for.
    template <RouteTest::By Test> Q_ALWAYS_INLINE void padWhenDue(qint64 expansions)
    {
        if ((Test == RouteTest::By::Sets || Test == RouteTest::By::Any) && expansions >= m_padAtExpansion) {
            m_padAtExpansion = NoPadding;
            m_grid.buildPadded();
            newGridVersion();
        }
    }

    // Expands the head in `slot` (the route limit met, its painting and events done): takes its position as
    // recorded, then tests the eight moves at once where a shortcut applies and no goal is in reach, else
    // tries the accelerations by the rules, by padded index where the padded grid covers the head, else by
    // coordinates, with the route test `Test` (or the grid's, for Any).
    template <RouteTest::By Test> Q_ALWAYS_INLINE Expanded expand(qint32 slot);
    // The velocity of the move that reached a goal, where expand() said Solved.
    MoveRules::Offset solution() const { return m_solution; }

private:
    // Cells by index into the padded grid, and cells by coordinates anywhere, with the head's route set
    // where route sets are kept.
    struct PaddedCells {
        using Position = qint64;
        static constexpr bool Padded = true;
        const CellGrid& grid;
        const quint32* entries;
        qint64 stride;
        const quint64* routeSet;

        Position position(qint64 col, qint64 row) const { return grid.index(col, row); }
        Position step(qint64 vx, qint64 vy) const { return vy * stride + vx; }
        CellGrid::Kind kind(Position at) const { return CellGrid::Kind(entries[at] & CellGrid::KindBits); }
        quint64 cellNumber(Position at) const { return entries[at] >> CellGrid::NumberShift; }
    };
    struct AnyCells {
        static constexpr bool Padded = false;
        using Position = MoveRules::Offset;
        const CellGrid& grid;
        const quint64* routeSet;

        Position position(qint64 col, qint64 row) const { return {col, row}; }
        Position step(qint64 vx, qint64 vy) const { return {vx, vy}; }
        CellGrid::Kind kind(Position at) const { return grid.kind(at.x, at.y); }
        quint64 cellNumber(Position at) const
        {
            return quint64(at.x) < grid.cols() && quint64(at.y) < grid.rows() ? grid.cellNumber(at.x, at.y)
                                                                              : 0;
        }
    };

    // The rules of one expansion (cells, a small view, taken by value so that it stays at hand): the
    // look-ahead, the eight accelerations in order, the move test and the goal. The look-ahead and the move
    // are compiled into it, as they run eight times in every expansion. True where a move reached a goal.
    // `Dry`: nothing is painted or queued; what the rules make of the expansion is left in m_ruled.
    template <bool Dry = false, typename Cells>
    Q_NEVER_INLINE bool TryAccelerations(qint32 slot, Cells cells);
    template <bool Dry, typename Cells>
    Q_ALWAYS_INLINE bool ProbeCell(const Cells& cells, typename Cells::Position at,
                                   typename Cells::Position offset, qint32 slot);
    // The move from `at` by the child's velocity, given as the step between cells and by its components.
    template <bool Dry, typename Cells>
    Q_ALWAYS_INLINE bool TryMove(const Cells& cells, typename Cells::Position at,
                                 typename Cells::Position step, qint64 columnVelocity, qint64 rowVelocity,
                                 qint32 slot);
    Q_ALWAYS_INLINE bool TryMovesAtOnce(const TSearchState& head, const PaddedCells& cells);
    // For a head that the grid holds(); it makes the marks of the head's route where it needs them.
    Q_ALWAYS_INLINE bool TryMovesOnTable(const TSearchState& head);

    // What a dry TryAccelerations found: whether a probe or a move met a goal, the working velocity, and
    // the accepted accelerations, bit i for the i-th one tried.
    struct RuledMoves {
        bool goal = false;
        qint64 vx = 0;
        qint64 vy = 0;
        quint32 accepted = 0;
    };
    // The check of a shortcut that queues the head's children with the working velocity (vx, vy) and the
    // moves of `moves` whose bits `open` has, against the rules (debug builds).
    void checkByRules(const TSearchState& head, qint64 vx, qint64 vy, quint64 open, const MoveBits& moves);

    // Gives the grid as it now stands (the padded grid, where it is used) a version of its own, which no
    // family carries, nor 0.
    void newGridVersion()
    {
        if (++m_gridVersion == 0)
            m_gridVersion = 1;
    }

    RouteQueue m_queue; // first: see its members
    CellGrid m_grid;
    RouteTest m_test;
    SearchPainter& m_painter;
    // The version of the grid as it stands (the padded grid, where it is used): the families made by
    // expansions on it carry it, and their members are covered by it (their cell and the cell one velocity on
    // lie on the rectangle).
    quint32 m_gridVersion = 0;
    // The expansion from which on the padded grid is built; NoPadding for none.
    static constexpr qint64 NoPadding = std::numeric_limits<qint64>::max();
    qint64 m_padAtExpansion = NoPadding;
    bool m_solved = false;
    MoveRules::Offset m_solution{0, 0};
    RuledMoves m_ruled; // a dry TryAccelerations' answer
};

// The moves of TryMovesOnTable: the cell (dx, dy) from the targets' centre is bit 7 + 8 * (dx + 1) + (dy +
// 1), as TableBlockWhere gives them.
inline constexpr MoveBits TableMoves =
    MoveBitsOf([](MoveRules::Acceleration a) { return quint64(7 + 8 * (a.x + 1) + (a.y + 1)); });

// Which of the three cells from `first` on, in a row of the grid's table, have `Value` in the `Bits` of their
// byte (for a move's target: free, and not marked as on the route): bits 7, 15 and 23, one per byte. Each
// byte of `differ` is 0 for such a cell and at most 15 otherwise, so adding 0x7F to it sets its top bit
// exactly when it is not 0, and carries into no other byte.
template <quint8 Bits, quint8 Value> quint64 TableTripleWhere(const quint8* first)
{
    static_assert(Bits < 0x10 && (Value & ~Bits) == 0);
    constexpr quint32 EachByte = 0x01010101u;
    const quint32 bytes = qFromLittleEndian<quint32>(first);
    const quint32 differ = (bytes & Bits * EachByte) ^ Value * EachByte;
    return ~(differ + 0x7F * EachByte) & 0x00808080u;
}

// The cells of the 3 x 3 block around `centre` in the grid's table whose byte has `Value` in its `Bits`, as
// TableTripleWhere gives them for each row of three, the rows one bit apart: bit 7 + 8 * (dx + 1) + (dy + 1)
// for the cell (dx, dy) from the centre, as TableMoves has them.
template <quint8 Bits, quint8 Value> quint64 TableBlockWhere(const quint8* centre, qint64 stride)
{
    return TableTripleWhere<Bits, Value>(centre - stride - 1) |
           TableTripleWhere<Bits, Value>(centre - 1) << 1 |
           TableTripleWhere<Bits, Value>(centre + stride - 1) << 2;
}

// The shortcuts test the kinds of cells themselves, as they were measured faster so than with the kinds'
// verdicts: with a goal ahead handed over, the look-ahead brakes on every kind but Free; a move lands on a
// goal only on Goal, and is accepted only on Free. That is what the rules make of the kinds.
static_assert(CellGrid::LooksAtGoal(CellGrid::Goal) && !CellGrid::LooksAtGoal(CellGrid::Free) &&
              !CellGrid::LooksAtGoal(CellGrid::OffMap) && !CellGrid::LooksAtGoal(CellGrid::Wall));
static_assert(!CellGrid::Brakes(CellGrid::Free) && CellGrid::Brakes(CellGrid::OffMap) &&
              CellGrid::Brakes(CellGrid::Wall));
static_assert(CellGrid::LandingOn(CellGrid::Goal) == MoveRules::Landing::Goal &&
              CellGrid::LandingOn(CellGrid::Free) == MoveRules::Landing::Free &&
              CellGrid::LandingOn(CellGrid::OffMap) == MoveRules::Landing::Rejected &&
              CellGrid::LandingOn(CellGrid::Wall) == MoveRules::Landing::Rejected);

template <RouteTest::By Test> RouteExpansion::Expanded RouteExpansion::expand(qint32 slot)
{
    const TSearchState& head = m_queue.state(slot);
    const RouteFamilies& families = m_queue.families();
    if (Test == RouteTest::By::Marks || (Test == RouteTest::By::Any && m_test.marking())) {
        const bool held = families.gridVersion(head.Family) == m_gridVersion ||
                          m_grid.holds(head.X, head.Y, head.VX, head.VY);
        if (held && TryMovesOnTable(head))
            return Expanded::AtOnce;
        m_test.follow(head.Family);
        return TryAccelerations(slot, AnyCells{m_grid, nullptr}) ? Expanded::Solved : Expanded::ByRules;
    }
    const quint64* routeSet = Test == RouteTest::By::Gathered ? nullptr
                              : Test == RouteTest::By::Sets   ? families.setWhereOn(head.Family)
                                                              : families.set(head.Family);
    // The members of a family made on the padded grid as it stands are covered by it, as their parent was.
    bool solved;
    if (families.gridVersion(head.Family) == m_gridVersion ||
        m_grid.covers(head.X, head.Y, head.VX, head.VY)) {
        const PaddedCells cells{m_grid, m_grid.entries(), m_grid.stride(), routeSet};
        if ((Test == RouteTest::By::Sets || routeSet) && TryMovesAtOnce(head, cells))
            return Expanded::AtOnce;
        solved = TryAccelerations(slot, cells);
    } else {
        solved = TryAccelerations(slot, AnyCells{m_grid, routeSet});
    }
    return solved ? Expanded::Solved : Expanded::ByRules;
}

// The expansion with all eight moves tested at once, where no goal is in its reach. Without a goal the
// look-ahead paints nothing and gives the same answer at every acceleration, so the working velocity v is
// settled before the moves; the eight landing cells are then the cells around the landing cell of the
// acceleration (0,0), and a move is accepted where the cell is on the map, not a wall and not on the route.
// The route set holds the walls and the cells off the map too, so the three tests are its bits around that
// cell. The expansion is handed to TryAccelerations, before anything is done, when the look-ahead cell, the
// head's own cell (where a braked look-ahead looks) or any of the landing cells is a goal, so the painting,
// the goal and every failure are that routine's; the one failure left here, a full queue, is the queue's for
// both. The padded grid holds every one of these cells (CellGrid::covers).
inline bool RouteExpansion::TryMovesAtOnce(const TSearchState& head, const PaddedCells& cells)
{
    const qint64 p = cells.position(head.X, head.Y);
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    qint64 v = cells.step(vx, vy);
    const CellGrid::Kind ahead = cells.kind(MoveRules::LookAheadCell(p, v));
    if (ahead == CellGrid::Goal || cells.kind(p) == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free) {
        vx = vy = 0;
        v = 0;
    }
    const quint32 around = cells.entries[MoveRules::LandingCell(MoveRules::ChildCell(p, v), v)];
    if (around & CellGrid::GoalAround)
        return false;
    const MoveBits& moves = m_test.aroundMoves();
    const quint64 open = ~RouteFamilies::SetAround(cells.routeSet, around >> CellGrid::NumberShift,
                                                   m_grid.cellNumberColumn()) &
                         moves.bits;
#ifndef QT_NO_DEBUG
    checkByRules(head, vx, vy, open, moves);
#endif
    m_queue.push(head, vx, vy, open, moves.accelerations.data(),
                 qint64(cells.cellNumber(MoveRules::ChildCell(p, v))), m_gridVersion);
    return true;
}

// TryMovesAtOnce on the grid's table, which holds the kinds, the cells next to a goal and the marks of the
// route followed. The look-ahead cell is looked up with a bounds test. The landing cells are the cells
// around p + 2v (the landing cell of the acceleration (0,0)), which lie in the table where that cell is on
// the rectangle: it is p when the look-ahead fails, else on the line from the cell one velocity on to the
// free look-ahead cell, both on it, where the look-ahead looks two velocities on or further; a nearer
// look-ahead has it tested.
// The children of a head that stays on its cell move to the cells around it, and which of those its route
// holds is known to its family (RouteFamilies::near): then the marks are not needed, and not made. Else the
// marks are made those of the head's route first, and a family that moves is told which of the cells around
// its own the route holds.
inline bool RouteExpansion::TryMovesOnTable(const TSearchState& head)
{
    const quint8* table = m_grid.table();
    const qint64 stride = m_grid.tableStride();
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    const MoveRules::Offset look = MoveRules::LookAheadCell(head.X, head.Y, vx, vy);
    const CellGrid::Kind ahead = m_grid.tableKind(look.x, look.y);
    if (ahead == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free)
        vx = vy = 0;
    // The cell around which the landing cells lie. Where the head brakes it is the head's own, at which the
    // look-ahead then looks; where it does not, no probe looks at that cell, and a goal there only hands the
    // expansion over.
    const MoveRules::Offset child = MoveRules::ChildCell(head.X, head.Y, vx, vy);
    const MoveRules::Offset centre = MoveRules::LandingCell(child, {vx, vy});
    if (MoveRules::LookAheadSteps < 2 && !m_grid.onRectangle(centre.x, centre.y))
        return false;
    const qint64 p = m_grid.tableIndex(head.X, head.Y);
    const qint64 v = vy * stride + vx;
    const qint64 around = MoveRules::LandingCell(MoveRules::ChildCell(p, v), v);
    // The rows around that cell and around the children's cell.
    m_grid.ensureRows(centre.y - 1, centre.y + 1);
    m_grid.ensureRows(child.y - 1, child.y + 1);
    if (table[around] & CellGrid::GoalAround || (table[around] & CellGrid::KindBits) == CellGrid::Goal)
        return false;
    const bool stays = (vx | vy) == 0;
    const quint32 near = m_queue.families().near(head.Family);
    if (stays && near != RouteFamilies::NearUnknown) {
        const quint64 open = TableBlockWhere<CellGrid::KindBits, CellGrid::Free>(table + around, stride) &
                             ~quint64(near) & TableMoves.bits;
#ifndef QT_NO_DEBUG
        checkByRules(head, 0, 0, open, TableMoves);
#endif
        m_queue.push<RouteFamilies::Sets::Off>(head, 0, 0, open, TableMoves.accelerations.data(),
                                               RouteFamilies::NoCell, m_gridVersion);
        return true;
    }
    m_test.follow(head.Family);
    const quint64 open =
        TableBlockWhere<CellGrid::KindBits | CellGrid::OnRoute, CellGrid::Free>(table + around, stride) &
        TableMoves.bits;
    // The route's cells around the children's cell, on the rectangle: it is the cell one velocity on.
    const quint32 childrenNear = stays ? near
                                       : quint32(TableBlockWhere<CellGrid::OnRoute, CellGrid::OnRoute>(
                                                     table + MoveRules::ChildCell(p, v), stride) &
                                                 TableMoves.bits);
#ifndef QT_NO_DEBUG
    checkByRules(head, vx, vy, open, TableMoves);
#endif
    m_queue.push<RouteFamilies::Sets::Off>(head, vx, vy, open, TableMoves.accelerations.data(),
                                           RouteFamilies::NoCell, m_gridVersion, childrenNear);
    return true;
}

} // namespace trasa
