#include "RouteSearch.h"

#include <algorithm>
#include <bit>

namespace trasa {

// The expansion by the rules themselves, by coordinates, with the route test that the grid has; and the
// check of the shortcuts against it in debug builds.

using MoveRules::Accelerations;

template <bool Dry> void RouteSearch::TryAccelerations(qint32 slot, AnyCells cells)
{
    const TSearchState& head = state(slot);
    const MoveRules::Offset p{head.X, head.Y};
    // The look-ahead of the first acceleration settles the working velocity v for the whole expansion: once
    // it is (0,0), later probes look at the head's own cell and leave it so.
    MoveRules::Offset v{head.VX, head.VY};
    quint32 accepted = 0; // bit i for Accelerations[i]
#pragma GCC unroll 8
    for (size_t i = 0; i < Accelerations.size(); ++i) {
        const Acceleration a = Accelerations[i];
        if (!ProbeCell<Dry>(cells, MoveRules::LookAheadFrom(p, v), MoveRules::LookAheadOffset(v), slot))
            v = {0, 0};
        if (TryMove<Dry>(cells, MoveRules::ChildCell(p, v), MoveRules::ChildVelocity(v.x, v.y, a), slot))
            accepted |= 1u << i;
        if (m_end)
            return;
    }
    if constexpr (Dry)
        m_ruled = RuledMoves{m_ruled.goal, v.x, v.y, accepted};
    else
        pushFamily(head, v.x, v.y, accepted, Accelerations.data(),
                   cellNumber(qint32(head.X + v.x), qint32(head.Y + v.y)), 0);
}

template <bool Dry>
bool RouteSearch::ProbeCell(const AnyCells& cells, MoveRules::Offset at, MoveRules::Offset offset,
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

template <bool Dry>
bool RouteSearch::TryMove(const AnyCells& cells, MoveRules::Offset at, MoveRules::Offset velocity,
                          qint32 slot)
{
    const MoveRules::Offset target = MoveRules::LandingCell(at, velocity);
    const CellGrid::Kind kind = cells.kind(target);
    if (kind == CellGrid::Goal) {
        if constexpr (Dry)
            m_ruled.goal = true;
        else
            SaveSolution(slot, velocity.x, velocity.y);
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

bool RouteSearch::onRoute(const AnyCells& cells, qint32 slot, MoveRules::Offset cell)
{
    const quint64 number = cells.cellNumber(cell);
    if (cells.routeSet)
        return RouteFamilies::SetHolds(cells.routeSet, number);
    if (m_marking)
        return m_grid.onRoute(cell.x, cell.y);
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

template void RouteSearch::TryAccelerations<false>(qint32 slot, AnyCells cells);

} // namespace trasa
