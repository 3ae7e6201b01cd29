#include "StateSearch.h"

#include "Failure.h"
#include "RouteFound.h"
#include "SearchEvents.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>

#include <algorithm>
#include <array>
#include <bit>
#include <new>

namespace trasa {

namespace {

// How many heads before its expansion the memory of a head's children is fetched.
constexpr quint64 PrefetchAhead = 8;

// The number of bits set in each byte; counting them is no instruction of the target's.
constexpr std::array<quint8, 256> FewBits = [] {
    std::array<quint8, 256> counts{};
    for (int i = 0; i < 256; ++i)
        counts[size_t(i)] = quint8((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) + (i >> 4 & 1) +
                                   (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1));
    return counts;
}();

} // namespace

using MoveRules::Acceleration;
using MoveRules::Accelerations;
using MoveRules::Offset;

// Marks the search as running for as long as RunSearch is on the stack, and frees its states when it
// leaves, whichever way that is.
class StateSearch::Running {
public:
    Running(StateSearch& search, const MapData& map, const SearchOptions& options) : m_search(search)
    {
        m_search.m_running = true;
        m_search.m_lastQueue.clear();
        m_search.m_lastQueueStates = 0;
        m_search.m_map = &map;
        m_search.m_options = options;
        m_search.m_painter.start(map, options.canvas);
    }
    ~Running()
    {
        m_search.keepLastQueue();
        m_search.m_queue.release();
        m_search.m_routes.release();
        m_search.m_visited.release();
        m_search.m_cells.clear();
        m_search.m_cells.squeeze();
        m_search.m_flat = nullptr;
        m_search.m_around.clear();
        m_search.m_around.shrink_to_fit();
        m_search.m_route.clear();
        m_search.m_route.shrink_to_fit();
        m_search.m_gridHold = {};
        m_search.m_painter.stop();
        m_search.m_map = nullptr;
        m_search.m_options = {};
        m_search.m_running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    StateSearch& m_search;
};

StateSearch::StateSearch(qint64 maxStates) : m_maxStates(maxStates)
{
    Q_ASSERT(maxStates >= 1 && maxStates <= MostMaxStates);
}

void StateSearch::setMaxStates(qint64 maxStates)
{
    Q_ASSERT(maxStates >= 1 && maxStates <= MostMaxStates);
    m_maxStates = maxStates;
}

SearchOutcome StateSearch::RunSearch(const MapData& map, Cell start, const SearchOptions& options)
{
    if (m_running)
        throw Failure(QStringLiteral("A search is already running"));
    const Running running(*this, map, options);
    m_end = SearchEnd::QueueEmpty;
    m_limit.reset();
    m_failure.clear();
    m_expansions = 0;
    m_reached = 0;
    m_longestRoute = 0;
    m_routeMoves = 0;
    m_winning.reset();
    try {
        m_end = expandQueue(start);
    } catch (const Failure& failure) {
        m_end = m_limit ? SearchEnd::LimitReached : SearchEnd::Failed;
        m_failure = failure.text();
        throw;
    } catch (const std::bad_alloc&) {
        // The memory goes back before the driver tells of it.
        m_queue.release();
        m_routes.release();
        m_visited.release();
        m_end = SearchEnd::Failed;
        m_failure = QStringLiteral("Out of memory.");
        throw;
    }
    return outcome();
}

SearchOutcome StateSearch::outcome() const
{
    SearchOutcome outcome;
    outcome.end = m_end;
    outcome.expansions = m_expansions;
    outcome.longestRoute = m_longestRoute;
    outcome.routeMoves = m_routeMoves;
    outcome.limit = m_limit;
    outcome.failure = m_failure;
    return outcome;
}

StateSearch::Head StateSearch::head() const
{
    if (!m_running || m_expansions == 0)
        return {};
    return {m_head.x, m_head.y, m_head.vx, m_head.vy};
}

MoveRules::Offset StateSearch::headWorkingVelocity() const
{
    if (!m_running || m_expansions == 0)
        return {};
    return MoveRules::WorkingVelocity(*m_map, m_head.x, m_head.y, m_head.vx, m_head.vy);
}

qint32 StateSearch::headLevel() const
{
    return m_running && m_expansions > 0 ? m_longestRoute - 1 : 0;
}

qint64 StateSearch::expandedOfLevelBefore() const
{
    return m_running && m_expansions > 0 ? m_expansions - 1 - qint64(m_levelFirst) : 0;
}

std::vector<Cell> StateSearch::headRoute() const
{
    std::vector<Cell> route;
    if (!m_running || m_expansions == 0)
        return route;
    RouteOf(m_head, route);
    return route;
}

void StateSearch::RouteOf(const StateQueue::Entry& state, std::vector<Cell>& route) const
{
    route.clear();
    route.push_back({state.x, state.y});
    for (quint32 at = state.route; at != RouteNodes::NoNode; at = m_routes[at].parent)
        route.push_back({m_routes[at].x, m_routes[at].y});
    std::reverse(route.begin(), route.end());
}

void StateSearch::readCells()
{
    const MapData& map = *m_map;
    m_gridHold = map.holdGrid();
    qsizetype cols = 0;
    for (qsizetype row = 0; row < map.rowCount(); ++row)
        cols = std::max(cols, map.row(row).size());
    m_cols = quint64(cols);
    m_rows = quint64(map.rowCount());
    m_cells.clear();
    m_flat = nullptr;
    m_around.clear();
    // A copy of the rectangle where it is not much larger than the text; else the map is read where it
    // stands.
    const quint64 text = quint64(map.MapGrid.characters().size());
    if (m_cols * m_rows > 2 * text + 4 * m_rows + (quint64(1) << 16))
        return;
    m_cells = QByteArray(qsizetype(m_cols * m_rows), MoveRules::OffMapCell);
    char* const cells = m_cells.data();
    for (qsizetype row = 0; row < map.rowCount(); ++row) {
        const QByteArrayView line = map.row(row);
        std::copy(line.begin(), line.end(), cells + quint64(row) * m_cols);
    }
    m_flat = m_cells.isEmpty() ? nullptr : m_cells.constData();
    if (!m_flat)
        return;
    const quint64 stride = m_cols + 2;
    m_around.assign(size_t(stride * (m_rows + 2)), 0);
    for (quint64 row = 0; row < m_rows + 2; ++row) {
        for (quint64 col = 0; col < stride; ++col) {
            const Offset q{qint64(col) - 1, qint64(row) - 1};
            quint32 landings = 0;
            for (size_t i = 0; i < Accelerations.size(); ++i)
                landings |= LandingBits(cellAt(MoveRules::LandingCell(q, AsStep(Accelerations[i]))), i);
            m_around[size_t(row * stride + col)] = quint16(landings);
        }
    }
}

SearchEnd StateSearch::expandQueue(Cell start)
{
    readCells();
    m_painter.resize(m_cols, m_rows);
    m_visited.reset(m_cols, m_rows, VisitedStates::TableSpeed(m_cols), VisitedStates::TableSpeed(m_rows));
    m_untilEventsDue = 1;

    m_queue.push({start.col, start.row, 0, 0, RouteNodes::NoNode});
    m_visited.insert(start.col, start.row, 0, 0);
    m_reached = 1;
    // Without a trace, an image area or events, nothing is to be done for each head but its moves: the
    // map stays as it is, and one of no width fails at the first painting, which the hosted loop makes.
    if (m_options.trace || m_options.events || m_painter.paints())
        return expandHeads<true>();
    return expandHeads<false>();
}

template <bool Hosted> SearchEnd StateSearch::expandHeads()
{
    // The states of one level (one route length) are queued one after another: levelEnd is the first of
    // the next level, m_levelFirst the first of the head's.
    quint64 levelEnd = 1;
    qint32 positions = 1;
    m_levelFirst = 0;
    TraceBuffer* const trace = m_options.trace;
    SearchEvents* const events = m_options.events;
    while (!m_queue.empty()) {
        if (m_queue.taken() == levelEnd) {
            m_levelFirst = levelEnd;
            levelEnd = m_queue.pushed();
            ++positions;
        }
        const StateQueue::Entry head = m_queue.at(0);
        m_queue.pop();
        // The children of a later head, which mostly does not brake, are tested from memory fetched now.
        if (m_queue.size() > PrefetchAhead) {
            const StateQueue::Entry later = m_queue.at(PrefetchAhead);
            m_visited.prefetchChildren(qint32(qint64(later.x) + later.vx), qint32(qint64(later.y) + later.vy),
                                       later.vx, later.vy);
        }
        ++m_expansions;
        m_longestRoute = positions;
        if constexpr (Hosted) {
            m_head = head;
            if (trace)
                trace->add(head.x, head.y, head.vx, head.vy);
            // Without an image area painting does nothing, unless the map has no width, where it fails.
            if (m_painter.paints())
                m_painter.paintPurple(head.x, head.y);
            if (events && --m_untilEventsDue == 0 && !handEvents())
                return SearchEnd::Stopped;
        }
        if (expand(head))
            return SearchEnd::Solved;
    }
    return SearchEnd::QueueEmpty;
}

template <typename Visit> void StateSearch::forEachQueued(Visit visit) const
{
    qint32 col = m_head.x;
    qint32 row = m_head.y;
    qint64 states = 1;
    m_queue.forEachPosition([&](qint32 x, qint32 y) {
        if (x == col && y == row) {
            ++states;
            return;
        }
        visit(col, row, states);
        col = x;
        row = y;
        states = 1;
    });
    visit(col, row, states);
}

void StateSearch::keepLastQueue() noexcept
{
    // Only a driver with events shows the queue; a search that ran its queue empty, or never expanded, ends
    // with nothing queued, and any other with its last head among its queued states.
    if (!m_options.events || m_expansions == 0 || m_end == SearchEnd::QueueEmpty)
        return;
    try {
        forEachQueued([&](qint32 col, qint32 row, qint64 states) {
            m_lastQueue.push_back({col, row, states});
            m_lastQueueStates += states;
        });
    } catch (...) {
        // Out of memory as the search ends: the last queue is not shown, and the search's own end stands.
        m_lastQueue.clear();
        m_lastQueue.shrink_to_fit();
        m_lastQueueStates = 0;
    }
}

void StateSearch::countQueued(QueuedCells& cells) const
{
    const auto add = [&](qint32 col, qint32 row, qint64 states) { cells.add(col, row, states); };
    if (m_running) {
        if (m_expansions > 0)
            forEachQueued(add);
        return;
    }
    for (const QueuedStretch& stretch : m_lastQueue)
        add(stretch.col, stretch.row, stretch.states);
}

bool StateSearch::handEvents()
{
    const SearchEvents::Due due = m_options.events->eventsDue(m_expansions == 1);
    m_untilEventsDue = std::max(due.askAgainIn, 1);
    if (!due.now)
        return true;
    // Whatever the events do may paint over the cells painted purple, or replace the map.
    m_painter.eventsStarting();
    const bool goOn = m_options.events->processEvents();
    m_painter.eventsProcessed();
    if (!goOn)
        return false;
    if (!m_map->sameGrid(m_gridHold))
        readCells();
    return true;
}

bool StateSearch::expand(const StateQueue::Entry& head)
{
    qint64 vx = head.vx;
    qint64 vy = head.vy;
    // The look-ahead of every acceleration. It brakes at the first or never: after braking the velocity is
    // (0,0), and a later probe looks at the head's own cell, which changes it no more. Every probe of one
    // velocity looks at one cell, and a route painted again with nothing painted between changes no pixel:
    // the route is painted at the first probe that falls on a goal, unless a move has reached one before.
    const char ahead = cellAt(MoveRules::LookAheadCell(head.x, head.y, vx, vy));
    bool paintAtFirst = MoveRules::LooksAtGoalAt(ahead);
    bool paintAtSecond = false;
    if (MoveRules::BrakesAt(ahead) && !MoveRules::IsStill(vx, vy)) {
        vx = 0;
        vy = 0;
        paintAtSecond = MoveRules::LooksAtGoalAt(cellAt(MoveRules::LookAheadCell(head.x, head.y, vx, vy)));
    }
    // The eight moves, all with the working velocity that the first look-ahead left: the move by v + a from
    // the children's cell lands at a around the cell one v beyond it.
    const Offset child = MoveRules::ChildCell(head.x, head.y, vx, vy);
    const quint32 landings = landingsAround(MoveRules::LandingCell(child, {vx, vy}));
    const quint32 goals = landings >> 8;
    const quint32 accepted = landings & 0xFF;
    if ((paintAtFirst || paintAtSecond || goals != 0) && m_painter.draws()) [[unlikely]] {
        // The second probe comes after the first move, which may have reached a goal.
        if (paintAtFirst || (paintAtSecond && (goals & 1) == 0))
            paintRoute(head);
    }
    if (goals != 0) [[unlikely]] {
        const Offset velocity =
            MoveRules::ChildVelocity(vx, vy, Accelerations[size_t(std::countr_zero(goals))]);
        m_winning = Accelerations[size_t(std::countr_zero(goals))];
        saveSolution(head, velocity.x, velocity.y);
        return true;
    }
    if (accepted == 0)
        return false;
    // The children, first come: only those of a position and velocity never queued before.
    const qint32 x = qint32(child.x);
    const qint32 y = qint32(child.y);
    const qint32 cvx = qint32(vx);
    const qint32 cvy = qint32(vy);
    const quint32 fresh = m_visited.unseen(x, y, cvx, cvy, accepted);
    const qint64 count = FewBits[fresh];
    if (m_reached + count > m_maxStates)
        failTooLarge();
    if (fresh == 0)
        return false;
    m_visited.insertChildren(x, y, cvx, cvy, fresh);
    // The head's position goes into the routes where it has children to carry it on.
    const quint32 route = m_routes.add({head.x, head.y, head.route});
    for (quint32 bits = fresh; bits != 0; bits &= bits - 1) {
        const Acceleration a = Accelerations[size_t(std::countr_zero(bits))];
        m_queue.push({x, y, cvx + a.x, cvy + a.y, route});
    }
    m_reached += count;
    return false;
}

void StateSearch::failTooLarge()
{
    m_limit = SearchLimit::TooManyStates;
    throw Failure(QStringLiteral("Search is too large (%1 states)").arg(m_maxStates));
}

void StateSearch::paintRoute(const StateQueue::Entry& head)
{
    RouteOf(head, m_route);
    m_painter.paintRouteInEpoch(head.x, head.y, [this](auto paint) {
        // The runs of positions on one cell, in route order.
        size_t first = 0;
        for (size_t j = 1; j <= m_route.size(); ++j) {
            if (j == m_route.size() || !(m_route[j] == m_route[first])) {
                paint(qint32(first), qint32(j - 1), m_route[first].col, m_route[first].row);
                first = j;
            }
        }
    });
}

void StateSearch::saveSolution(const StateQueue::Entry& head, qint64 vx, qint64 vy)
{
    RouteOf(head, m_route);
    QByteArrayList lines;
    lines.reserve(qsizetype(m_route.size()));
    // One line and one painted cell per step of the route; position 0, the start cell, is not repainted.
    m_painter.forget();
    for (size_t j = 1; j < m_route.size(); ++j) {
        lines.append(QByteArray::number(qint64(m_route[j].col) - m_route[j - 1].col) + ',' +
                     QByteArray::number(qint64(m_route[j].row) - m_route[j - 1].row));
        m_painter.paintRouteCell(qint32(j), m_route[j].col, m_route[j].row);
    }
    lines.append(QByteArray::number(vx) + ',' + QByteArray::number(vy));
    m_routeMoves = qint32(lines.size());
    if (m_options.routeFound) {
        WriteLines(m_options.routeFound->solutionFileName(), lines);
        m_options.routeFound->solutionWritten();
    }
}

} // namespace trasa
