#pragma once

#include "MapData.h"
#include "RouteSearch.h"
#include "StateSearch.h"

#include <QtGlobal>

#include <vector>

namespace trasa {

// What the window's watch reads of the search that "Zpracovat" runs: the route search, or the search that
// takes each state once where that is chosen for it.
class WatchedSearch {
public:
    WatchedSearch(RouteSearch& routes, StateSearch& states) : m_routes(routes), m_states(states) {}

    // The search that runs from now on, until the next choice.
    void choose(bool eachState) { m_eachState = eachState; }
    bool eachState() const { return m_eachState; }

    bool isRunning() const { return m_eachState ? m_states.isRunning() : m_routes.isRunning(); }
    qint64 expansions() const { return m_eachState ? m_states.expansions() : m_routes.expansions(); }
    qint64 queuedStates() const { return m_eachState ? m_states.queuedStates() : m_routes.queuedStates(); }
    qint32 longestRoute() const
    {
        return m_eachState ? m_states.outcome().longestRoute : m_routes.longestRoute();
    }
    qint32 routeMoves() const { return m_eachState ? m_states.outcome().routeMoves : m_routes.routeMoves(); }
    // The queued states by their cells, and their number, as the search chosen last ended.
    void countQueued(QueuedCells& cells) const
    {
        if (m_eachState)
            m_states.countQueued(cells);
        else
            m_routes.countQueued(cells);
    }
    qint64 queuedAtEnd() const { return m_eachState ? m_states.queuedAtEnd() : m_routes.queuedAtEnd(); }
    // The head's level and how many states of it were expanded before it.
    qint32 headLevel() const { return m_eachState ? m_states.headLevel() : m_routes.headLevel(); }
    qint64 expandedOfLevelBefore() const
    {
        return m_eachState ? m_states.expandedOfLevelBefore() : m_routes.expandedOfLevelBefore();
    }
    // The states that the state search has reached; 0 for the route search.
    qint64 statesReached() const { return m_eachState ? m_states.statesReached() : 0; }

    // The head being expanded, while a search runs, and its route.
    StateSearch::Head head() const
    {
        if (m_eachState)
            return m_states.head();
        const TSearchState& head = m_routes.headState();
        return {head.X, head.Y, head.VX, head.VY};
    }
    std::vector<Cell> headRoute() { return m_eachState ? m_states.headRoute() : m_routes.headRoute(); }
    MoveRules::Offset headWorkingVelocity() const
    {
        return m_eachState ? m_states.headWorkingVelocity() : m_routes.headWorkingVelocity();
    }
    std::optional<MoveRules::Acceleration> winningAcceleration() const
    {
        return m_eachState ? m_states.winningAcceleration() : m_routes.winningAcceleration();
    }

private:
    RouteSearch& m_routes;
    StateSearch& m_states;
    bool m_eachState = false;
};

} // namespace trasa
