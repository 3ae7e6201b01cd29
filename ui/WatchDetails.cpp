#include "WatchDetails.h"

#include <utility>

namespace trasa {

WatchDetails::WatchDetails(TImage* image, QFont font) : m_image(image), m_overlay(std::move(font)) {}

void WatchDetails::setShown(bool shown)
{
    if (shown != this->shown())
        m_image->setOverlay(shown ? &m_overlay : nullptr);
}

void WatchDetails::update(const MapData& map, const WatchedSearch& search, const SearchPace& pace)
{
    if (!shown())
        return;
    SearchDetails& details = m_overlay.details;
    details.cellsPerSide = map.MapWidth;
    details.eachState = search.eachState();
    details.expansions = search.expansions();
    details.queued = qint32(search.queuedStates());
    details.statesReached = search.statesReached();
    details.longestRoute = search.longestRoute();
    details.perSecond = pace.perSecond();
    details.paused = pace.paused();
    if (search.isRunning() && pace.eachExpansion() && search.expansions() > 0) {
        const StateSearch::Head head = search.head();
        details.head = HeadDetails(head.x, head.y, head.vx, head.vy, search.headWorkingVelocity());
    } else {
        details.head.reset();
    }
    m_image->overlayChanged();
}

void WatchDetails::forgetSearch()
{
    m_overlay.details.path.clear();
    m_overlay.details.ending = SearchEnding::None;
}

void WatchDetails::routeFound(WatchedSearch& search, const QString& fileName)
{
    SearchDetails& details = m_overlay.details;
    const StateSearch::Head head = search.head();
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
            details.ending = SearchEnding::NotCreated;
            return;
        }
        break;
    }
    details.ending = SearchEnding::Failed;
    details.failureText = outcome.failure;
}

} // namespace trasa
