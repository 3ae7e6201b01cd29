#include "RouteFamilies.h"

#include <algorithm>
#include <bit>

namespace trasa {

namespace {

// The ring's length for `capacity` families at once.
size_t RingLength(qint32 capacity)
{
    return std::bit_ceil(size_t(std::max(capacity, 1)) + 1);
}

} // namespace

RouteFamilies::RouteFamilies(qint32 capacity, qsizetype routeRoom)
    : m_families(RingLength(capacity) + 1), m_mask(quint32(RingLength(capacity) - 1)), m_routes(routeRoom),
      m_setOf(m_families.size()), m_nearOf(m_families.size()),
      m_shareAge(quint32(RingLength(capacity)) - quint32(std::max(capacity, 1)) - 1)
{
}

FamilyRef RouteFamilies::loose(RouteRef route,
                               const std::function<qint64(qint32 col, qint32 row)>& cellNumber)
{
    const FamilyRef family = looseFamily();
    m_families[family] = Family{route, 0};
    m_nearOf[family] = NearUnknown;
    if (m_setWords > 0) {
        // Its set has the slot after the ring's.
        const SetRef set = family;
        m_setOf[family] = set;
        fillSet(set, route, cellNumber);
    }
    return family;
}

void RouteFamilies::fillSet(SetRef set, RouteRef route,
                            const std::function<qint64(qint32 col, qint32 row)>& cellNumber)
{
    std::copy_n(m_blocked.begin(), m_setWords, &m_sets[size_t(set) * m_setWords]);
    for (RouteRef ref = route; ref != NoRoute; ref = m_routes[ref].parent)
        addToSet(set, cellNumber(m_routes[ref].col, m_routes[ref].row));
}

FamilyRef RouteFamilies::start(qint32 col, qint32 row, qint64 cellNumber)
{
    m_next = 0;
    m_nextSet = 0;
    const FamilyRef family = push(m_routes.extend(NoRoute, col, row, 0), 0);
    // A route of one cell holds none of the cells around it.
    m_nearOf[family] = 0;
    if (m_setWords > 0) {
        const SetRef set = newSet();
        m_setOf[family] = set;
        std::copy_n(m_blocked.begin(), m_setWords, &m_sets[size_t(set) * m_setWords]);
        addToSet(set, cellNumber);
    }
    return family;
}

void RouteFamilies::clear()
{
    // Every route node is held by families alone, so they all go at once.
    m_routes.clear();
    m_followed = NoRoute;
    m_next = 0;
    m_nextSet = 0;
}

void RouteFamilies::compactRoutes(FamilyRef oldest)
{
    for (FamilyRef family = oldest; family != m_next; family = (family + 1) & m_mask)
        m_routes.keep(m_families[family].route);
    m_routes.keep(m_followed);
    if (m_held)
        m_held([this](RouteRef& route) { m_routes.keep(route); });
    m_routes.compact();
    for (FamilyRef family = oldest; family != m_next; family = (family + 1) & m_mask)
        m_families[family].route = m_routes.moved(m_families[family].route);
    m_followed = m_routes.moved(m_followed);
    if (m_held)
        m_held([this](RouteRef& route) { route = m_routes.moved(route); });
}

void RouteFamilies::rebuildSets(quint64 cells, const std::function<bool(quint64 number)>& blocked,
                                const std::function<qint64(qint32 col, qint32 row)>& cellNumber,
                                FamilyRef oldest)
{
    m_setWords = size_t((cells + 63) / 64);
    Q_ASSERT(m_setWords <= MaxSetWords);
    m_sets.assign(m_families.size() * m_setWords + 1, 0);
    m_blocked.assign(m_setWords, 0);
    for (quint64 number = 0; number < cells; ++number) {
        if (blocked(number))
            m_blocked[number / 64] |= quint64(1) << (number % 64);
    }
    if (m_setWords == 0) {
        // Families made while sets were on have no record of which cells around theirs their routes hold.
        for (FamilyRef family = oldest; family != m_next; family = (family + 1) & m_mask)
            m_nearOf[family] = NearUnknown;
        return;
    }
    // Each live family gets a set of its own, in the slots from the first on: they are fewer than the ring's.
    m_nextSet = 0;
    for (FamilyRef family = oldest; family != m_next; family = (family + 1) & m_mask) {
        const SetRef set = newSet();
        m_setOf[family] = set;
        fillSet(set, m_families[family].route, cellNumber);
    }
}

} // namespace trasa
