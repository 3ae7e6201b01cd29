#include "RouteSearch.h"

#include "Failure.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>
#include <QtEndian>

#include <algorithm>
#include <bit>

namespace trasa {

namespace {

using MoveRules::Accelerations;

// The accelerations at the bits bitOf(a) of a window of cells.
template <typename BitOf> constexpr MoveBits MoveBitsOf(BitOf bitOf)
{
    MoveBits moves;
    for (const Acceleration a : Accelerations) {
        const quint64 bit = bitOf(a);
        moves.bits |= quint64(1) << bit;
        moves.accelerations[size_t(bit)] = a;
    }
    return moves;
}

} // namespace

// Marks the search as running for as long as RunSearch is on the stack, and empties the queue when it
// leaves, whichever way that is.
class RouteSearch::Running {
public:
    Running(RouteSearch& search, const MapData& map, SearchHost& host) : m_search(search)
    {
        m_search.m_running = true;
        m_search.m_lastEntries = 0;
        m_search.m_lastQueueStates = 0;
        m_search.m_level = -1;
        m_search.m_map = &map;
        m_search.m_host = &host;
        m_search.m_painter.start(map, host.image());
        m_search.m_traceBuffer = host.traceBuffer();
        m_search.m_tracing = !m_search.m_traceBuffer && host.tracesStates();
        m_search.m_events = host.processesEvents();
        m_search.m_untilEventsDue = 1;
        // Without events the map stays as it is: one that fails every painting fails the first.
        m_search.m_callsHost = m_search.m_tracing || m_search.m_events || m_search.m_painter.paints();
    }
    ~Running()
    {
        m_search.keepLastQueue();
        m_search.emptyQueue(Runs::Keep);
        m_search.m_gridHold = {};
        m_search.m_map = nullptr;
        m_search.m_host = nullptr;
        m_search.m_painter.stop();
        m_search.m_traceBuffer = nullptr;
        m_search.m_running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    RouteSearch& m_search;
};

template <typename Visit> void RouteSearch::forEachRun(RouteRef route, qint32 pathLast, Visit visit)
{
    m_routeRuns.clear();
    const RouteStore& routes = m_families.routes();
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent)
        m_routeRuns.push_back(ref);
    std::reverse(m_routeRuns.begin(), m_routeRuns.end());
    for (size_t i = 0; i < m_routeRuns.size(); ++i) {
        const RouteNode& run = routes[m_routeRuns[i]];
        const qint32 end = i + 1 < m_routeRuns.size() ? routes[m_routeRuns[i + 1]].firstIndex : pathLast + 1;
        visit(run.firstIndex, end - 1, run.col, run.row);
    }
}

template <typename Visit> void RouteSearch::forEachPosition(RouteRef route, qint32 pathLast, Visit visit)
{
    forEachRun(route, pathLast, [&](qint32 first, qint32 last, qint32 col, qint32 row) {
        for (qint32 j = first; j <= last; ++j)
            visit(j, col, row);
    });
}

RouteSearch::RouteSearch() : RouteSearch(SearchLimits{QueueCapacity, RouteCapacity}) {}

RouteSearch::RouteSearch(SearchLimits limits)
    : m_limits(limits), m_families(limits.queueCapacity, limits.routeRoom)
{
    Q_ASSERT(limits.queueCapacity >= 1 && limits.routeCapacity >= 1 && limits.routeRoom >= 1);
    // The members of runs hold their routes beside the families.
    m_families.holdRoutes([this](const std::function<void(RouteRef&)>& visit) {
        for (qint32 slot = 0; slot <= m_lastEntry; ++slot) {
            if (state(slot).isRun()) {
                for (RunMember& member : m_runs[state(slot).runNumber()].members)
                    visit(member.route);
            }
        }
    });
}

SearchEnd RouteSearch::RunSearch(const MapData& map, Cell start, SearchHost& host)
{
    if (m_running)
        throw Failure(QStringLiteral("A search is already running"));
    const Running running(*this, map, host);

    // The first search gives the queue its slots, a power of two of them so that the ring needs no
    // division, with room for the eight children of a full queue's head; later searches reuse them.
    if (States.empty()) {
        States.resize(std::bit_ceil(size_t(m_limits.queueCapacity) + Accelerations.size()));
        m_slotMask = quint32(States.size() - 1);
    }
    emptyQueue();
    m_expansions = 0;
    m_longestRoute = 0;
    m_routeMoves = 0;
    m_end.reset();
    m_limit.reset();
    buildGrid(m_families.next());

    const FamilyRef family = m_families.start(start.col, start.row, cellNumber(start.col, start.row));
    state(0) = TSearchState{start.col, start.row, 0, 0, 0, family};
    LastState = 0;
    m_lastEntry = 0;
    // Without the host the map stays as it is, and so does the way of the route test.
    if (m_traceBuffer || m_callsHost)
        return ExpandQueue<true, RouteTest::Any>();
    if (m_families.setsOn())
        return ExpandQueue<false, RouteTest::Sets>();
    if (m_marking)
        return ExpandQueue<false, RouteTest::Marks>();
    return ExpandQueue<false, RouteTest::Gathered>();
}

template <bool Hosted, RouteSearch::RouteTest Test> SearchEnd RouteSearch::ExpandQueue()
{
    while (LastState >= 0) {
        if (state(0).isRun()) {
            if (!expandRun<Hosted>())
                return *m_end;
            continue;
        }
        if (ExpandState<Hosted, Test>(0) == Expanded::ByRules && m_end)
            return *m_end;
        removeHead();
    }
    return SearchEnd::QueueEmpty;
}

template <bool Hosted> bool RouteSearch::expandRun()
{
    const TSearchState& entry = state(0);
    const quint32 number = entry.runNumber();
    Run& run = m_runs[number];
    const qint32 level = entry.PathLast;
    const qint64 count = qint64(run.members.size());
    if constexpr (Hosted)
        noteLevel(level);
    // Every member of a run meets the limits as its first one does: all have the route length of their
    // level, and the queue keeps its length from one member to the next.
    const bool limit = level >= m_limits.routeCapacity || qint64(LastState) + 2 > m_limits.queueCapacity;
    if (limit || (Hosted && (m_tracing || (m_painter.draws() && run.onGoal) ||
                             (m_events && m_untilEventsDue <= count))))
        return expandRunInParts(limit);
    checkRoute(level);
    m_expansions += count;
    if constexpr (Hosted) {
        if (m_traceBuffer)
            m_traceBuffer->addLines(run.trace.data(), qsizetype(run.trace.size()));
        if (m_painter.draws() && run.purpleAt != m_painter.epoch()) {
            paintPurple(run, 0, run.members.size());
            run.purpleAt = m_painter.epoch();
        }
        if (m_events)
            m_untilEventsDue -= qint32(count);
    }
    requeueHeadRun(number, level);
    return true;
}

bool RouteSearch::expandRunInParts(bool limit)
{
    const quint32 number = state(0).runNumber();
    const qint32 level = state(0).PathLast;
    const quint64 epoch = m_painter.epoch();
    // Whether anything is done for each member: the host told of it, or its route painted.
    const bool eachMember = m_tracing || (m_painter.draws() && m_runs[number].onGoal);
    const size_t count = m_runs[number].members.size();
    for (size_t k = 0; k < count;) {
        Run& run = m_runs[number];
        // The members up to the next at which events are asked, or to the end, at once.
        if (!eachMember && !(limit && k == 0)) {
            size_t part = count - k;
            if (m_events)
                part = std::min(part, size_t(m_untilEventsDue - 1));
            if (part > 0) {
                // The route limit, after the first member's host calls, as for an ordinary state.
                if (k == 0)
                    checkRoute(level);
                m_expansions += qint64(part);
                if (m_traceBuffer) {
                    for (size_t i = k; i < k + part; ++i) {
                        const RunMember& m = run.members[i];
                        m_traceBuffer->add(m.X, m.Y, m.VX, m.VY);
                    }
                }
                if (m_painter.draws() && run.purpleAt != m_painter.epoch())
                    paintPurple(run, k, k + part);
                if (m_events)
                    m_untilEventsDue -= qint32(part);
                k += part;
                continue;
            }
        }
        const RunMember member = run.members[k];
        ++m_expansions;
        if (m_traceBuffer)
            m_traceBuffer->add(member.X, member.Y, member.VX, member.VY);
        if (m_callsHost) {
            // The host may ask for the head being expanded while it is called.
            m_member = TSearchState{member.X, member.Y, member.VX, member.VY, level, 0};
            m_memberRoute = member.route;
            m_memberExpanding = true;
            if (m_tracing)
                m_host->stateExpanding(member.X, member.Y, member.VX, member.VY);
            if (run.purpleAt != m_painter.epoch())
                m_painter.paintPurple(member.X, member.Y);
            if (m_events && --m_untilEventsDue == 0) {
                const AfterEvents after = handEvents();
                if (after == AfterEvents::Stop) {
                    m_end = SearchEnd::Stopped;
                    return false;
                }
                if (after == AfterEvents::NewMap) {
                    // The member goes on as an ordinary state on the new map, and so do all others.
                    m_memberExpanding = false;
                    dissolveRuns(qint64(k));
                    buildGrid(state(0).Family);
                    if (ExpandHead<RouteTest::Any>(0) == Expanded::ByRules && m_end)
                        return false;
                    removeHead();
                    return true;
                }
            }
        }
        m_memberExpanding = false;
        if (k == 0) {
            checkRoute(level);
            if (limit)
                failQueueFull();
        }
        // The look-ahead brakes, and the seven probes after it look at the member's own cell.
        if (run.onGoal && m_painter.draws() && m_grid.kind(member.X, member.Y) == CellGrid::Goal) {
            for (int probe = 1; probe < 8; ++probe)
                paintRoute(member.route, level, member.X, member.Y);
        }
        ++k;
    }
    // Each member's cell was purple when it was expanded, unless something else was painted since.
    m_runs[number].purpleAt = m_painter.epoch() == epoch ? epoch : 0;
    requeueHeadRun(number, level);
    return true;
}

void RouteSearch::requeueHeadRun(quint32 number, qint32 level)
{
    requeueRun(number, level + 1);
    // The entry leaves the head; its states stay counted, as each added its child and went.
    m_head = (m_head + 1) & m_slotMask;
    --m_lastEntry;
}

void RouteSearch::paintPurple(const Run& run, size_t from, size_t to)
{
    // The members of one family stand on one cell, one after another.
    for (size_t i = from; i < to; ++i)
        m_painter.paintPurple(run.members[i].X, run.members[i].Y);
}

quint32 RouteSearch::newRun()
{
    if (m_freeRuns.empty()) {
        m_runs.emplace_back();
        return quint32(m_runs.size() - 1);
    }
    const quint32 number = m_freeRuns.back();
    m_freeRuns.pop_back();
    return number;
}

void RouteSearch::freeRuns()
{
    m_freeRuns.clear();
    for (size_t number = m_runs.size(); number-- > 0;) {
        Run& run = m_runs[number];
        run.members.clear();
        run.trace.clear();
        run.purpleAt = 0;
        run.onGoal = false;
        m_freeRuns.push_back(quint32(number));
    }
}

void RouteSearch::queueRepeat(const TSearchState& head)
{
    if (qint64(LastState) + 2 > m_limits.queueCapacity)
        failQueueFull();
    const qint32 level = head.PathLast + 1;
    const TSearchState& tail = state(m_lastEntry);
    quint32 number;
    if (tail.isRun() && tail.PathLast == level) {
        number = tail.runNumber();
    } else {
        number = newRun();
        m_runs[number].purpleAt = m_painter.epoch();
        state(++m_lastEntry) =
            TSearchState{head.X, head.Y, head.VX, head.VY, level, TSearchState::RunEntry | number};
    }
    Run& run = m_runs[number];
    run.members.push_back(RunMember{head.X, head.Y, head.VX, head.VY, m_families.route(head.Family)});
    // The child stands on the head's cell, purple since the head's painting unless the host painted over it
    // while it processed events at the head.
    if (!m_painter.isPurple(head.X, head.Y))
        run.purpleAt = 0;
    if (m_traceBuffer) {
        char line[TraceBuffer::MaxLine + 3];
        char* const end = TraceBuffer::WriteLine(line, head.X, head.Y, head.VX, head.VY);
        run.trace.append(line, end);
    }
    // A member on a goal paints its route over its cell at every expansion.
    if (m_painter.draws() && m_grid.kind(head.X, head.Y) == CellGrid::Goal) {
        run.onGoal = true;
        run.purpleAt = 0;
    }
    ++LastState;
}

void RouteSearch::requeueRun(quint32 number, qint32 level)
{
    const TSearchState& tail = state(m_lastEntry);
    if (!tail.isRun() || tail.PathLast != level) {
        const TSearchState head = state(0);
        state(++m_lastEntry) =
            TSearchState{head.X, head.Y, head.VX, head.VY, level, TSearchState::RunEntry | number};
        return;
    }
    // Nothing can be queued between two adjacent runs, so they stay merged. The tail's run comes first.
    const quint32 tailNumber = tail.runNumber();
    Run& first = m_runs[tailNumber];
    Run& second = m_runs[number];
    const bool intoFirst = first.members.size() >= second.members.size();
    Run& into = intoFirst ? first : second;
    Run& from = intoFirst ? second : first;
    if (intoFirst) {
        into.members.append(from.members.begin(), from.members.end());
        into.trace.append(from.trace.begin(), from.trace.end());
    } else {
        into.members.prepend(from.members.begin(), from.members.end());
        into.trace.prepend(from.trace.begin(), from.trace.end());
        state(m_lastEntry).Family = TSearchState::RunEntry | number;
    }
    into.purpleAt = std::min(into.purpleAt, from.purpleAt);
    into.onGoal = into.onGoal || from.onGoal;
    from.members.clear();
    from.trace.clear();
    from.purpleAt = 0;
    from.onGoal = false;
    m_freeRuns.push_back(intoFirst ? number : tailNumber);
}

void RouteSearch::dissolveRuns(qint64 expanded)
{
    struct Dissolved {
        TSearchState state;
        RouteRef route;
        bool ownFamily; // an ordinary state, whose family was state.Family
    };
    std::vector<Dissolved> queue;
    queue.reserve(size_t(LastState) + 1);
    const auto add = [&](const TSearchState& entry, qint32 level, size_t from, size_t to) {
        if (!entry.isRun()) {
            queue.push_back({entry, m_families.route(entry.Family), true});
            return;
        }
        const TwoEndedBuffer<RunMember>& members = m_runs[entry.runNumber()].members;
        for (size_t i = from; i < std::min(to, members.size()); ++i) {
            const RunMember& m = members[i];
            queue.push_back({TSearchState{m.X, m.Y, m.VX, m.VY, level, 0}, m.route, false});
        }
    };
    const TSearchState head = state(0);
    const size_t all = std::numeric_limits<size_t>::max();
    if (expanded >= 0)
        add(head, head.PathLast, size_t(expanded), all);
    for (qint32 slot = expanded >= 0 ? 1 : 0; slot <= m_lastEntry; ++slot)
        add(state(slot), state(slot).PathLast, 0, all);
    // The children of the members expanded, behind the rest.
    if (expanded >= 0)
        add(head, head.PathLast + 1, 0, size_t(expanded));
    Q_ASSERT(queue.size() == size_t(LastState) + 1);
    freeRuns();
    // The families are made again in queue order; the members of one family, adjacent, keep sharing it.
    m_families.restart();
    FamilyRef family = 0;
    for (size_t i = 0; i < queue.size(); ++i) {
        const Dissolved& d = queue[i];
        const bool sameFamily =
            d.ownFamily && i > 0 && queue[i - 1].ownFamily && queue[i - 1].state.Family == d.state.Family;
        if (!sameFamily)
            family = m_families.adopt(d.route);
        TSearchState& slot = state(qint32(i));
        slot = d.state;
        slot.Family = family;
    }
    m_lastEntry = qint32(queue.size()) - 1;
}

void RouteSearch::failQueueFull()
{
    m_limit = SearchLimit::QueueFull;
    throw Failure(QStringLiteral("Search queue is full (%1 states)").arg(m_limits.queueCapacity));
}

// A padded cell is one index, and a step by a velocity one index difference. The grid's entries and stride
// are held here, so that the expansion keeps them at hand.
struct RouteSearch::PaddedCells {
    using Position = qint64;
    static constexpr bool Padded = true;
    const CellGrid& grid;
    const quint32* entries;
    qint64 stride;
    const quint64* routeSet; // the head's route set, where route sets are kept

