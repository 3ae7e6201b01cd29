/*
 * Holds each expansion of a search back until its turn. awaitTurn loops over the current state,
 * waiting through m_wait and starting over after each wait, while the setters change that state
 * from event handlers and call wake() to cut the wait short. Due times count from m_anchor, which
 * stays put while expansions are on time; m_lastStart follows each start recorded. searchStarting
 * must come before a search's first awaitTurn, as it clears both and the last stop.
 */
#include "SearchPace.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace trasa {

SearchPace::SearchPace()
{
    QElapsedTimer started;
    started.start();
    m_clock = [started] { return started.nsecsElapsed(); };
    m_wait = [this](qint64 nanoseconds) { waitInEventLoop(nanoseconds); };
}

SearchPace::~SearchPace() = default;

void SearchPace::setClock(Clock clock, Wait wait)
{
    m_clock = std::move(clock);
    m_wait = std::move(wait);
}

void SearchPace::setPerSecond(qint32 perSecond)
{
    perSecond = perSecond < 1 ? 0 : std::min(perSecond, MaxPerSecond);
    if (perSecond == m_perSecond)
        return;
    m_perSecond = perSecond;
    // The next expansion is due a step of the new pace after the last one started.
    m_anchor = m_lastStart;
    wake();
    emit changed();
}

void SearchPace::slower()
{
    // Full speed is stored as 0 yet ranks above the ladder, so it needs its own case. Otherwise
    // the nearest lower rung is taken: 250 goes to 100, and 1 stays at 1.
    if (m_perSecond == 0) {
        setPerSecond(Ladder.back());
        return;
    }
    const auto below =
        std::find_if(Ladder.rbegin(), Ladder.rend(), [&](qint32 p) { return p < m_perSecond; });
    setPerSecond(below == Ladder.rend() ? Ladder.front() : *below);
}

void SearchPace::faster()
{
    if (m_perSecond == 0)
        return;
    const auto above = std::find_if(Ladder.begin(), Ladder.end(), [&](qint32 p) { return p > m_perSecond; });
    setPerSecond(above == Ladder.end() ? 0 : *above);
}

void SearchPace::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    const qint64 now = m_clock();
    if (paused) {
        m_pausedAt = now;
    } else {
        // The time spent paused does not count.
        m_anchor.time += now - m_pausedAt;
        // A step taken while paused was recorded at m_pausedAt, so this shift moves it to the
        // moment of resuming and the next expansion is due one full interval later.
        m_lastStart.time += now - m_pausedAt;
        m_stepAllowed = false;
    }
    m_paused = paused;
    wake();
    emit changed();
}

void SearchPace::step()
{
    if (!m_paused)
        return;
    m_stepAllowed = true;
    wake();
}

void SearchPace::stop()
{
    m_stopped = true;
    wake();
    emit changed();
}

void SearchPace::searchStarting()
{
    m_stopped = false;
    m_stepAllowed = false;
    m_anchor = {};
    m_lastStart = {};
    if (m_paused)
        m_pausedAt = m_clock();
}

qint64 SearchPace::dueTime(qint64 expansion) const
{
    constexpr qint64 Second = 1'000'000'000;
    const qint64 count = expansion - m_anchor.expansion;
    // Rounded up, so that no expansion starts early: at 3 a second, one expansion after the anchor
    // is due 333,333,334 ns later. The pace must not be 0; awaitTurn handles full speed first.
    return m_anchor.time + (count * Second + m_perSecond - 1) / m_perSecond;
}

void SearchPace::started(qint64 expansion, qint64 now, bool onTime)
{
    m_lastStart = {m_paused ? m_pausedAt : now, expansion, true};
    // Keeping the anchor after a start that is on time stops small delays from adding up.
    if (!onTime || m_paused)
        m_anchor = m_lastStart;
}

void SearchPace::awaitTurn(qint64 expansion, const std::function<bool()>& ends)
{
    // The search went on without asking (at full speed, before the pace or the pause): the pace counts from
    // this expansion.
    if (m_lastStart.valid && expansion != m_lastStart.expansion + 1)
        m_anchor.valid = false;
    for (;;) {
        if (m_stopped || ends())
            return;
        const qint64 now = m_clock();
        if (m_paused) {
            if (m_stepAllowed) {
                m_stepAllowed = false;
                started(expansion, now, false);
                return;
            }
            m_wait(-1);
            continue;
        }
        if (m_perSecond == 0 || !m_anchor.valid) {
            started(expansion, now, false);
            return;
        }
        const qint64 due = dueTime(expansion);
        if (now >= due) {
            started(expansion, now, now - due <= MaxLateness);
            return;
        }
        // The wait may end early, so the loop reads the clock and the state again.
        m_wait(due - now);
    }
}

void SearchPace::wake()
{
    if (m_waiting)
        m_waiting->quit();
}

void SearchPace::waitInEventLoop(qint64 nanoseconds)
{
    QEventLoop loop;
    QTimer timer;
    if (nanoseconds >= 0) {
        // Timers count whole milliseconds: rounded up, the wait ends no earlier than asked.
        const qint64 milliseconds = (nanoseconds + 999'999) / 1'000'000;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(std::min<qint64>(milliseconds, std::numeric_limits<int>::max())));
    }
    // An event handled in loop.exec() may begin another wait; wake() then quits the innermost
    // loop, and the outer one is put back afterwards.
    QEventLoop* outer = std::exchange(m_waiting, &loop);
    loop.exec();
    m_waiting = outer;
}

} // namespace trasa
