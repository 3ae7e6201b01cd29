#include "EventPacer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace trasa {

EventPacer::EventPacer(Clock clock) : m_clock(std::move(clock)) {}

EventPacer::Clock EventPacer::SteadyClock()
{
    QElapsedTimer started;
    started.start();
    return [started] { return started.nsecsElapsed(); };
}

SearchEvents::Due EventPacer::check(bool first)
{
    const qint64 now = m_clock();
    if (first) {
        // Nothing is known yet of how long an expansion takes: the next check follows the next expansion.
        m_interval = 1;
    } else {
        // As many expansions as took CheckSpacing at the pace of the last interval, which may be well under a
        // nanosecond an expansion.
        const qint64 elapsed = now - m_lastCheck;
        m_interval =
            elapsed <= 0
                ? MaxCheckInterval
                : qint32(std::clamp<qint64>(CheckSpacing * m_interval / elapsed, 1, MaxCheckInterval));
    }
    m_lastCheck = now;
    return {first || now - m_lastEnd >= EventInterval, m_interval};
}

void EventPacer::processed()
{
    m_lastEnd = m_clock();
    m_lastCheck = m_lastEnd;
}

} // namespace trasa
