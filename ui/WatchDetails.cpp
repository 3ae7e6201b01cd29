/*
 * Gathers what the window's searches report into one SearchDetails record, which the overlay draws
 * over the image. The counts, pace and head are copied afresh at each update, while the path, file
 * name and ending are set by the calls that mark a search's course and stay until replaced. A new
 * search therefore has to pass through forgetSearch first, or the route and ending of the one
 * before would remain on view.
 */
#include "WatchDetails.h"

#include <utility>

namespace trasa {

WatchDetails::WatchDetails(TImage* image, QFont font) : m_image(image), m_overlay(std::move(font))
{
    // Reads the queue from the search itself at the time of the call, and leaves the cells
    // untouched before the first update or after a map is loaded. It holds this object's address,
    // so the object must not be moved.
    m_overlay.readQueue = [this](QueuedCells& cells) {
        if (m_searchShown && m_search)
            m_search->countQueued(cells);
    };
}

void WatchDetails::setShown(bool shown)
{
    if (shown != this->shown())
        m_image->setOverlay(shown ? &m_overlay : nullptr);
}

void WatchDetails::update(const MapData& map, const WatchedSearch& search, const SearchPace& pace)
{
    // While hidden nothing is copied, so details just switched on are old until the next update.
    if (!shown())
        return;
    m_search = &search;
    SearchDetails& details = m_overlay.details;
    TakeMap(details, map);
    details.eachState = search.eachState();
    // The counts of the search last run, as it ended while it is not running, until a map is loaded.
    const bool running = search.isRunning();
    details.expansions = m_searchShown ? search.expansions() : 0;
    details.queued = !m_searchShown ? 0 : qint32(running ? search.queuedStates() : search.queuedAtEnd());
    details.statesReached = m_searchShown ? search.statesReached() : 0;
    details.longestRoute = m_searchShown ? search.longestRoute() : 0;
    details.perSecond = pace.perSecond();
    details.paused = pace.paused();
    // The head is taken only while the search asks at every expansion and has made at least one;
    // otherwise it is reset, so that no earlier head stays drawn.
    if (running && pace.eachExpansion() && search.expansions() > 0) {
        const StateSearch::Head head = search.head();
        details.head = HeadDetails(head.x, head.y, head.vx, head.vy, search.headWorkingVelocity());
        details.level = search.headLevel();
        details.levelExpandedBefore = search.expandedOfLevelBefore();
    } else {
        details.head.reset();
    }
    m_image->overlayChanged();
}

void WatchDetails::forgetSearch()
{
    m_searchShown = true;
    m_overlay.details.path.clear();
    m_overlay.details.ending = SearchEnding::None;
}

void WatchDetails::mapLoaded()
{
    forgetSearch();
    // Must follow forgetSearch, which sets the flag to true.
    m_searchShown = false;
}

void WatchDetails::routeFound(WatchedSearch& search, const QString& fileName)
{
    SearchDetails& details = m_overlay.details;
    const StateSearch::Head head = search.head();
    // Without a winning acceleration the path stays as it was, but the file name is still taken.
    if (const std::optional<MoveRules::Acceleration> winning = search.winningAcceleration())
        details.path = FoundPath(search.headRoute(), head.x, head.y, search.headWorkingVelocity(), *winning);
    details.fileName = fileName;
}

void WatchDetails::written(qint32 lines)
{
    m_overlay.details.ending = SearchEnding::Written;
    m_overlay.details.linesWritten = lines;
}

void WatchDetails::ended(const SearchOutcome& outcome)
{
    SearchDetails& details = m_overlay.details;
    switch (outcome.end) {
    case SearchEnd::Solved:
        details.ending = SearchEnding::Written;
        details.linesWritten = outcome.routeMoves;
        return;
    case SearchEnd::QueueEmpty:
        details.ending = SearchEnding::QueueEmpty;
        return;
    case SearchEnd::Stopped:
        details.ending = SearchEnding::Stopped;
        return;
    case SearchEnd::LimitReached:
        if (outcome.limit == SearchLimit::QueueFull) {
            details.ending = SearchEnding::QueueFull;
            return;
        }
        if (outcome.limit == SearchLimit::RouteTooLong) {
            details.ending = SearchEnding::RouteTooLong;
            return;
        }
        if (outcome.limit == SearchLimit::TooManyStates) {
            details.ending = SearchEnding::TooManyStates;
            return;
        }
        break;
    case SearchEnd::Failed:
        // A route found whose solution could not be written.
        if (outcome.routeMoves > 0) {
            // With routeMoves 12 the ending is NotCreated and failureText keeps its old value;
            // with 0 the case falls to the general failure below.
            details.ending = SearchEnding::NotCreated;
            return;
        }
        break;
    }
    // Reached only through a break: a limit other than the three above, or a failure without a
    // route.
    details.ending = SearchEnding::Failed;
    details.failureText = outcome.failure;
}

} // namespace trasa
