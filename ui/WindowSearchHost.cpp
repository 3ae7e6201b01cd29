#include "WindowSearchHost.h"

#include "SavedMessage.h"
#include "TImage.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace trasa {

WindowSearchHost::WindowSearchHost(Window window, const MapData& map, WatchedSearch& search, SearchPace& pace)
    : m_window(std::move(window)), m_map(map), m_search(search), m_pace(pace)
{
}

void WindowSearchHost::searchStarting()
{
    m_closing = false;
    m_firstAsk = false;
    m_pacedAsk = false;
    m_pace.searchStarting();
    m_searchClock.start();
}

SearchEvents::Due WindowSearchHost::eventsDue(bool first)
{
    m_firstAsk = first;
    // At a pace or paused the search asks at every expansion, and each processing waits for its turn.
    m_pacedAsk = m_pace.eachExpansion();
    if (m_pacedAsk)
        return {true, 1};
    return m_eventPacer.check(first);
}

bool WindowSearchHost::processEvents()
{
    const bool first = std::exchange(m_firstAsk, false);
    if (first)
        m_window.searchBegun();
    // At full speed, the first processing and those within a frame's time of the search's start hand over
    // the input but draw no frame. The map just loaded and the commands greyed out are drawn at the first
    // processing after that, or once the search has ended, whichever comes first: a search that ends
    // within a frame's time draws one frame, not two.
    m_holdingFrame = !m_pacedAsk && (first || m_searchClock.elapsed() < TImage::FrameMilliseconds);
    if (m_holdingFrame)
        QCoreApplication::removePostedEvents(m_window.widget, QEvent::UpdateRequest);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    releaseFrame();
    m_window.details->update(m_map, m_search, m_pace);
    if (m_pacedAsk)
        m_pace.awaitTurn(m_search.expansions(), [this] { return m_closing; });
    m_eventPacer.processed();
    return !m_closing && !m_pace.stopped();
}

void WindowSearchHost::releaseFrame()
{
    if (std::exchange(m_holdingFrame, false))
        QCoreApplication::postEvent(m_window.widget, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

QString WindowSearchHost::solutionFileName()
{
    // Asked once a move has reached the goal, as the solution is about to be written.
    const QString fileName = m_window.solutionFileName();
    m_window.details->routeFound(m_search, fileName);
    return fileName;
}

void WindowSearchHost::solutionWritten()
{
    m_window.details->written(m_search.routeMoves());
    m_window.details->update(m_map, m_search, m_pace);
    ShowSaved(m_window.widget);
}

} // namespace trasa
