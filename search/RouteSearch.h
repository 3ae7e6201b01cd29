#pragma once

#include "CellGrid.h"
#include "Failure.h"
#include "MapData.h"
#include "MoveRules.h"
#include "QueuedCells.h"
#include "RouteExpansion.h"
#include "RouteQueue.h"
#include "RouteTest.h"
#include "SearchOptions.h"
#include "SearchOutcome.h"
#include "SearchPainter.h"
#include "TSearchState.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace trasa {

using MoveRules::Acceleration;

// How many states may be queued at once (the head included while it is expanded), and how many positions a
// route may hold.
struct SearchLimits {
    qint32 queueCapacity;
    qint32 routeCapacity;
    // How many route stretches are stored before those of gone routes are first dropped (RouteStore).
    qsizetype routeRoom = RouteStore::DefaultRoom;
};

// The breadth-first route search over position, velocity and route, and the driver of its parts: the queue
// (RouteQueue: the ring, the families that hold the routes, the runs of states that repeat for ever), the
// route test (RouteTest) and the expansion of one state by the rules and their shortcuts (RouteExpansion),
// all kept for later searches. The driver takes the queue's heads in order: it traces, paints and hands the
// events each state, meets the limits, expands runs in bulk where nothing is to be done for each member, and
// writes the solution when a move reaches a goal.
//
// Where events are due within a run, where a member stands on a goal (whose probes paint its route) and
// where a limit falls on the run's first member, that member is expanded as an ordinary state at the head,
// by the same path as every state; after a map replaced under the search, every run is an ordinary state
// again.
class RouteSearch {
public:
    static constexpr qint32 QueueCapacity = 10000;
    static constexpr qint32 RouteCapacity = 2551;

    RouteSearch();
    // A search with other capacities, so that the limits can be reached on small maps.
    explicit RouteSearch(SearchLimits limits);
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    // Runs a whole search on the map from the start cell and returns how it ended. The map is read as it
    // stands at each step, also when the events replace it while they are processed. Failures throw
    // trasa::Failure: a route or a queue over its capacity, the solution file that cannot be created,
    // painting on a map of no width, and a call while a search is running (which goes on untouched); the
    // outcome so far is then outcome().
    SearchOutcome RunSearch(const MapData& map, Cell start, const SearchOptions& options);
    // The current or last search as it stands: how it ended (Failed, or LimitReached with its limit, where a
    // failure ended it or it is still running) and its counts; the failure's text is the driver's to add.
    SearchOutcome outcome() const;

    bool isRunning() const { return m_running; }
    // Expansions of the current or last search, the one that failed or was stopped included.
    qint64 expansions() const { return m_expansions; }
    // The most positions that any route held in the current or last search.
    qint32 longestRoute() const { return m_longestRoute; }
    // The states in the queue at this moment, the head being expanded among them; 0 when no search runs.
    qint32 queuedStates() const { return queue().queuedStates(); }
    // The head being expanded and the recorded positions of its route, 0 to PathLast, while a search runs
    // (for its driver, while the events are processed or the route found is written).
    const TSearchState& headState() const { return queue().state(0); }
    std::vector<Cell> headRoute();
    // The head's working velocity as the rules make it on the map as it stands: its own, or (0,0) where its
    // look-ahead brakes (while a search runs, as headState()).
    MoveRules::Offset headWorkingVelocity() const;
    // The acceleration whose move reached the goal, once the current or last search has found a route.
    std::optional<Acceleration> winningAcceleration() const { return m_winning; }
    // The head's level, the positions that its route holds before its expansion (0 for the start), and how
    // many states of that level were expanded before it; kept where the search calls its host.
    qint32 headLevel() const { return headState().PathLast; }
    qint64 expandedOfLevelBefore() const { return m_expansions - 1 - m_levelFirst; }
    // Counts the queued states by their cells, a run's members each: while the search runs, those queued at
    // this moment, the head being expanded among them; once it has ended, those of the queue as it stood
    // when the last expansion ended, until the next search begins. Read when the queue is shown, not kept.
    void countQueued(QueuedCells& cells) const;
    // The states in the queue as the last search ended; 0 while one runs.
    qint32 queuedAtEnd() const { return queue().keptStates(); }
    // The moves of the route that the current or last search found, one a line of its solution; 0 until it
    // finds one.
    qint32 routeMoves() const { return m_routeMoves; }
    // Of the expansions of the current or last search, those of members of runs expanded by themselves, each
    // as an ordinary state: where events are due within a run, a member stands on a goal that the search
    // paints, or a limit falls on a run's first member. The others are expanded in bulk.
    qint64 runMembersApart() const { return m_runMembersApart; }
    // The route stretches stored at this moment, those of routes gone since the store last compacted
    // included.
    qsizetype liveRouteNodes() const { return queue().families().routes().liveNodes(); }
    // Changes whenever the route store compacts or is emptied.
    quint64 routeGeneration() const { return queue().families().routes().generation(); }

private:
    class Running;
    using Expanded = RouteExpansion::Expanded;
    using RouteTestBy = RouteTest::By;

