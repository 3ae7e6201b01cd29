#pragma once

#include <QtGlobal>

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
class RouteStore {
public:
    const RouteNode& operator[](RouteRef ref) const { return m_nodes[ref]; }

    // A new run of the cell at route index firstIndex after the run `parent` (NoRoute for none), held once;
    // it holds its parent once.
    RouteRef extend(RouteRef parent, qint32 col, qint32 row, qint32 firstIndex);
    void acquire(RouteRef ref)
    {
        if (ref != NoRoute)
            ++m_nodes[ref].refs;
    }
    // Drops one hold; frees the run, and then every run before it that nothing else holds.
    void release(RouteRef ref)
    {
        if (ref != NoRoute && --m_nodes[ref].refs == 0)
            freeRuns(ref);
    }
    // Frees every node at once.
    void clear();

    qsizetype liveNodes() const { return m_live; }

private:
    // Frees the run that nothing holds any more, and then every run before it that nothing else holds.
    void freeRuns(RouteRef ref);

    std::vector<RouteNode> m_nodes;
    RouteRef m_free = NoRoute; // freed nodes, linked through `parent`
    qsizetype m_live = 0;
};

} // namespace trasa
