#include "RouteTest.h"

namespace trasa {

void RouteTest::choose(FamilyRef oldest)
{
    m_gatheredRoute = NoRoute;
    const quint64 cells = m_grid.cellNumbers();
    const bool sets = cells <= RouteSetCells;
    // The new table holds no marks.
    m_marking = !sets && m_grid.hasTable();
    m_families.unfollow();
    // Walls and cells off the map, the rectangle's border among them, are in every route set.
    m_families.rebuildSets(
        sets ? cells : 0, [this](quint64 number) { return m_grid.cellNumberBlocked(number); },
        [this](qint32 col, qint32 row) { return cellNumber(col, row); }, oldest);
    const quint64 spacing = RouteFamilies::AroundSpacing(m_grid.cellNumberColumn());
    m_aroundMoves = MoveBitsOf(
        [spacing](MoveRules::Acceleration a) { return RouteFamilies::AroundBit(a.x, a.y, spacing); });
}

void RouteTest::gather(FamilyRef family)
{
    // The children of one expansion are expanded one after another and share their route: gather its cells
    // once for all of them. A route holds each cell in one stretch only.
    const RouteRef route = m_families.route(family);
    const RouteStore& routes = m_families.routes();
    m_gatheredRoute = route;
    m_gatheredGeneration = routes.generation();
    size_t stretches = 0;
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent)
        ++stretches;
    m_gathered.clear(stretches);
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent) {
        const qint64 number = cellNumber(routes[ref].col, routes[ref].row);
        if (number != RouteFamilies::NoCell)
            m_gathered.insert(quint64(number));
    }
}

} // namespace trasa