    // Expands the queue's heads until the search comes to its end. `Hosted`: whether the heads are traced,
    // painted or handed events, which stays so for the whole search. Without events the map stays the
    // same, and so does the route test, which `Test` then names.
    template <bool Hosted, RouteTestBy Test> Q_NEVER_INLINE SearchEnd ExpandQueue();
    // Traces the head, paints it and processes events where they are due, and goes on with ExpandHead.
    template <bool Hosted, RouteTestBy Test> Q_ALWAYS_INLINE Expanded ExpandState(qint32 slot);
    // The head's expansion after its painting and events: the route limit, then the expansion itself; where
    // a move reached a goal, the solution.
    template <RouteTestBy Test> Q_ALWAYS_INLINE Expanded ExpandHead(qint32 slot);
    // ExpandState for a state expanded outside the queue's loop (a run's member put at the head): with
    // whatever the search does for each state, and the route test that the grid as it stands has.
    Q_NEVER_INLINE Expanded ExpandStateApart(qint32 slot);
    // Expands the run at the head: all its members at once where nothing is to be done for each, else one
    // by one; queues the run again behind the tail and removes the head. False when the search has ended.
    template <bool Hosted> bool expandRun();
    // The run at the head expanded member by member, in bulk but for those members for which something is
    // to be done: those up to the next at which events are asked are expanded at once, and each other one by
    // itself (expandMemberAtHead). `limit`: a limit falls on the first member. False when the search has
    // ended.
    bool expandRunInParts(bool limit);
    // Expands the run's member k as an ordinary state, put at the head before the run's entry
    // (RouteQueue::putMemberAtHead): its painting, events, limits and the painting of its route are those of
    // every state. False when the search has ended.
    bool expandMemberAtHead(quint32 number, size_t k, qint32 level);
    // Paints the cells of the run's members from `from` to before `to` purple.
    void paintPurple(const RouteQueue::Run& run, size_t from, size_t to);
    // Writes the solution of the head in `slot`, whose move by the child's velocity reached a goal, and
    // paints its route; the search is then solved.
    void SaveSolution(qint32 slot, MoveRules::Offset velocity);

    // Notes the level of the head about to be expanded, where it begins a level.
    void noteLevel(qint32 level)
    {
        if (level != m_level) {
            m_level = level;
            m_levelFirst = m_expansions;
        }
    }
    // The route limit, for a head of that level (the route index of its own position).
    Q_ALWAYS_INLINE void checkRoute(qint32 level);
    // What is done with the head being expanded besides the rules: it is painted and, when they are due,
    // events are processed, after which the cell grid and the route sets are rebuilt if the map is not the
    // one that they were built for. False when the search is to stop. A head on a cell that the search
    // painted purple, with nothing else painted and no events processed since (SearchPainter), is not painted
    // again, as that would change no pixel.
    Q_ALWAYS_INLINE bool callHost(const TSearchState& head);
    // Asks the events whether they are due and processes them if so. NewMap: the map is not the one
    // that the cell grid was built for.
    enum class AfterEvents { GoOn, Stop, NewMap };
    Q_NEVER_INLINE AfterEvents handEvents();
    // Builds the grid and the route test for the map as it stands; `oldest` is the family of the queue's
    // head, if the queue has one, else RouteFamilies::next().
    void buildGrid(FamilyRef oldest);
    qint64 cellNumber(qint32 col, qint32 row) const { return m_expansion.routeTest().cellNumber(col, row); }
    RouteQueue& queue() { return m_expansion.queue(); }
    const RouteQueue& queue() const { return m_expansion.queue(); }

    SearchLimits m_limits;
    // The expansion, with the queue, the grid and the route test.
    RouteExpansion m_expansion;
    // What the search paints on the canvas that it was given, and which cells are purple.
    SearchPainter m_painter;
    MapData::GridHold m_gridHold; // the grid that m_grid and the route sets were built for

    const MapData* m_map = nullptr;
    // What the search was given, for as long as it runs: the trace buffer that it writes the expanded states
    // to, the events, the route found; each may be null. m_callsHost: whether callHost has anything to do.
    TraceBuffer* m_traceBuffer = nullptr;
    SearchEvents* m_events = nullptr;
    RouteFound* m_routeFound = nullptr;
    qint32 m_untilEventsDue = 1; // expansions until the events are next asked whether they are due
    bool m_callsHost = false;
    bool m_running = false;
    std::optional<SearchEnd> m_end;          // Solved, QueueEmpty or Stopped, once the search has come to one
    std::optional<SearchLimit> m_routeLimit; // RouteTooLong, where the route limit ended the search
    qint64 m_expansions = 0;
    qint64 m_runMembersApart = 0;
    qint32 m_longestRoute = 0;
    qint32 m_routeMoves = 0;
    std::optional<Acceleration> m_winning;
    // The level of the heads being expanded, and the expansions made before its first one.
    qint32 m_level = -1;
    qint64 m_levelFirst = 0;
};

inline void RouteSearch::checkRoute(qint32 level)
{
    if (level >= m_limits.routeCapacity) {
        m_routeLimit = SearchLimit::RouteTooLong;
        throw Failure(QStringLiteral("Route is too long (%1 positions)").arg(m_limits.routeCapacity));
    }
    // The queue is in the order of route length (a child's route is its parent's and one position more, and
    // children join at the tail), so the head's route is the longest yet.
    Q_ASSERT(level + 1 >= m_longestRoute);
    m_longestRoute = level + 1;
}

} // namespace trasa
