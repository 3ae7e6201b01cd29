#include "RouteFamilies.h"

#include <algorithm>
#include <bit>

namespace trasa {

RouteFamilies::RouteFamilies(qint32 capacity)
    : m_families(std::bit_ceil(size_t(std::max(capacity, 1)))), m_mask(quint32(m_families.size() - 1))
{
}

FamilyRef RouteFamilies::start(qint32 col, qint32 row, qint64 cellNumber)
{
    Q_ASSERT(m_count == 0);
    const FamilyRef family = push(m_routes.extend(NoRoute, col, row, 0), 1);
    if (m_setWords > 0) {
        quint64* set = setOf(family);
        std::fill_n(set, m_setWords, 0);
        if (cellNumber != NoCell)
            set[quint64(cellNumber) / 64] |= quint64(1) << (quint64(cellNumber) % 64);
    }
    return family;
}

FamilyRef RouteFamilies::add(FamilyRef parent, qint32 col, qint32 row, qint32 index, qint32 members,
                             qint64 cellNumber)
{
    // Standing still only lengthens the last run.
    RouteRef route = m_families[parent].route;
    if (m_routes[route].col == col && m_routes[route].row == row)
        m_routes.acquire(route);
    else
        route = m_routes.extend(route, col, row, index);
    const FamilyRef family = push(route, members);
    if (m_setWords > 0) {
        quint64* set = setOf(family);
        std::copy_n(setOf(parent), m_setWords, set);
        if (cellNumber != NoCell)
            set[quint64(cellNumber) / 64] |= quint64(1) << (quint64(cellNumber) % 64);
    }
    return family;
}

FamilyRef RouteFamilies::push(RouteRef route, qint32 members)
{
    Q_ASSERT(size_t(m_count) < m_families.size());
    const FamilyRef family = (m_oldest + quint32(m_count)) & m_mask;
    ++m_count;
    m_families[family] = Family{route, members};
    return family;
}

void RouteFamilies::dropOldest()
{
    m_routes.release(m_families[m_oldest].route);
    m_oldest = (m_oldest + 1) & m_mask;
    --m_count;
}

void RouteFamilies::clear()
{
    // Every route node is held by families alone, so they all go at once.
    m_routes.clear();
    m_oldest = 0;
    m_count = 0;
}

void RouteFamilies::rebuildSets(quint64 cells, const std::function<qint64(qint32 col, qint32 row)>& cellNumber)
{
    m_setWords = size_t((cells + 63) / 64);
    m_sets.assign(m_families.size() * m_setWords, 0);
    if (m_setWords == 0)
        return;
    for (qsizetype i = 0; i < m_count; ++i) {
        const FamilyRef family = (m_oldest + quint32(i)) & m_mask;
        quint64* set = setOf(family);
        for (RouteRef ref = m_families[family].route; ref != NoRoute; ref = m_routes[ref].parent) {
            const qint64 number = cellNumber(m_routes[ref].col, m_routes[ref].row);
            if (number != NoCell)
                set[quint64(number) / 64] |= quint64(1) << (quint64(number) % 64);
        }
    }
}

} // namespace trasa
