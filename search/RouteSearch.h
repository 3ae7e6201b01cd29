#pragma once

#include "MapData.h"
#include "RouteStore.h"
#include "SearchHost.h"
#include "TSearchState.h"

#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace trasa {

enum class SearchEnd { Solved, QueueEmpty, Stopped };

// How many states may be queued at once (the head included while it is expanded), and how many positions a
// route may hold.
struct SearchLimits {
    qint32 queueCapacity;
    qint32 routeCapacity;
};

// The breadth-first route search over position, velocity and route. It owns the queue (`States`,
// `LastState`) and the route storage, which later searches reuse.
//
// The queue is a ring whose head is the logical slot 0, so removing the head moves nothing; a route is a
// chain of shared runs (RouteStore), so making a child costs the same whatever its route's length.
class RouteSearch {
public:
    static constexpr qint32 QueueCapacity = 10000;
    static constexpr qint32 RouteCapacity = 2551;

    RouteSearch();
    // A search with other capacities, so that the limits can be reached on small maps.
    explicit RouteSearch(SearchLimits limits);
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    // Runs a whole search on the map from the start cell. The map is read as it stands at each step, also
    // when the host replaces it while processing events. Failures throw trasa::Failure: a route or a queue
    // over its capacity, the solution file that cannot be created, painting on a map of no width, and a
    // call while a search is running (which goes on untouched).
    SearchEnd RunSearch(const MapData& map, Cell start, SearchHost& host);

    bool isRunning() const { return m_running; }
    // Expansions of the current or last search, the one that failed or was stopped included.
    qint64 expansions() const { return m_expansions; }
    // The most positions that any route held in the current or last search.
    qint32 longestRoute() const { return m_longestRoute; }
    // The route runs held at this moment.
    qsizetype liveRouteNodes() const { return m_routes.liveNodes(); }

private:
    class Running;

    void ExpandState(qint32 slot);
    bool ProbeCell(qint64 column, qint64 row, qint64 columnOffset, qint64 rowOffset, qint32 slot);
    bool TryMove(qint64 column, qint64 row, qint64 columnVelocity, qint64 rowVelocity, qint32 slot);
    void SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity);

    TSearchState& state(qint32 slot) { return States[(m_head + slot) % m_limits.queueCapacity]; }
    void pushState(const TSearchState& child);
    void removeHead();
    void emptyQueue();
    void recordPosition(TSearchState& head);
    // The character of a cell, or none when the cell is off the map.
    std::optional<char> cellAt(qint64 col, qint64 row) const;
    // Calls visit(j, col, row) for the positions j = 0 .. PathLast of the state's route, in order.
    template <typename Visit> void forEachPosition(const TSearchState& s, Visit visit);
    // Paints the state's whole route in the route colours.
    void paintRoute(const TSearchState& s);
    // Whether the cell is on the state's route; the cell is on the map.
    bool onRoute(const TSearchState& s, qint32 col, qint32 row);
    void unmarkRoute();
    // Sizes the mark grid to the map as it stands, at least minRows by minCols.
    void resizeMarks(qint64 minRows, qint64 minCols);

    SearchLimits m_limits;
    std::vector<TSearchState> States; // the ring: logical slot i is States[(m_head + i) % capacity]
    qint32 m_head = 0;
    qint32 LastState = -1;
    RouteStore m_routes;

    // A cell grid of the expanded state's route, marked at its first route test and cleared after the
    // expansion, so that each test looks at one cell.
    std::vector<quint8> m_marks;
    std::vector<qsizetype> m_markedCells;
    qint32 m_markRows = 0;
    qint32 m_markCols = 0;
    bool m_marked = false;
    bool m_walkRoutes = false; // a map too large for a mark grid: the route's runs are walked instead
    std::vector<RouteRef> m_runs;

    const MapData* m_map = nullptr;
    SearchHost* m_host = nullptr;
    bool m_running = false;
    bool m_solved = false;
    bool m_stopped = false;
    qint64 m_expansions = 0;
    qint32 m_longestRoute = 0;
};

} // namespace trasa
