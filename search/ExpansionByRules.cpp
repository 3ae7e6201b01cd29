#include "RouteSearch.h"

#include <algorithm>
#include <bit>

namespace trasa {

// The expansion by the rules themselves, by padded index or by coordinates, with the route test that the
// grid has; and the check of the shortcuts against it in debug builds.

using MoveRules::Accelerations;

template <bool Dry, typename Cells> void RouteSearch::TryAccelerations(qint32 slot, Cells cells)
{
    const TSearchState& head = state(slot);
    const typename Cells::Position p = cells.position(head.X, head.Y);
    // The look-ahead of the first acceleration settles the working velocity v for the whole expansion: once
    // it is (0,0), later probes look at the head's own cell and leave it so.
    // v is kept both as its components and as a step between cells.
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    typename Cells::Position v = cells.step(vx, vy);
    quint32 accepted = 0; // bit i for Accelerations[i]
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
        if (m_end)
            return;
    }
    if constexpr (Dry)
        m_ruled = RuledMoves{m_ruled.goal, vx, vy, accepted};
    else if constexpr (Cells::Padded)
        pushFamily(head, vx, vy, accepted, Accelerations.data(),
                   qint64(cells.cellNumber(MoveRules::ChildCell(p, v))), m_gridVersion);
    else
        pushFamily(head, vx, vy, accepted, Accelerations.data(),
                   cellNumber(qint32(head.X + vx), qint32(head.Y + vy)), 0);
}

template <bool Dry, typename Cells>
bool RouteSearch::ProbeCell(const Cells& cells, typename Cells::Position at, typename Cells::Position offset,
                            qint32 slot)
{
    const CellGrid::Kind kind = cells.kind(at + offset);
    if (kind == CellGrid::Goal) {
        const TSearchState& s = state(slot);
        if constexpr (Dry)
            m_ruled.goal = true;
        else
            paintRoute(m_families.route(s.Family), s.PathLast, s.X, s.Y);
    }
    return kind == CellGrid::Free || kind == CellGrid::Goal;
}

template <bool Dry, typename Cells>
bool RouteSearch::TryMove(const Cells& cells, typename Cells::Position at, typename Cells::Position step,
                          qint64 columnVelocity, qint64 rowVelocity, qint32 slot)
{
    const typename Cells::Position target = MoveRules::LandingCell(at, step);
    const CellGrid::Kind kind = cells.kind(target);
    if (kind == CellGrid::Goal) {
        if constexpr (Dry)
            m_ruled.goal = true;
        else
            SaveSolution(slot, columnVelocity, rowVelocity);
        return false;
    }
    // Off the map, on the route or a wall: each rejects the move and has no other effect, so the three tests
    // are taken together, without a branch for each (for an off-map cell the route test reads the number 0,
    // and its answer does not count).
    return (kind != CellGrid::OffMap) & !onRoute(cells, slot, target) & (kind != CellGrid::Wall);
}

#ifndef QT_NO_DEBUG
void RouteSearch::checkByRules(const TSearchState& head, qint64 vx, qint64 vy, quint64 open,
                               const MoveBits& moves)
{
    // The shortcuts expand the head, in slot 0.
    Q_ASSERT(&head == &state(0));
    // The rules' route test reads the marks of the head's route, where the route is marked.
    if (m_marking)
        followHead(head);
    m_ruled = RuledMoves{};
    TryAccelerations<true>(0, AnyCells{m_grid, m_families.set(head.Family)});
    // The children in the order in which pushFamily queues them, by the number of their acceleration.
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

template <typename Cells>
bool RouteSearch::onRoute(const Cells& cells, qint32 slot, typename Cells::Position cell)
{
    const quint64 number = cells.cellNumber(cell);
    if (cells.routeSet)
        return RouteFamilies::SetHolds(cells.routeSet, number);
    if constexpr (!Cells::Padded) {
        if (m_marking)
            return m_grid.onRoute(cell.x, cell.y);
    }
    const FamilyRef family = state(slot).Family;
    if (m_families.route(family) != m_gatheredRoute ||
        m_families.routes().generation() != m_gatheredGeneration)
        gatherRoute(family);
    return m_routeCells.contains(number);
}

void RouteSearch::gatherRoute(FamilyRef family)
{
    // The children of one expansion are expanded one after another and share their route: gather its cells
    // once for all of them. A route holds each cell in one run only.
    const RouteRef route = m_families.route(family);
    const RouteStore& routes = m_families.routes();
    m_gatheredRoute = route;
    m_gatheredGeneration = routes.generation();
    size_t runs = 0;
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent)
        ++runs;
    m_routeCells.clear(runs);
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent) {
        const qint64 number = cellNumber(routes[ref].col, routes[ref].row);
        if (number != RouteFamilies::NoCell)
            m_routeCells.insert(quint64(number));
    }
}

template void RouteSearch::TryAccelerations<false, RouteSearch::PaddedCells>(qint32 slot, PaddedCells cells);
template void RouteSearch::TryAccelerations<false, RouteSearch::AnyCells>(qint32 slot, AnyCells cells);

} // namespace trasa
