#include "RouteExpansion.h"

#include <algorithm>
#include <bit>

namespace trasa {

// The expansion by the rules themselves, by padded index or by coordinates, with the route test that the
// grid has; and the check of the shortcuts against it in debug builds.

using MoveRules::Acceleration;
using MoveRules::Accelerations;

template <bool Dry, typename Cells> bool RouteExpansion::TryAccelerations(qint32 slot, Cells cells)
{
    const TSearchState& head = m_queue.state(slot);
    const typename Cells::Position p = cells.position(head.X, head.Y);
    // The look-ahead of the first acceleration settles the working velocity v for the whole expansion: once
    // it is (0,0), later probes look at the head's own cell and leave it so.
    // v is kept both as its components and as a step between cells.
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    typename Cells::Position v = cells.step(vx, vy);
    quint32 accepted = 0; // bit i for Accelerations[i]
    m_solved = false;
#pragma GCC unroll 8
    for (size_t i = 0; i < Accelerations.size(); ++i) {
        const Acceleration a = Accelerations[i];
        if (!ProbeCell<Dry>(cells, MoveRules::LookAheadFrom(p, v), MoveRules::LookAheadOffset(v), slot)) {
            vx = vy = 0;
            v = cells.step(0, 0);
        }
        const MoveRules::Offset velocity = MoveRules::ChildVelocity(vx, vy, a);
        if (TryMove<Dry>(cells, MoveRules::ChildCell(p, v), MoveRules::ChildVelocity(v, cells.step(a.x, a.y)),
                         velocity.x, velocity.y, slot))
            accepted |= 1u << i;
        if (m_solved)
            return true;
    }
    if constexpr (Dry)
        m_ruled = RuledMoves{m_ruled.goal, vx, vy, accepted};
    else if constexpr (Cells::Padded)
        m_queue.push(head, vx, vy, accepted, Accelerations.data(),
                     qint64(cells.cellNumber(MoveRules::ChildCell(p, v))), m_gridVersion);
    else
        m_queue.push(head, vx, vy, accepted, Accelerations.data(),
                     m_test.cellNumber(qint32(head.X + vx), qint32(head.Y + vy)), 0);
    return false;
}

template <bool Dry, typename Cells>
bool RouteExpansion::ProbeCell(const Cells& cells, typename Cells::Position at,
                               typename Cells::Position offset, qint32 slot)
{
    const CellGrid::Kind kind = cells.kind(at + offset);
    if (CellGrid::LooksAtGoal(kind)) {
        if constexpr (Dry) {
            m_ruled.goal = true;
        } else {
            const TSearchState& s = m_queue.state(slot);
            const RouteFamilies& families = m_queue.families();
            m_painter.paintRoute(s.X, s.Y, [&](auto paint) {
                families.routes().forEachStretch(families.route(s.Family), s.PathLast, paint);
            });
        }
    }
    return !CellGrid::Brakes(kind);
}

template <bool Dry, typename Cells>
bool RouteExpansion::TryMove(const Cells& cells, typename Cells::Position at, typename Cells::Position step,
                             qint64 columnVelocity, qint64 rowVelocity, qint32 slot)
{
    const typename Cells::Position target = MoveRules::LandingCell(at, step);
    const MoveRules::Landing landing = CellGrid::LandingOn(cells.kind(target));
    if (landing == MoveRules::Landing::Goal) {
        if constexpr (Dry) {
            m_ruled.goal = true;
        } else {
            m_solved = true;
            m_solution = {columnVelocity, rowVelocity};
        }
        return false;
    }
    // Off the map, on the route or a wall: each rejects the move and has no other effect, so the tests are
    // taken together, without a branch for each (for an off-map cell the route test reads the number 0, and
    // its answer does not count).
    return (landing == MoveRules::Landing::Free) &
           !m_test.onRoute(cells, m_queue.families(), m_queue.state(slot).Family, target);
}

#ifndef QT_NO_DEBUG
void RouteExpansion::checkByRules(const TSearchState& head, qint64 vx, qint64 vy, quint64 open,
                                  const MoveBits& moves)
{
    // The shortcuts expand the head, in slot 0.
    Q_ASSERT(&head == &m_queue.state(0));
    // The rules' route test reads the marks of the head's route, where the route is marked.
    if (m_test.marking())
        m_test.follow(head.Family);
    m_ruled = RuledMoves{};
    TryAccelerations<true>(0, AnyCells{m_grid, m_queue.families().set(head.Family)});
    // The children in the order in which the queue takes them, by the number of their acceleration.
    quint32 accepted = 0;
    int last = -1;
    for (quint64 bits = open & moves.bits; bits != 0; bits &= bits - 1) {
        const Acceleration a = moves.accelerations[size_t(std::countr_zero(bits))];
        const auto at = std::find_if(Accelerations.begin(), Accelerations.end(),
                                     [a](Acceleration b) { return a.x == b.x && a.y == b.y; });
        const int number = int(at - Accelerations.begin());
        Q_ASSERT(number > last);
        last = number;
        accepted |= 1u << number;
    }
    Q_ASSERT(!m_ruled.goal);
    Q_ASSERT(m_ruled.vx == vx && m_ruled.vy == vy);
    Q_ASSERT(m_ruled.accepted == accepted);
}
#endif

template bool RouteExpansion::TryAccelerations<false, RouteExpansion::PaddedCells>(qint32 slot,
                                                                                   PaddedCells cells);
template bool RouteExpansion::TryAccelerations<false, RouteExpansion::AnyCells>(qint32 slot, AnyCells cells);

} // namespace trasa
