#pragma once

#include <QString>

namespace trasa {

// What a driver that writes the solution does with a route found: a search given none only paints and
// counts it.
class RouteFound {
public:
    virtual ~RouteFound() = default;

    // The name of the solution file as it is at the moment of writing.
    virtual QString solutionFileName() = 0;
    // Told once the solution has been written; returns once the user has seen it (the window shows
    // "Ulozeno" here).
    virtual void solutionWritten() = 0;
};

} // namespace trasa
