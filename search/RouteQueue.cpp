#include "RouteQueue.h"

#include <algorithm>
#include <limits>

namespace trasa {

RouteQueue::RouteQueue(qint32 capacity, qsizetype routeRoom, const SearchPainter& painter,
                       const CellGrid& grid)
    : m_capacity(capacity), m_families(capacity, routeRoom), m_painter(painter), m_grid(grid)
{
    Q_ASSERT(capacity >= 1 && routeRoom >= 1);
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

void RouteQueue::begin(TraceBuffer* trace)
{
    // Room for the eight children of a full queue's head.
    if (m_ring.empty()) {
        m_ring.resize(std::bit_ceil(size_t(m_capacity) + MoveRules::Accelerations.size()));
        m_slotMask = quint32(m_ring.size() - 1);
    }
    m_trace = trace;
    m_overflowed = false;
    m_lastEntries = 0;
    m_lastQueueStates = 0;
    clear();
}

void RouteQueue::startWith(const TSearchState& start)
{
    Q_ASSERT(m_queued == 0);
    state(0) = start;
    m_queued = 1;
    m_lastEntry = 0;
}

void RouteQueue::clear(Runs runs)
{
    m_families.clear();
    if (runs == Runs::Free)
        freeRuns();
    m_memberExpanded = -1;
    m_head = 0;
    m_queued = 0;
    m_lastEntry = -1;
}

void RouteQueue::failFull()
{
    m_overflowed = true;
    throw Failure(QStringLiteral("Search queue is full (%1 states)").arg(m_capacity));
}

void RouteQueue::requeueHeadRun(quint32 number, qint32 level)
{
    requeueRun(number, level + 1);
    m_head = (m_head + 1) & m_slotMask;
    --m_lastEntry;
}

void RouteQueue::putMemberAtHead(quint32 number, size_t k, qint32 level,
                                 const std::function<qint64(qint32 col, qint32 row)>& cellNumber)
{
    Q_ASSERT(state(0).isRun() && state(0).runNumber() == number && m_memberExpanded < 0);
    const RunMember member = m_runs[number].members[k];
    m_head = (m_head - 1) & m_slotMask;
    ++m_lastEntry;
    const FamilyRef family = m_families.loose(member.route, cellNumber);
    state(0) = TSearchState{member.X, member.Y, member.VX, member.VY, level, family};
    m_memberExpanded = qint64(k);
}

void RouteQueue::queueRepeat(const TSearchState& head)
{
    if (qint64(m_queued) + 1 > m_capacity)
        failFull();
    // The child of a member expanded at the head is that member, one level on, where it stands in its run.
    if (m_memberExpanded >= 0) {
        Run& run = m_runs[state(1).runNumber()];
        Q_ASSERT(run.members[size_t(m_memberExpanded)].route == m_families.route(head.Family));
        if (!m_painter.isPurple(head.X, head.Y))
            run.purpleAt = 0;
        ++m_queued;
        return;
    }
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
    // The child stands on the head's cell, purple since the head's painting unless the events processed at
    // the head painted over it.
    if (!m_painter.isPurple(head.X, head.Y))
        run.purpleAt = 0;
    if (m_trace) {
        char line[TraceBuffer::MaxLine + 3];
        char* const end = TraceBuffer::WriteLine(line, head.X, head.Y, head.VX, head.VY);
        run.trace.append(line, end);
    }
    // A member on a goal paints its route over its cell at every expansion.
    if (m_painter.draws() && m_grid.kind(head.X, head.Y) == CellGrid::Goal) {
        run.onGoal = true;
        run.purpleAt = 0;
    }
    ++m_queued;
}

void RouteQueue::requeueRun(quint32 number, qint32 level)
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
    freeRun(intoFirst ? number : tailNumber);
}

quint32 RouteQueue::newRun()
{
    if (m_freeRuns.empty()) {
        m_runs.emplace_back();
        return quint32(m_runs.size() - 1);
    }
    const quint32 number = m_freeRuns.back();
    m_freeRuns.pop_back();
    return number;
}

void RouteQueue::freeRun(quint32 number)
{
    Run& run = m_runs[number];
    run.members.clear();
    run.trace.clear();
    run.purpleAt = 0;
    run.onGoal = false;
    m_freeRuns.push_back(number);
}

void RouteQueue::freeRuns()
{
    m_freeRuns.clear();
    for (size_t number = m_runs.size(); number-- > 0;)
        freeRun(quint32(number));
}

void RouteQueue::dissolveRuns()
{
    struct Dissolved {
        TSearchState state;
        RouteRef route;
        bool ownFamily; // an ordinary state, whose family was state.Family
    };
    std::vector<Dissolved> queue;
    queue.reserve(size_t(m_queued));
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
    // A member expanded at the head stands in its run too, behind the members done, whose children are
    // queued behind the rest.
    const qint64 done = m_memberExpanded;
    const size_t all = std::numeric_limits<size_t>::max();
    add(state(0), state(0).PathLast, 0, all);
    if (done >= 0)
        add(state(1), state(1).PathLast, size_t(done) + 1, all);
    for (qint32 slot = done >= 0 ? 2 : 1; slot <= m_lastEntry; ++slot)
        add(state(slot), state(slot).PathLast, 0, all);
    if (done >= 0)
        add(state(1), state(1).PathLast + 1, 0, size_t(done));
    m_memberExpanded = -1;
    Q_ASSERT(queue.size() == size_t(m_queued));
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
    ++m_dissolutions;
}

template <typename Visit> void RouteQueue::forEachQueued(quint32 head, qint32 entries, Visit visit) const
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
        const TSearchState& entry = m_ring[(head + quint32(slot)) & m_slotMask];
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

RouteQueue::QueuedEntries RouteQueue::queuedEntries() const
{
    if (m_queued == 0)
        return {m_head, 0};
    // A run's member expanded by itself stands at the head before its run, which still holds it: the run
    // alone counts it.
    if (m_memberExpanded >= 0)
        return {(m_head + 1) & m_slotMask, m_lastEntry};
    return {m_head, m_lastEntry + 1};
}

void RouteQueue::keepLastQueue()
{
    const QueuedEntries entries = queuedEntries();
    m_lastHead = entries.head;
    m_lastEntries = entries.count;
    m_lastQueueStates = m_queued;
}

void RouteQueue::countQueued(QueuedCells& cells) const
{
    const QueuedEntries entries = queuedEntries();
    forEachQueued(entries.head, entries.count,
                  [&](qint32 col, qint32 row, qint64 states) { cells.add(col, row, states); });
}

void RouteQueue::countKept(QueuedCells& cells) const
{
    forEachQueued(m_lastHead, m_lastEntries,
                  [&](qint32 col, qint32 row, qint64 states) { cells.add(col, row, states); });
}

} // namespace trasa
