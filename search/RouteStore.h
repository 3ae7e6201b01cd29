#pragma once

#include <QtGlobal>

#include <vector>

namespace trasa {

// A route is a chain of stretches: a cell and the route index from which it was recorded, in a row, until
// the next stretch begins. Routes share their common beginnings, so a node is one stretch of every route that
// passes through it; a route that records its last cell again costs nothing.
using RouteRef = quint32;
inline constexpr RouteRef NoRoute = 0xFFFFFFFFu;

struct RouteNode {
    qint32 col = 0;
    qint32 row = 0;
    qint32 firstIndex = 0;     // the route index at which this stretch begins
    RouteRef parent = NoRoute; // the stretch before this one
};

// The nodes of all routes of a search. Nodes are added one after another and never freed one by one: when
// the store is full, its owner keeps every route that it still holds, and compact() drops every other
// stretch at once and moves the rest down, keeping their order, so that a stretch always comes after its
// parent. The room then becomes twice what is kept, or the first room if that is more, so each node costs its
// share of a compaction once.
class RouteStore {
public:
    static constexpr qsizetype DefaultRoom = 1 << 12;

    explicit RouteStore(qsizetype room = DefaultRoom);

    const RouteNode& operator[](RouteRef ref) const { return m_nodes[ref]; }

    bool full() const { return qsizetype(m_nodes.size()) >= m_room; }
    // A new stretch of the cell at route index firstIndex after the stretch `parent` (NoRoute for none). The
    // store grows past its room when it must, but a caller that can compact first does.
    RouteRef extend(RouteRef parent, qint32 col, qint32 row, qint32 firstIndex)
    {
        const RouteRef ref = RouteRef(m_nodes.size());
        m_nodes.push_back(RouteNode{col, row, firstIndex, parent});
        return ref;
    }

    // Compaction: keep() each route held, then compact(), then moved() gives each held route's new ref.
    void keep(RouteRef route);
    void compact();
    RouteRef moved(RouteRef route) const { return route == NoRoute ? NoRoute : m_moved[route]; }

    // Drops every node at once.
    void clear();

    // Calls visit(first, last, col, row) for the route's stretches of positions on one cell, in order, with
    // the indices of each stretch's first and last position; the route's positions are 0 .. level.
    template <typename Visit> void forEachStretch(RouteRef route, qint32 level, Visit visit) const
    {
        m_chain.clear();
        for (RouteRef ref = route; ref != NoRoute; ref = m_nodes[ref].parent)
            m_chain.push_back(ref);
        for (size_t i = m_chain.size(); i-- > 0;) {
            const RouteNode& stretch = m_nodes[m_chain[i]];
            const qint32 end = i > 0 ? m_nodes[m_chain[i - 1]].firstIndex : level + 1;
            visit(stretch.firstIndex, end - 1, stretch.col, stretch.row);
        }
    }
    // Calls visit(j, col, row) for the positions j = 0 .. level of the route, in order.
    template <typename Visit> void forEachPosition(RouteRef route, qint32 level, Visit visit) const
    {
        forEachStretch(route, level, [&](qint32 first, qint32 last, qint32 col, qint32 row) {
            for (qint32 j = first; j <= last; ++j)
                visit(j, col, row);
        });
    }

    qsizetype liveNodes() const { return qsizetype(m_nodes.size()); }
    // Changes with every compaction and clear, when the refs of nodes do.
    quint64 generation() const { return m_generation; }

private:
    static constexpr RouteRef NotKept = NoRoute;
    static constexpr RouteRef Kept = 0;

    std::vector<RouteNode> m_nodes;
    std::vector<RouteRef> m_moved; // while keeping: NotKept or Kept; after compact(): each node's new ref
    bool m_keeping = false;
    mutable std::vector<RouteRef> m_chain; // forEachStretch(): a route's stretches from its last one back
    qsizetype m_firstRoom;
    qsizetype m_room;
    quint64 m_generation = 0;
};

} // namespace trasa
