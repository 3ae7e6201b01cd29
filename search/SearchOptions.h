#pragma once

namespace trasa {

class CellCanvas;
class RouteFound;
class SearchEvents;
class TraceBuffer;

// What a search is given besides the map and the start: each may be null. The canvas is painted on (with
// none nothing is drawn, though painting still fails with "Division by zero" on a map of no width); the trace
// buffer receives a line "X,Y,VX,VY" for each expanded state; the events are asked after each painting; the
// route found writes and shows a solution.
struct SearchOptions {
    CellCanvas* canvas = nullptr;
    TraceBuffer* trace = nullptr;
    SearchEvents* events = nullptr;
    RouteFound* routeFound = nullptr;
};

} // namespace trasa
