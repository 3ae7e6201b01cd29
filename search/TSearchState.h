#pragma once

#include "RouteStore.h"

#include <QtGlobal>

namespace trasa {

// One state of the search: the point's position, the velocity of its next move, and its route: the
// positions recorded by its ancestors' expansions and, once it is expanded, its own (PathLast + 1 of them,
// held by the route store).
struct TSearchState {
    qint32 X = 0;
    qint32 Y = 0;
    qint32 VX = 0;
    qint32 VY = 0;
    qint32 PathLast = -1;     // index of the last recorded position; -1 when none is recorded
    RouteRef Route = NoRoute; // the run of the last recorded position
};

} // namespace trasa
