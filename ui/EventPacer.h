#pragma once

#include "SearchEvents.h"

#include <QtGlobal>

#include <functional>

namespace trasa {

// When the window is handed its pending events during a search: at the first expansion, and then at
// the first check once a millisecond has passed since the end of the last processing. The clock is read only
// at the checks, and the checks are spaced by a number of expansions that keeps about CheckSpacing between
// two of them, measured as the search goes: at engine speed hundreds of expansions pass between two readings
// of the clock, thousands where the search expands states that repeat as runs (a tenth of a nanosecond
// each), and on slow expansions (a large map, a route painted in full) a check follows every one.
class EventPacer {
public:
    // Nanoseconds from a fixed point; never runs backwards.
    using Clock = std::function<qint64()>;

    // The longest time, the end of the last processing to the next, that the window waits for its events.
    static constexpr qint64 EventInterval = 1'000'000;
    // The time that the checks aim to keep between them.
    static constexpr qint64 CheckSpacing = 8'000;
    // The most expansions between two checks. It bounds how long a sudden stretch of slow expansions after
    // fast ones holds the window up (at the tens of nanoseconds that an ordinary state takes in the window,
    // well under a millisecond), while the runs of repeating states, a level of thousands at once, are split
    // for a check only every so many of their states.
    static constexpr qint32 MaxCheckInterval = 16384;

    // The steady clock of the system, unless another is given.
    explicit EventPacer(Clock clock = SteadyClock());

    // The answer to SearchEvents::eventsDue().
    SearchEvents::Due check(bool first);
    // Called when a processing of events has ended: the next is due an interval from now.
    void processed();

    static Clock SteadyClock();

private:
    Clock m_clock;
    qint64 m_lastEnd = 0;   // when the last processing ended
    qint64 m_lastCheck = 0; // when the clock was last read
    qint32 m_interval = 1;  // expansions from the last check to the next
};

} // namespace trasa
