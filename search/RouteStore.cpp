#include "RouteStore.h"

#include <algorithm>
#include <new>

namespace trasa {

RouteStore::RouteStore(qsizetype room) : m_firstRoom(std::max<qsizetype>(room, 1)), m_room(m_firstRoom) {}

void RouteStore::keep(RouteRef route)
{
    if (!m_keeping) {
        m_moved.assign(m_nodes.size(), NotKept);
        m_keeping = true;
    }
    // Routes share their beginnings: the walk stops at the first stretch already kept.
    for (RouteRef ref = route; ref != NoRoute && m_moved[ref] == NotKept; ref = m_nodes[ref].parent)
        m_moved[ref] = Kept;
}

void RouteStore::compact()
{
    if (!m_keeping)
        m_moved.assign(m_nodes.size(), NotKept);
    m_keeping = false;
    RouteRef kept = 0;
    for (RouteRef ref = 0; ref < RouteRef(m_nodes.size()); ++ref) {
        if (m_moved[ref] == NotKept)
            continue;
        // A parent comes before its stretch, so it has its new ref already.
        RouteNode node = m_nodes[ref];
        node.parent = moved(node.parent);
        m_nodes[kept] = node;
        m_moved[ref] = kept++;
    }
    m_nodes.resize(kept);
    if (qsizetype(kept) >= qsizetype(NoRoute / 2))
        throw std::bad_alloc();
    m_room = std::max(m_firstRoom, 2 * qsizetype(kept));
    ++m_generation;
}

void RouteStore::clear()
{
    m_nodes.clear();
    m_moved.clear();
    m_keeping = false;
    m_room = m_firstRoom;
    ++m_generation;
}

} // namespace trasa
