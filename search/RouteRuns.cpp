#include "RouteSearch.h"

#include "TraceBuffer.h"

#include <algorithm>
#include <limits>

namespace trasa {

// The runs of states that repeat for ever: their expansion, in bulk or member by member, and their keeping
// in the queue.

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
    const bool limit = level >= m_limits.routeCapacity || qint64(m_queued) + 1 > m_limits.queueCapacity;
    if (limit || (Hosted && ((m_painter.draws() && run.onGoal) || (m_events && m_untilEventsDue <= count))))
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
    // Whether anything is done for each member: its route painted.
    const bool eachMember = m_painter.draws() && m_runs[number].onGoal;
    const size_t count = m_runs[number].members.size();
    for (size_t k = 0; k < count;) {
        Run& run = m_runs[number];
        // The members up to the next at which events are asked, or to the end, at once.
        if (!eachMember && !(limit && k == 0)) {
            size_t part = count - k;
            if (m_events)
                part = std::min(part, size_t(m_untilEventsDue - 1));
            if (part > 0) {
                // The route limit, after the first member's painting and events, as for an ordinary state.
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
        const quint64 dissolutions = m_dissolutions;
        if (!expandMemberAtHead(number, k, level))
            return false;
        // After a map replaced under the search every run is an ordinary state again, this one's members too.
        if (m_dissolutions != dissolutions)
            return true;
        ++k;
    }
    // Each member's cell was purple when it was expanded, unless something else was painted since.
    m_runs[number].purpleAt = m_painter.epoch() == epoch ? epoch : 0;
    requeueHeadRun(number, level);
    return true;
}

bool RouteSearch::expandMemberAtHead(quint32 number, size_t k, qint32 level)
{
    const RunMember member = m_runs[number].members[k];
    ++m_runMembersApart;
    // The member takes the slot before the run's entry, free as there are always eight behind the tail.
    m_head = (m_head - 1) & m_slotMask;
    ++m_lastEntry;
    const FamilyRef family =
        m_families.loose(member.route, [this](qint32 col, qint32 row) { return cellNumber(col, row); });
    state(0) = TSearchState{member.X, member.Y, member.VX, member.VY, level, family};
    m_memberExpanded = qint64(k);
    const Expanded expanded = ExpandStateApart(0);
    m_memberExpanded = -1;
    if (expanded == Expanded::ByRules && m_end)
        return false;
    removeHead();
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

void RouteSearch::freeRun(quint32 number)
{
    Run& run = m_runs[number];
    run.members.clear();
    run.trace.clear();
    run.purpleAt = 0;
    run.onGoal = false;
    m_freeRuns.push_back(number);
}

void RouteSearch::freeRuns()
{
    m_freeRuns.clear();
    for (size_t number = m_runs.size(); number-- > 0;)
        freeRun(quint32(number));
}

void RouteSearch::queueRepeat(const TSearchState& head)
{
    if (qint64(m_queued) + 1 > m_limits.queueCapacity)
        failQueueFull();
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
    ++m_queued;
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
    freeRun(intoFirst ? number : tailNumber);
}

void RouteSearch::dissolveRuns()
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

template bool RouteSearch::expandRun<true>();
template bool RouteSearch::expandRun<false>();

} // namespace trasa
