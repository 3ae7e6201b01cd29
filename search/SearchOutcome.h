#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace trasa {

// How a search ended.
enum class SearchEnd {
    Solved,       // a move reached a goal; the route was written where a driver asked for it
    QueueEmpty,   // no move reached a goal
    Stopped,      // the events asked the search to stop (the window is closing)
    LimitReached, // a limit of the search ended it with its failure
    Failed,       // another failure ended it: the solution file, the painting, running out of memory
};
// The limit at which a search ended with its failure.
enum class SearchLimit { QueueFull, RouteTooLong, TooManyStates };

// What a search did, as a value: how it ended and its counts. A search returns it where it ends by itself;
// where a failure ends it, the driver that catches the failure (in one place, running out of memory
// included) asks the search for the outcome so far (outcome()) and adds the failure's text, and maps it as
// it maps every other end.
struct SearchOutcome {
    SearchEnd end = SearchEnd::QueueEmpty;
    qint64 expansions = 0;            // the states expanded, the one at which the search ended included
    qint32 longestRoute = 0;          // the most positions that any route held
    qint32 routeMoves = 0;            // the lines of the solution found; 0 where none was found
    std::optional<SearchLimit> limit; // with LimitReached: which one
    QString failure;                  // with LimitReached and Failed: the failure's text
};

} // namespace trasa
