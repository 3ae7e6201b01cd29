#include "RouteSearch.h"

#include "Failure.h"
#include "RouteFound.h"
#include "SearchEvents.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>

#include <algorithm>

namespace trasa {

// Marks the search as running for as long as RunSearch is on the stack, and empties the queue when it
// leaves, whichever way that is.
class RouteSearch::Running {
public:
    Running(RouteSearch& search, const MapData& map, const SearchOptions& options) : m_search(search)
    {
        m_search.m_running = true;
        m_search.m_level = -1;
        m_search.m_map = &map;
        m_search.m_painter.start(map, options.canvas);
        m_search.m_traceBuffer = options.trace;
        m_search.m_events = options.events;
        m_search.m_routeFound = options.routeFound;
        m_search.m_untilEventsDue = 1;
        // Without events the map stays as it is: one that fails every painting fails the first.
        m_search.m_callsHost = m_search.m_events || m_search.m_painter.paints();
        m_search.queue().begin(options.trace);
    }
    ~Running()
    {
        m_search.queue().keepLastQueue();
        m_search.queue().clear(RouteQueue::Runs::Keep);
        m_search.m_expansion.routeTest().forget();
        m_search.m_gridHold = {};
        m_search.m_map = nullptr;
        m_search.m_painter.stop();
        m_search.m_traceBuffer = nullptr;
        m_search.m_events = nullptr;
        m_search.m_routeFound = nullptr;
        m_search.m_running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    RouteSearch& m_search;
};

RouteSearch::RouteSearch() : RouteSearch(SearchLimits{QueueCapacity, RouteCapacity}) {}

RouteSearch::RouteSearch(SearchLimits limits)
    : m_limits(limits), m_expansion(limits.queueCapacity, limits.routeRoom, m_painter)
{
    Q_ASSERT(limits.routeCapacity >= 1);
}

SearchOutcome RouteSearch::RunSearch(const MapData& map, Cell start, const SearchOptions& options)
{
    if (m_running)
        throw Failure(QStringLiteral("A search is already running"));
    const Running running(*this, map, options);

    m_expansions = 0;
    m_runMembersApart = 0;
    m_longestRoute = 0;
    m_routeMoves = 0;
    m_winning.reset();
    m_end.reset();
    m_routeLimit.reset();
    RouteFamilies& families = queue().families();
    buildGrid(families.next());

    const FamilyRef family = families.start(start.col, start.row, cellNumber(start.col, start.row));
    queue().startWith(TSearchState{start.col, start.row, 0, 0, 0, family});
    // Without events the map stays as it is, and so does the way of the route test.
    if (m_traceBuffer || m_callsHost)
        m_end = ExpandQueue<true, RouteTestBy::Any>();
    else if (families.setsOn())
        m_end = ExpandQueue<false, RouteTestBy::Sets>();
    else if (m_expansion.routeTest().marking())
        m_end = ExpandQueue<false, RouteTestBy::Marks>();
    else
        m_end = ExpandQueue<false, RouteTestBy::Gathered>();
    return outcome();
}

SearchOutcome RouteSearch::outcome() const
{
    SearchOutcome outcome;
    if (m_routeLimit)
        outcome.limit = m_routeLimit;
    else if (queue().overflowed())
        outcome.limit = SearchLimit::QueueFull;
    outcome.end = m_end ? *m_end : outcome.limit ? SearchEnd::LimitReached : SearchEnd::Failed;
    outcome.expansions = m_expansions;
    outcome.longestRoute = m_longestRoute;
    outcome.routeMoves = m_routeMoves;
    return outcome;
}

template <bool Hosted, RouteTest::By Test> SearchEnd RouteSearch::ExpandQueue()
{
    while (queue().queuedStates() > 0) {
        if (queue().state(0).isRun()) {
            if (!expandRun<Hosted>())
                return *m_end;
            continue;
        }
        if (ExpandState<Hosted, Test>(0) != Expanded::AtOnce && m_end)
            return *m_end;
        queue().removeHead();
    }
    return SearchEnd::QueueEmpty;
}

template <bool Hosted, RouteTest::By Test> RouteSearch::Expanded RouteSearch::ExpandState(qint32 slot)
{
    // The head stays in its slot while it is expanded: its children are written to the free slots behind
    // the tail.
    const TSearchState& head = queue().state(slot);
    if constexpr (Hosted)
        noteLevel(head.PathLast);
    ++m_expansions;
    if constexpr (Hosted) {
        if (m_traceBuffer)
            m_traceBuffer->add(head.X, head.Y, head.VX, head.VY);
        if (m_callsHost && !callHost(head)) {
            m_end = SearchEnd::Stopped;
            return Expanded::ByRules;
        }
    }
    return ExpandHead<Test>(slot);
}

template <RouteTest::By Test> RouteSearch::Expanded RouteSearch::ExpandHead(qint32 slot)
{
    m_expansion.padWhenDue<Test>(m_expansions);
    checkRoute(queue().state(slot).PathLast);
    const Expanded expanded = m_expansion.expand<Test>(slot);
    if (expanded == Expanded::Solved)
        SaveSolution(slot, m_expansion.solution());
    return expanded;
}

RouteSearch::Expanded RouteSearch::ExpandStateApart(qint32 slot)
{
    return ExpandState<true, RouteTestBy::Any>(slot);
}

void RouteSearch::SaveSolution(qint32 slot, MoveRules::Offset velocity)
{
    const TSearchState& s = queue().state(slot);
    const RouteFamilies& families = queue().families();
    QByteArrayList lines;
    lines.reserve(s.PathLast + 1);
    qint64 prevCol = 0;
    qint64 prevRow = 0;
    // One line and one painted cell per step of the route; position 0, the start cell, is not repainted.
    m_painter.forget();
    families.routes().forEachPosition(
        families.route(s.Family), s.PathLast, [&](qint32 j, qint32 col, qint32 row) {
            if (j > 0) {
                lines.append(QByteArray::number(col - prevCol) + ',' + QByteArray::number(row - prevRow));
                m_painter.paintRouteCell(j, col, row);
            }
            prevCol = col;
            prevRow = row;
        });
    lines.append(QByteArray::number(velocity.x) + ',' + QByteArray::number(velocity.y));
    m_routeMoves = qint32(lines.size());
    // The expansion's map stays as it is from its first probe on, so its working velocity is the rules' now.
    const MoveRules::Offset working = MoveRules::WorkingVelocity(*m_map, s.X, s.Y, s.VX, s.VY);
    m_winning = Acceleration{qint32(velocity.x - working.x), qint32(velocity.y - working.y)};
    if (m_routeFound) {
        WriteLines(m_routeFound->solutionFileName(), lines);
        m_routeFound->solutionWritten();
    }
    m_end = SearchEnd::Solved;
}

bool RouteSearch::callHost(const TSearchState& head)
{
    m_painter.paintPurple(head.X, head.Y);
    if (!m_events || --m_untilEventsDue > 0)
        return true;
    const AfterEvents after = handEvents();
    if (after == AfterEvents::NewMap) {
        queue().dissolveRuns();
        buildGrid(queue().state(0).Family);
    }
    return after != AfterEvents::Stop;
}

RouteSearch::AfterEvents RouteSearch::handEvents()
{
    const SearchEvents::Due due = m_events->eventsDue(m_expansions == 1);
    m_untilEventsDue = std::max(due.askAgainIn, 1);
    if (!due.now)
        return AfterEvents::GoOn;
    // Whatever the window does meanwhile may paint over the cells painted purple, or change its size.
    m_painter.forget();
    if (!m_events->processEvents())
        return AfterEvents::Stop;
    return m_map->sameGrid(m_gridHold) ? AfterEvents::GoOn : AfterEvents::NewMap;
}

void RouteSearch::buildGrid(FamilyRef oldest)
{
    // A search on a map of no width fails at its first painting, before any cell is read: it needs no table
    // (the map may be a file of nothing but line breaks). A map of no width loaded under the search is read
    // by the expansion that loaded it.
    if (m_map->MapWidth == 0 && m_expansions == 0)
        m_expansion.grid().buildEmpty(*m_map);
    else
        m_expansion.grid().build(*m_map);
    m_painter.resize(m_expansion.grid().cols(), m_expansion.grid().rows());
    m_gridHold = m_map->holdGrid();
    m_expansion.routeTest().choose(oldest);
    m_expansion.gridBuilt(m_expansions);
}

void RouteSearch::countQueued(QueuedCells& cells) const
{
    if (m_running)
        queue().countQueued(cells);
    else
        queue().countKept(cells);
}

std::vector<Cell> RouteSearch::headRoute()
{
    std::vector<Cell> route;
    if (queue().queuedStates() == 0)
        return route;
    const TSearchState& head = headState();
    const RouteFamilies& families = queue().families();
    route.reserve(size_t(head.PathLast + 1));
    families.routes().forEachPosition(families.route(head.Family), head.PathLast,
                                      [&](qint32, qint32 col, qint32 row) {
                                          route.push_back({col, row});
                                      });
    return route;
}

MoveRules::Offset RouteSearch::headWorkingVelocity() const
{
    const TSearchState& head = headState();
    return MoveRules::WorkingVelocity(*m_map, head.X, head.Y, head.VX, head.VY);
}

} // namespace trasa
