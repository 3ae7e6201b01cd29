#pragma once

#include <QObject>
#include <QtGlobal>

#include <array>
#include <functional>

class QEventLoop;

namespace trasa {

// How fast the window's search goes: at full speed, or at a pace of so many expansions a second; paused, with
// steps of one expansion; or stopped. The window's search host asks it at each expansion while a pace or a
// pause holds, and it waits in the event loop until that expansion is due, so the window stays live
// meanwhile.
//
// At a pace of N, expansion k of a search starts k / N seconds of unpaused time after its first one (counted
// from 0), and no earlier. An expansion that comes later than MaxLateness after its time (the window was held
// by a dialog, say) starts the count anew from itself, so that the search does not then run to catch up. A
// change of pace counts from the expansion that started last; a step while paused starts one expansion at
// once, as if at the moment of the pause.
class SearchPace : public QObject {
    Q_OBJECT

public:
    // Nanoseconds from a fixed point; never runs backwards.
    using Clock = std::function<qint64()>;
    // Waits in the event loop, handling events, for at most the nanoseconds given or, given a negative
    // time, until woken; it may return early.
    using Wait = std::function<void(qint64 nanoseconds)>;

    static constexpr qint32 MaxPerSecond = 100'000;
    // The paces that "slower" and "faster" go through; full speed lies above the last.
    static constexpr std::array<qint32, 6> Ladder = {1, 10, 100, 1'000, 10'000, 100'000};
    static constexpr qint64 MaxLateness = 20'000'000;

    // On the system's steady clock, waiting in a nested event loop.
    SearchPace();
    ~SearchPace() override;
    // Another clock and way of waiting (the tests' own).
    void setClock(Clock clock, Wait wait);

    // Expansions a second, or 0 for full speed.
    qint32 perSecond() const { return m_perSecond; }
    // Takes effect from the next expansion. Values above MaxPerSecond are taken as MaxPerSecond, values
    // below 1 as full speed.
    void setPerSecond(qint32 perSecond);
    // One rung of the ladder down or up; from full speed, slower is the fastest pace.
    void slower();
    void faster();

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    // While paused during a search: lets exactly one more expansion start.
    void step();
    // Ends the running search at its next expansion, as a close of the window does.
    void stop();
    bool stopped() const { return m_stopped; }

    // Whether the search is to ask for events at every expansion: at a pace, or paused.
    bool eachExpansion() const { return m_perSecond > 0 || m_paused; }

    // A search starts: nothing of the last one counts.
    void searchStarting();
    // Returns when expansion `expansion` (the search's count, 1 for its first) may start: at once at full
    // speed, else when it is due, unpaused or stepped; at once, too, when stopped or when `ends` says so.
    void awaitTurn(qint64 expansion, const std::function<bool()>& ends);
    // Ends the wait in progress, so that awaitTurn looks again at what holds (a close of the window).
    void wake();

signals:
    // The pace, the pause or the stop has changed.
    void changed();

private:
    // The moment an expansion started, in the clock's time with the pauses since taken out.
    struct Start {
        qint64 time = 0;
        qint64 expansion = 0;
        bool valid = false;
    };
    void started(qint64 expansion, qint64 now, bool onTime);
    // The time at which the expansion is due, counted from m_anchor at the current pace.
    qint64 dueTime(qint64 expansion) const;
    void waitInEventLoop(qint64 nanoseconds);

    Clock m_clock;
    Wait m_wait;
    qint32 m_perSecond = 0;
    bool m_paused = false;
    bool m_stopped = false;
    bool m_stepAllowed = false;
    qint64 m_pausedAt = 0;
    Start m_anchor;    // the expansion from which the pace counts
    Start m_lastStart; // the expansion that started last
    QEventLoop* m_waiting = nullptr;
};

} // namespace trasa
