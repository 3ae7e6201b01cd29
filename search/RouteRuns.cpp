#include "RouteSearch.h"

#include "TraceBuffer.h"

#include <algorithm>

namespace trasa {

// The expansion of the runs of states that repeat for ever: in bulk, or member by member where something is
// to be done for one.

template <bool Hosted> bool RouteSearch::expandRun()
{
    const TSearchState& entry = queue().state(0);
    const quint32 number = entry.runNumber();
    RouteQueue::Run& run = queue().run(number);
    const qint32 level = entry.PathLast;
    const qint64 count = qint64(run.members.size());
    if constexpr (Hosted)
        noteLevel(level);
    // Every member of a run meets the limits as its first one does: all have the route length of their
    // level, and the queue keeps its length from one member to the next.
    const bool limit =
        level >= m_limits.routeCapacity || qint64(queue().queuedStates()) + 1 > queue().capacity();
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
    queue().requeueHeadRun(number, level);
    return true;
}

bool RouteSearch::expandRunInParts(bool limit)
{
    const quint32 number = queue().state(0).runNumber();
    const qint32 level = queue().state(0).PathLast;
    const quint64 epoch = m_painter.epoch();
    // Whether anything is done for each member: its route painted.
    const bool eachMember = m_painter.draws() && queue().run(number).onGoal;
    const size_t count = queue().run(number).members.size();
    for (size_t k = 0; k < count;) {
        RouteQueue::Run& run = queue().run(number);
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
                        const RouteQueue::RunMember& m = run.members[i];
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
        const quint64 dissolutions = queue().dissolutions();
        if (!expandMemberAtHead(number, k, level))
            return false;
        // After a map replaced under the search every run is an ordinary state again, this one's members too.
        if (queue().dissolutions() != dissolutions)
            return true;
        ++k;
    }
    // Each member's cell was purple when it was expanded, unless something else was painted since.
    queue().run(number).purpleAt = m_painter.epoch() == epoch ? epoch : 0;
    queue().requeueHeadRun(number, level);
    return true;
}

bool RouteSearch::expandMemberAtHead(quint32 number, size_t k, qint32 level)
{
    ++m_runMembersApart;
    queue().putMemberAtHead(number, k, level,
                            [this](qint32 col, qint32 row) { return cellNumber(col, row); });
    const Expanded expanded = ExpandStateApart(0);
    queue().memberDone();
    if (expanded != Expanded::AtOnce && m_end)
        return false;
    queue().removeHead();
    return true;
}

void RouteSearch::paintPurple(const RouteQueue::Run& run, size_t from, size_t to)
{
    // The members of one family stand on one cell, one after another.
    for (size_t i = from; i < to; ++i)
        m_painter.paintPurple(run.members[i].X, run.members[i].Y);
}

template bool RouteSearch::expandRun<true>();
template bool RouteSearch::expandRun<false>();

} // namespace trasa
