#pragma once

namespace trasa {

class CellCanvas;
class RouteFound;
class SearchEvents;
class TraceBuffer;

// What a search is given besides the map and the start: each may be null. The canvas is painted on (with
// none nothing is drawn, though painting still fails with "Division by zero" on a map of no width); the trace
// buffer receives a line "X,Y,VX,VY" for each expanded state, in order, the only way a search is traced; the
// events are asked after each head's painting (with none the map stays as it is and the search runs to its
// end); the route found names the solution file and is told once the solution is written (with none a route
// found is painted and counted, and nothing is written).
struct SearchOptions {
    CellCanvas* canvas = nullptr;
    TraceBuffer* trace = nullptr;
    SearchEvents* events = nullptr;
    RouteFound* routeFound = nullptr;
};

} // namespace trasa
