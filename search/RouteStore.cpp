#include "RouteStore.h"

#include "Failure.h"

#include <algorithm>

namespace trasa {

RouteRef RouteStore::extend(RouteRef parent, qint32 col, qint32 row, qint32 firstIndex, quint32 holds,
                            qint64 cellNumber)
{
    RouteRef ref = m_free;
    if (ref != NoRoute) {
        m_free = m_nodes[ref].parent;
    } else {
        if (m_nodes.size() >= NoRoute)
            throw Failure(QStringLiteral("Out of memory"));
        ref = RouteRef(m_nodes.size());
        m_nodes.emplace_back();
        m_sets.resize(m_sets.size() + m_setWords);
    }
    m_nodes[ref] = RouteNode{col, row, firstIndex, parent, holds};
    acquire(parent);
    ++m_live;
    if (m_setWords > 0) {
        quint64* set = setOf(ref);
        if (parent != NoRoute)
            std::copy_n(setOf(parent), m_setWords, set);
        else
            std::fill_n(set, m_setWords, 0);
        if (cellNumber != NoCell)
            set[quint64(cellNumber) / 64] |= quint64(1) << (quint64(cellNumber) % 64);
    }
    return ref;
}

void RouteStore::release(RouteRef ref)
{
    while (ref != NoRoute && --m_nodes[ref].refs == 0) {
        const RouteRef parent = m_nodes[ref].parent;
        m_nodes[ref].parent = m_free;
        m_free = ref;
        --m_live;
        ref = parent;
    }
}

void RouteStore::clear()
{
    m_nodes.clear();
    m_sets.clear();
    m_free = NoRoute;
    m_live = 0;
}

void RouteStore::rebuildSets(quint64 cells, const std::function<qint64(qint32 col, qint32 row)>& cellNumber)
{
    m_setWords = size_t((cells + 63) / 64);
    m_sets.assign(m_nodes.size() * m_setWords, 0);
    if (m_setWords == 0)
        return;
    // A run begins later in its route than its parent does, so in that order every parent comes first.
    std::vector<RouteRef> held;
    for (RouteRef ref = 0; ref < m_nodes.size(); ++ref) {
        if (m_nodes[ref].refs > 0)
            held.push_back(ref);
    }
    std::sort(held.begin(), held.end(),
              [this](RouteRef a, RouteRef b) { return m_nodes[a].firstIndex < m_nodes[b].firstIndex; });
    for (const RouteRef ref : held) {
        const RouteNode& node = m_nodes[ref];
        quint64* set = setOf(ref);
        if (node.parent != NoRoute)
            std::copy_n(setOf(node.parent), m_setWords, set);
        const qint64 number = cellNumber(node.col, node.row);
        if (number != NoCell)
            set[quint64(number) / 64] |= quint64(1) << (quint64(number) % 64);
    }
}

} // namespace trasa
