#pragma once

#include "EventPacer.h"
#include "MapData.h"
#include "RouteFound.h"
#include "SearchEvents.h"
#include "SearchPace.h"
#include "WatchDetails.h"
#include "WatchedSearch.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <functional>

namespace trasa {

// The window's side of its searches: the events handed to the window at the pace of EventPacer, or at the
// watch's pace and its pause; the route found written to the file that the save dialog names, with
// "Ulozeno"; the details kept up to date meanwhile.
class WindowSearchHost final : public SearchEvents, public RouteFound {
public:
    // What the host reaches of the window besides the search: the widget whose repaint a processing may
    // hold, the details, the solution file's name as it stands, and what is to be done once the search has
    // begun (stop and step apply to it from then on).
    struct Window {
        QWidget* widget;
        WatchDetails* details;
        std::function<QString()> solutionFileName;
        std::function<void()> searchBegun;
    };
    WindowSearchHost(Window window, const MapData& map, WatchedSearch& search, SearchPace& pace);

    // Before a search starts.
    void searchStarting();
    // The window is closing: a running search stops at its next processing of events.
    void close() { m_closing = true; }
    // Ends a hold of the window's frame, if one is on, and asks for the repaint that it held back.
    void releaseFrame();

    Due eventsDue(bool first) override;
    bool processEvents() override;
    QString solutionFileName() override;
    void solutionWritten() override;

private:
    Window m_window;
    const MapData& m_map;
    WatchedSearch& m_search;
    SearchPace& m_pace;
    EventPacer m_eventPacer;
    // Set when the window is closed during a search: the search stops at its next event processing.
    bool m_closing = false;
    // Whether the search's last ask was its first, and whether it was answered for the pace (or the
    // pause): then the search asks again at its next expansion, and the processing of events that follows
    // waits for that expansion's turn.
    bool m_firstAsk = false;
    bool m_pacedAsk = false;
    // Since the running search began.
    QElapsedTimer m_searchClock;
    // Set while a processing of events draws no frame: the window's repaint waits until it has ended.
    bool m_holdingFrame = false;
};

} // namespace trasa
