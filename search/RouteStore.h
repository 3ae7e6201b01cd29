#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace trasa {

// A route is a chain of runs: a cell and how many times in a row it was recorded. Routes share their common
// beginnings, so a node is one run of every route that passes through it; a route that records its last
// cell again only counts one more and costs nothing.
using RouteRef = quint32;
inline constexpr RouteRef NoRoute = 0xFFFFFFFFu;

struct RouteNode {
    qint32 col = 0;
    qint32 row = 0;
    qint32 firstIndex = 0;     // the route index at which this run begins
    RouteRef parent = NoRoute; // the run before this one
    quint32 refs = 0;          // states and later runs that hold this one
};

// The nodes of all routes of a search, counted by reference and freed as soon as nothing holds them.
//
// With cell sets on, each node also carries the set of the cells of its route up to and including its own,
// as a bit per cell number, so that "is this cell on the route" is one test. A route never comes back to a
// cell that it has left, so a node's set is its parent's with one more cell.
class RouteStore {
public:
    static constexpr qint64 NoCell = -1;

    const RouteNode& operator[](RouteRef ref) const { return m_nodes[ref]; }

    // A new run of the cell at route index firstIndex after the run `parent` (NoRoute for none), held `holds`
    // times; it holds its parent once. cellNumber is the cell's number in the sets, or NoCell for a cell
    // that no set holds.
    RouteRef extend(RouteRef parent, qint32 col, qint32 row, qint32 firstIndex, quint32 holds, qint64 cellNumber);
    void acquire(RouteRef ref, quint32 holds = 1)
    {
        if (ref != NoRoute)
            m_nodes[ref].refs += holds;
    }
    // Drops one hold; frees the run, and then every run before it that nothing else holds.
    void release(RouteRef ref);
    // Frees every node at once.
    void clear();

    qsizetype liveNodes() const { return m_live; }

    // Whether the cell of that number is on the route that ends with the run; cell sets are on.
    bool setHolds(RouteRef ref, quint64 cellNumber) const
    {
        return (m_sets[size_t(ref) * m_setWords + cellNumber / 64] >> (cellNumber % 64)) & 1;
    }
    bool setsOn() const { return m_setWords > 0; }
    // Turns cell sets on with room for `cells` cell numbers (or off, for 0) and fills them anew for every
    // held run, with the numbers that cellNumber gives (NoCell for a cell that no set holds).
    void rebuildSets(quint64 cells, const std::function<qint64(qint32 col, qint32 row)>& cellNumber);

private:
    quint64* setOf(RouteRef ref) { return m_sets.data() + size_t(ref) * m_setWords; }

    std::vector<RouteNode> m_nodes;
    std::vector<quint64> m_sets; // m_setWords words per node, in the order of the nodes
    size_t m_setWords = 0;
    RouteRef m_free = NoRoute; // freed nodes, linked through `parent`
    qsizetype m_live = 0;
};

} // namespace trasa