    Position position(qint64 col, qint64 row) const { return grid.index(col, row); }
    Position step(qint64 vx, qint64 vy) const { return vy * stride + vx; }
    CellGrid::Kind kind(Position at) const { return CellGrid::Kind(entries[at] & CellGrid::KindBits); }
    quint64 cellNumber(Position at) const { return entries[at] >> CellGrid::NumberShift; }
};

// A cell anywhere is a pair of coordinates, in 64 bits so that p + 3v never overflows.
struct RouteSearch::AnyCells {
    static constexpr bool Padded = false;
    struct Position {
        qint64 col;
        qint64 row;
        friend Position operator+(Position a, Position b) { return {a.col + b.col, a.row + b.row}; }
    };
    const CellGrid& grid;
    const quint64* routeSet; // the head's route set, where route sets are kept

    Position position(qint64 col, qint64 row) const { return {col, row}; }
    Position step(qint64 vx, qint64 vy) const { return {vx, vy}; }
    CellGrid::Kind kind(Position at) const { return grid.kind(at.col, at.row); }
    quint64 cellNumber(Position at) const
    {
        return quint64(at.col) < grid.cols() && quint64(at.row) < grid.rows()
                   ? grid.cellNumber(at.col, at.row)
                   : 0;
    }
};

template <bool Hosted, RouteSearch::RouteTest Test>
RouteSearch::Expanded RouteSearch::ExpandState(qint32 slot)
{
    // The head stays in its slot while it is expanded: its children are written to the free slots behind
    // the tail.
    const TSearchState& head = state(slot);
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

template <RouteSearch::RouteTest Test> RouteSearch::Expanded RouteSearch::ExpandHead(qint32 slot)
{
    const TSearchState& head = state(slot);
    // The padded grid serves the route sets alone.
    if ((Test == RouteTest::Sets || Test == RouteTest::Any) && m_expansions >= m_padAtExpansion) {
        m_padAtExpansion = NoPadding;
        m_grid.buildPadded();
        newGridVersion();
    }
    checkRoute(head.PathLast);
    if (Test == RouteTest::Marks || (Test == RouteTest::Any && m_marking)) {
        const bool held =
            m_families.grid(head.Family) == m_gridVersion || m_grid.holds(head.X, head.Y, head.VX, head.VY);
        if (held && TryMovesOnTable(head))
            return Expanded::AtOnce;
        followHead(head);
        TryAccelerations(slot, AnyCells{m_grid, nullptr});
        return Expanded::ByRules;
    }
    const quint64* routeSet = Test == RouteTest::Gathered ? nullptr
                              : Test == RouteTest::Sets   ? m_families.setWhereOn(head.Family)
                                                          : m_families.set(head.Family);
    // The members of a family made on the padded grid as it stands are covered by it, as their parent was.
    if (m_families.grid(head.Family) == m_gridVersion || m_grid.covers(head.X, head.Y, head.VX, head.VY)) {
        const PaddedCells cells{m_grid, m_grid.entries(), m_grid.stride(), routeSet};
        if ((Test == RouteTest::Sets || routeSet) && TryMovesAtOnce(head, cells))
            return Expanded::AtOnce;
        TryAccelerations(slot, cells);
    } else {
        TryAccelerations(slot, AnyCells{m_grid, routeSet});
    }
    return Expanded::ByRules;
}

template <bool Dry, typename Cells> void RouteSearch::TryAccelerations(qint32 slot, Cells cells)
{
    const TSearchState& head = state(slot);
    const typename Cells::Position p = cells.position(head.X, head.Y);
    // The look-ahead of the first acceleration settles the working velocity v for the whole expansion: once
    // it is (0,0), later probes look at the head's own cell and leave it so.
    // v is kept both as its components and as a step between cells.
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    typename Cells::Position v = cells.step(vx, vy);
    quint32 accepted = 0; // bit i for Accelerations[i]
#pragma GCC unroll 8
    for (size_t i = 0; i < Accelerations.size(); ++i) {
        const Acceleration a = Accelerations[i];
        if (!ProbeCell<Dry>(cells, p + v, v + v, slot)) {
            vx = vy = 0;
            v = cells.step(0, 0);
        }
        if (TryMove<Dry>(cells, p + v, v + cells.step(a.x, a.y), vx + a.x, vy + a.y, slot))
            accepted |= 1u << i;
        if (m_end)
            return;
    }
    if constexpr (Dry)
        m_ruled = RuledMoves{m_ruled.goal, vx, vy, accepted};
    else if constexpr (Cells::Padded)
        pushFamily(head, vx, vy, accepted, Accelerations.data(), qint64(cells.cellNumber(p + v)),
                   m_gridVersion);
    else
        pushFamily(head, vx, vy, accepted, Accelerations.data(),
                   cellNumber(qint32(head.X + vx), qint32(head.Y + vy)), 0);
}

// The same expansion with all eight moves tested at once, where no goal is in its reach. Without a goal the
// look-ahead paints nothing and gives the same answer at every acceleration, so the working velocity v is
// settled before the moves; the eight targets p + 2v + a are then the cells around p + 2v, and a move is
// accepted where the cell is on the map, not a wall and not on the route. The route set holds the walls and
// the cells off the map too, so the three tests are its bits around that cell. The expansion is handed to
// TryAccelerations, before anything is done, when the look-ahead cell, the head's own cell (where a braked
// look-ahead looks) or any of the targets is a goal, so the painting, the solution and every failure are
// that routine's; the one failure left here, a full queue, is pushFamily's for both.
bool RouteSearch::TryMovesAtOnce(const TSearchState& head, const PaddedCells& cells)
{
    const qint64 p = cells.position(head.X, head.Y);
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    qint64 v = cells.step(vx, vy);
    const CellGrid::Kind ahead = cells.kind(p + 3 * v);
    if (ahead == CellGrid::Goal || cells.kind(p) == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free) {
        vx = vy = 0;
        v = 0;
    }
    const quint32 around = cells.entries[p + 2 * v];
    if (around & CellGrid::GoalAround)
        return false;
    const quint64 open = ~RouteFamilies::SetAround(cells.routeSet, around >> CellGrid::NumberShift,
                                                   m_grid.cellNumberColumn()) &
                         m_aroundMoves.bits;
#ifndef QT_NO_DEBUG
    checkByRules(head, vx, vy, open, m_aroundMoves);
#endif
    pushFamily(head, vx, vy, open, m_aroundMoves.accelerations.data(), qint64(cells.cellNumber(p + v)),
               m_gridVersion);
    return true;
}

namespace {

// The moves of TryMovesOnTable: the cell (dx, dy) from the targets' centre is bit 7 + 8 * (dx + 1) + (dy +
// 1), as BlockWhere gives them.
constexpr MoveBits TableMoves =
    MoveBitsOf([](Acceleration a) { return quint64(7 + 8 * (a.x + 1) + (a.y + 1)); });

// Which of the three cells from `first` on, in a row of the grid's table, have `Value` in the `Bits` of their
// byte (for a move's target: free, and not marked as on the route): bits 7, 15 and 23, one per byte. Each
// byte of `differ` is 0 for such a cell and at most 15 otherwise, so adding 0x7F to it sets its top bit
// exactly when it is not 0, and carries into no other byte.
template <quint8 Bits, quint8 Value> quint64 OpenRun(const quint8* first)
{
    static_assert(Bits < 0x10 && (Value & ~Bits) == 0);
    constexpr quint32 EachByte = 0x01010101u;
    const quint32 bytes = qFromLittleEndian<quint32>(first);
    const quint32 differ = (bytes & Bits * EachByte) ^ Value * EachByte;
    return ~(differ + 0x7F * EachByte) & 0x00808080u;
}

// The cells of the 3 x 3 block around `centre` in the grid's table whose byte has `Value` in its `Bits`, as
// OpenRun gives them for each row of three, the rows one bit apart: bit 7 + 8 * (dx + 1) + (dy + 1) for the
// cell (dx, dy) from the centre, as TableMoves has them.
template <quint8 Bits, quint8 Value> quint64 BlockWhere(const quint8* centre, qint64 stride)
{
    return OpenRun<Bits, Value>(centre - stride - 1) | OpenRun<Bits, Value>(centre - 1) << 1 |
           OpenRun<Bits, Value>(centre + stride - 1) << 2;
}

} // namespace

void RouteSearch::followHead(const TSearchState& head)
{
    m_families.follow(head.Family,
                      [this](qint32 col, qint32 row, bool on) { m_grid.markRoute(col, row, on); });
}

// TryMovesAtOnce on the grid's table, which holds the kinds, the cells next to a goal and the marks of the
// route followed. The look-ahead cell p + 3v is looked up with a bounds test; the cells around p + 2v lie in
// the table, as that cell is on the rectangle: it is p when the look-ahead fails, else halfway between the
// cell one velocity on and the free look-ahead cell, both on it.
// The children of a head that stays on its cell move to the cells around it, and which of those its route
// holds is known to its family (RouteFamilies::near): then the marks are not needed, and not made. Else the
// marks are made those of the head's route first, and a family that moves is told which of the cells around
// its own the route holds.
bool RouteSearch::TryMovesOnTable(const TSearchState& head)
{
    const quint8* table = m_grid.table();
    const qint64 stride = m_grid.tableStride();
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    const CellGrid::Kind ahead = m_grid.tableKind(head.X + 3 * vx, head.Y + 3 * vy);
    if (ahead == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free)
        vx = vy = 0;
    // The cell around which the targets lie. Where the head brakes it is the head's own, at which the
    // look-ahead then looks; where it does not, no probe looks at that cell, and a goal there only hands the
    // expansion over.
    const qint64 p = m_grid.tableIndex(head.X, head.Y);
    const qint64 around = p + 2 * (vy * stride + vx);
    // The rows around that cell and around the children's cell, one velocity on.
    m_grid.ensureRows(head.Y + 2 * vy - 1, head.Y + 2 * vy + 1);
    m_grid.ensureRows(head.Y + vy - 1, head.Y + vy + 1);
    if (table[around] & CellGrid::GoalAround || (table[around] & CellGrid::KindBits) == CellGrid::Goal)
        return false;
    const bool stays = (vx | vy) == 0;
    const quint32 near = m_families.near(head.Family);
    if (stays && near != RouteFamilies::NearUnknown) {
        const quint64 open = BlockWhere<CellGrid::KindBits, CellGrid::Free>(table + around, stride) &
                             ~quint64(near) & TableMoves.bits;
#ifndef QT_NO_DEBUG
        checkByRules(head, 0, 0, open, TableMoves);
#endif
        pushFamily<RouteFamilies::Sets::Off>(head, 0, 0, open, TableMoves.accelerations.data(),
                                             RouteFamilies::NoCell, m_gridVersion);
        return true;
    }
    followHead(head);
    const quint64 open =
        BlockWhere<CellGrid::KindBits | CellGrid::OnRoute, CellGrid::Free>(table + around, stride) &
        TableMoves.bits;
    // The route's cells around the children's cell, on the rectangle: it is the cell one velocity on.
    const quint32 childrenNear =
        stays
            ? near
            : quint32(BlockWhere<CellGrid::OnRoute, CellGrid::OnRoute>(table + p + vy * stride + vx, stride) &
                      TableMoves.bits);
#ifndef QT_NO_DEBUG
    checkByRules(head, vx, vy, open, TableMoves);
#endif
    pushFamily<RouteFamilies::Sets::Off>(head, vx, vy, open, TableMoves.accelerations.data(),
                                         RouteFamilies::NoCell, m_gridVersion, childrenNear);
    return true;
}

template <bool Dry, typename Cells>
bool RouteSearch::ProbeCell(const Cells& cells, typename Cells::Position at, typename Cells::Position offset,
                            qint32 slot)
{
    const CellGrid::Kind kind = cells.kind(at + offset);
    if (kind == CellGrid::Goal) {
        const TSearchState& s = state(slot);
        if constexpr (Dry)
            m_ruled.goal = true;
        else
            paintRoute(m_families.route(s.Family), s.PathLast, s.X, s.Y);
    }
    return kind == CellGrid::Free || kind == CellGrid::Goal;
}

template <bool Dry, typename Cells>
bool RouteSearch::TryMove(const Cells& cells, typename Cells::Position at, typename Cells::Position step,
                          qint64 columnVelocity, qint64 rowVelocity, qint32 slot)
{
    const typename Cells::Position target = at + step;
    const CellGrid::Kind kind = cells.kind(target);
    if (kind == CellGrid::Goal) {
        if constexpr (Dry)
            m_ruled.goal = true;
        else
            SaveSolution(slot, columnVelocity, rowVelocity);
        return false;
    }
    // Off the map, on the route or a wall: each rejects the move and has no other effect, so the three tests
    // are taken together, without a branch for each (for an off-map cell the route test reads the number 0,
    // and its answer does not count).
    return (kind != CellGrid::OffMap) & !onRoute(cells, slot, target) & (kind != CellGrid::Wall);
}

#ifndef QT_NO_DEBUG
void RouteSearch::checkByRules(const TSearchState& head, qint64 vx, qint64 vy, quint64 open,
                               const MoveBits& moves)
{
    // The shortcuts expand the head, in slot 0.
    Q_ASSERT(&head == &state(0));
    // The rules' route test reads the marks of the head's route, where the route is marked.
    if (m_marking)
        followHead(head);
    m_ruled = RuledMoves{};
    TryAccelerations<true>(0, AnyCells{m_grid, m_families.set(head.Family)});
    // The children in the order in which pushFamily queues them, by the number of their acceleration.
    quint32 accepted = 0;
    int last = -1;
    for (quint64 bits = open & moves.bits; bits != 0; bits &= bits - 1) {
        const Acceleration a = moves.accelerations[size_t(std::countr_zero(bits))];
        const auto at = std::find_if(Accelerations.begin(), Accelerations.end(),
                                     [a](Acceleration b) { return a.x == b.x && a.y == b.y; });
        const int number = int(at - Accelerations.begin());
        Q_ASSERT(number > last);
        last = number;
        accepted |= 1u << number;
    }
    Q_ASSERT(!m_ruled.goal);
    Q_ASSERT(m_ruled.vx == vx && m_ruled.vy == vy);
    Q_ASSERT(m_ruled.accepted == accepted);
}
#endif

void RouteSearch::SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity)
{
    const TSearchState& s = state(slot);
    QByteArrayList lines;
    lines.reserve(s.PathLast + 1);
    qint64 prevCol = 0;
    qint64 prevRow = 0;
    // One line and one painted cell per step of the route; position 0, the start cell, is not repainted.
    m_painter.forget();
    forEachPosition(m_families.route(s.Family), s.PathLast, [&](qint32 j, qint32 col, qint32 row) {
        if (j > 0) {
            lines.append(QByteArray::number(col - prevCol) + ',' + QByteArray::number(row - prevRow));
            m_painter.paintRouteCell(j, col, row);
        }
        prevCol = col;
        prevRow = row;
    });
    lines.append(QByteArray::number(columnVelocity) + ',' + QByteArray::number(rowVelocity));
    m_routeMoves = qint32(lines.size());
    if (m_host->writesSolution())
        WriteLines(m_host->solutionFileName(), lines);
    m_host->showSaved();
    m_end = SearchEnd::Solved;
}

template <RouteFamilies::Sets S>
void RouteSearch::pushFamily(const TSearchState& head, qint64 columnVelocity, qint64 rowVelocity,
                             quint64 accepted, const Acceleration* accelerations, qint64 cellNumber,
                             quint32 grid, quint32 near)
{
    // No family without a member: the live families are then at most the queue's states, which the shared
    // route sets rely on (RouteFamilies::add).
    if (accepted == 0)
        return;
    // A head that brakes and whose one accepted move is its own velocity has a child that repeats it.
    if ((columnVelocity | rowVelocity) == 0 && (head.VX | head.VY) != 0 && (accepted & (accepted - 1)) == 0) {
        const Acceleration a = accelerations[std::countr_zero(accepted)];
        if (a.x == head.VX && a.y == head.VY) {
            queueRepeat(head);
            return;
        }
    }
    // A child stands where the working velocity carries the head; both stay between cells of the map, so
    // they fit in 32 bits.
    const qint32 x = qint32(head.X + columnVelocity);
    const qint32 y = qint32(head.Y + rowVelocity);
    const qint32 vx = qint32(columnVelocity);
    const qint32 vy = qint32(rowVelocity);
    // Every child will record its own position, the same for all of them, at the next route index: record it
    // now, once.
    const qint32 index = head.PathLast + 1;
    // The children are written to the free slots behind the tail, of which there are always eight, and
    // counted as they are; they join the queue once they are known to fit.
    const FamilyRef family = m_families.next();
    const quint32 last = m_head + quint32(m_lastEntry);
    quint32 tail = last;
    do {
        const Acceleration a = accelerations[std::countr_zero(accepted)];
        States[++tail & m_slotMask] = TSearchState{x, y, vx + a.x, vy + a.y, index, family};
        accepted &= accepted - 1;
    } while (accepted != 0);
    const qint32 count = qint32(tail - last);
    if (qint64(LastState) + 1 + count > m_limits.queueCapacity)
        failQueueFull();
    const bool moved = (columnVelocity | rowVelocity) != 0;
    m_families.add<S>(head.Family, moved, x, y, index, cellNumber, grid, near);
    LastState += count;
    m_lastEntry += count;
}

void RouteSearch::removeHead()
{
    Q_ASSERT(!state(0).isRun());
    m_head = (m_head + 1) & m_slotMask;
    --LastState;
    --m_lastEntry;
}

void RouteSearch::emptyQueue(Runs runs)
{
    m_families.clear();
    if (runs == Runs::Free)
        freeRuns();
    m_memberExpanding = false;
    m_gatheredRoute = NoRoute;
    m_head = 0;
    LastState = -1;
    m_lastEntry = -1;
}

void RouteSearch::checkRoute(qint32 pathLast)
{
    if (pathLast >= m_limits.routeCapacity) {
        m_limit = SearchLimit::RouteTooLong;
        throw Failure(QStringLiteral("Route is too long (%1 positions)").arg(m_limits.routeCapacity));
    }
    // The queue is in the order of route length (a child's route is its parent's and one position more, and
    // children join at the tail), so the head's route is the longest yet.
    Q_ASSERT(pathLast + 1 >= m_longestRoute);
    m_longestRoute = pathLast + 1;
}

bool RouteSearch::callHost(const TSearchState& head)
{
    if (m_tracing)
        m_host->stateExpanding(head.X, head.Y, head.VX, head.VY);
    m_painter.paintPurple(head.X, head.Y);
    if (!m_events || --m_untilEventsDue > 0)
        return true;
    const AfterEvents after = handEvents();
    if (after == AfterEvents::NewMap) {
        dissolveRuns(-1);
        buildGrid(state(0).Family);
    }
    return after != AfterEvents::Stop;
}

RouteSearch::AfterEvents RouteSearch::handEvents()
{
    const SearchHost::EventsDue due = m_host->eventsDue(m_expansions == 1);
    m_untilEventsDue = std::max(due.askAgainIn, 1);
    if (!due.now)
        return AfterEvents::GoOn;
    // Whatever the window does meanwhile may paint over the cells painted purple, or change its size.
    m_painter.forget();
    if (!m_host->processEvents())
        return AfterEvents::Stop;
    return m_map->sameGrid(m_gridHold) ? AfterEvents::GoOn : AfterEvents::NewMap;
}

void RouteSearch::newGridVersion()
{
    // No family carries the new version, nor 0.
    if (++m_gridVersion == 0)
        m_gridVersion = 1;
}

void RouteSearch::buildGrid(FamilyRef oldest)
{
    // A search on a map of no width fails at its first painting, before any cell is read: it needs no table
    // (the map may be a file of nothing but line breaks). A map of no width loaded under the search is read
    // by the expansion that loaded it.
    if (m_map->MapWidth == 0 && m_expansions == 0)
        m_grid.buildEmpty(*m_map);
    else
        m_grid.build(*m_map);
    m_painter.resize(m_grid.cols(), m_grid.rows());
    m_gridHold = m_map->holdGrid();
    newGridVersion();
    m_gatheredRoute = NoRoute;
    const quint64 cells = m_grid.cellNumbers();
    const quint64 column = m_grid.cellNumberColumn();
    const bool sets = cells <= RouteSetCells;
    // The new table holds no marks.
    m_marking = !sets && m_grid.hasTable();
    m_families.unfollow();
    // A padded grid takes longer to build than a short search gains from it: it is built once the search
    // has made one expansion for every 32 of its cells. It serves the route sets.
    const quint64 padded = sets ? m_grid.paddedCells() : 0;
    m_padAtExpansion = padded > 0 ? m_expansions + 1 + qint64(padded / 32) : NoPadding;
    // Walls and cells off the map, the rectangle's border among them, are in every route set.
    m_families.rebuildSets(
        sets ? cells : 0, [this](quint64 number) { return m_grid.cellNumberBlocked(number); },
        [this](qint32 col, qint32 row) { return cellNumber(col, row); }, oldest);
    // The eight accelerations as the bits of a window of the route set around a cell.
    const quint64 spacing = RouteFamilies::AroundSpacing(column);
    m_aroundMoves =
        MoveBitsOf([spacing](Acceleration a) { return RouteFamilies::AroundBit(a.x, a.y, spacing); });
}

template <typename Visit> void RouteSearch::forEachQueued(quint32 head, qint32 entries, Visit visit) const
{
    qint32 col = 0;
    qint32 row = 0;
    qint64 states = 0;
    const auto add = [&](qint32 c, qint32 r) {
        if (states > 0 && c == col && r == row) {
            ++states;
            return;
        }
        if (states > 0)
            visit(col, row, states);
        col = c;
        row = r;
        states = 1;
    };
    for (qint32 slot = 0; slot < entries; ++slot) {
        const TSearchState& entry = States[(head + quint32(slot)) & m_slotMask];
        if (!entry.isRun()) {
            add(entry.X, entry.Y);
            continue;
        }
        // A run's members expanded while it is at the head have their children, on their cells, queued.
        for (const RunMember& member : m_runs[entry.runNumber()].members)
            add(member.X, member.Y);
    }
    if (states > 0)
        visit(col, row, states);
}

void RouteSearch::keepLastQueue()
{
    m_lastHead = m_head;
    m_lastEntries = LastState >= 0 ? m_lastEntry + 1 : 0;
    m_lastQueueStates = LastState + 1;
}

void RouteSearch::countQueued(QueuedCells& cells) const
{
    const auto add = [&](qint32 col, qint32 row, qint64 states) { cells.add(col, row, states); };
    if (m_running)
        forEachQueued(m_head, LastState >= 0 ? m_lastEntry + 1 : 0, add);
    else
        forEachQueued(m_lastHead, m_lastEntries, add);
}

std::vector<Cell> RouteSearch::headRoute()
{
    std::vector<Cell> route;
    if (LastState < 0)
        return route;
    const TSearchState& head = headState();
    const RouteRef ref = m_memberExpanding ? m_memberRoute : m_families.route(head.Family);
    route.reserve(size_t(head.PathLast + 1));
    forEachPosition(ref, head.PathLast, [&](qint32, qint32 col, qint32 row) { route.push_back({col, row}); });
    return route;
}

void RouteSearch::paintRoute(RouteRef route, qint32 pathLast, qint32 col, qint32 row)
{
    m_painter.paintRoute(col, row, [&](auto paint) { forEachRun(route, pathLast, paint); });
}

template <typename Cells>
bool RouteSearch::onRoute(const Cells& cells, qint32 slot, typename Cells::Position cell)
{
    const quint64 number = cells.cellNumber(cell);
    if (cells.routeSet)
        return RouteFamilies::SetHolds(cells.routeSet, number);
    if constexpr (!Cells::Padded) {
        if (m_marking)
            return m_grid.onRoute(cell.col, cell.row);
    }
    const FamilyRef family = state(slot).Family;
    if (m_families.route(family) != m_gatheredRoute ||
        m_families.routes().generation() != m_gatheredGeneration)
        gatherRoute(family);
    return m_routeCells.contains(number);
}

void RouteSearch::gatherRoute(FamilyRef family)
{
    // The children of one expansion are expanded one after another and share their route: gather its cells
    // once for all of them. A route holds each cell in one run only.
    const RouteRef route = m_families.route(family);
    const RouteStore& routes = m_families.routes();
    m_gatheredRoute = route;
    m_gatheredGeneration = routes.generation();
    size_t runs = 0;
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent)
        ++runs;
    m_routeCells.clear(runs);
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent) {
        const qint64 number = cellNumber(routes[ref].col, routes[ref].row);
        if (number != RouteFamilies::NoCell)
            m_routeCells.insert(quint64(number));
    }
}

} // namespace trasa
