#include "RouteStore.h"

#include <new>

namespace trasa {

RouteRef RouteStore::extend(RouteRef parent, qint32 col, qint32 row, qint32 firstIndex)
{
    RouteRef ref = m_free;
    if (ref != NoRoute) {
        m_free = m_nodes[ref].parent;
    } else {
        if (m_nodes.size() >= NoRoute)
            throw std::bad_alloc();
        ref = RouteRef(m_nodes.size());
        m_nodes.emplace_back();
    }
    m_nodes[ref] = RouteNode{col, row, firstIndex, parent, 1};
    acquire(parent);
    ++m_live;
    return ref;
}

void RouteStore::freeRuns(RouteRef ref)
{
    do {
        const RouteRef parent = m_nodes[ref].parent;
        m_nodes[ref].parent = m_free;
        m_free = ref;
        --m_live;
        ref = parent;
    } while (ref != NoRoute && --m_nodes[ref].refs == 0);
}

void RouteStore::clear()
{
    m_nodes.clear();
    m_free = NoRoute;
    m_live = 0;
}

} // namespace trasa
