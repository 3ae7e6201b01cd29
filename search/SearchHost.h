#pragma once

#include <QString>
#include <QtGlobal>

namespace trasa {

class CellCanvas;
class TraceBuffer;

// What a search needs of its surroundings: the window provides one, the headless solver and the tests others.
class SearchHost {
public:
    virtual ~SearchHost() = default;

    // The image area that expanded states and a found route are painted on; null draws nothing, though
    // painting still fails with "Division by zero" on a map whose first line is empty. Asked once when a
    // search starts: the image area stays the same until that search ends. While the search runs, the host
    // paints on it only inside processEvents(), so a head on a cell that the search painted purple, with
    // nothing else painted and nothing processed since, is not painted again: its pixels are purple already.
    virtual CellCanvas* image() = 0;
    // Whether pending events are to be processed now, and after how many more expansions (at least 1) the
    // search is to ask again.
    struct EventsDue {
        bool now;
        qint32 askAgainIn;
    };
    // Asked after the head has been painted: at the first expansion of a search (first true), and then each
    // time that as many expansions have passed as the last answer said. When the answer is now,
    // processEvents() follows at once. The host decides when its events are due, the search only asks: the
    // default has them processed after every expansion; the window processes them at the first expansion
    // (so whatever waits when the search starts is handled before the second) and then once a millisecond
    // has passed since the end of the last processing, reading its clock only at these asks (EventPacer).
    // The events are the same either way and are handled in the same order, only gathered: what a search
    // paints between two processings is on the surface when the second one shows it.
    virtual EventsDue eventsDue(bool first)
    {
        Q_UNUSED(first);
        return {true, 1};
    }
    // Processes pending events. Returns false when the search is to stop at once (the window is closing):
    // nothing more is expanded or written.
    virtual bool processEvents() = 0;
    // Whether eventsDue() and processEvents() are to be called at all; asked once when a search starts. A
    // host that answers false never stops a search early and changes no map while a search runs.
    virtual bool processesEvents() { return true; }
    // The name of the solution file as it is at the moment of writing.
    virtual QString solutionFileName() = 0;
    // Whether a route found is written to the solution file at all; asked when one is found.
    virtual bool writesSolution() { return true; }
    // Tells the user "Ulozeno"; returns when the message has been closed.
    virtual void showSaved() = 0;
    // Whether the host is to be told of each expanded state (stateExpanding); asked once when a search
    // starts.
    virtual bool tracesStates() { return true; }
    // Where the search is to write the trace lines of expanded states itself, in place of calling
    // stateExpanding(); null for none. Asked once when a search starts, before tracesStates().
    virtual TraceBuffer* traceBuffer() { return nullptr; }
    // Told of each state as it is taken from the head of the queue, before it is painted.
    virtual void stateExpanding(qint32 x, qint32 y, qint32 vx, qint32 vy)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        Q_UNUSED(vx);
        Q_UNUSED(vy);
    }
};

} // namespace trasa
