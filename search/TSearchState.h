#pragma once

#include "RouteFamilies.h"

#include <QtGlobal>

namespace trasa {

// One state of the search: the point's position, the velocity of its next move, and its route: the
// positions recorded by its ancestors' expansions and then its own, PathLast + 1 of them, held by its family
// (RouteFamilies). A state's own position is the same for all children of one expansion, so it is stored
// with their route when they are queued, although it counts as recorded only when the state is expanded.
struct TSearchState {
    qint32 X = 0;
    qint32 Y = 0;
    qint32 VX = 0;
    qint32 VY = 0;
    qint32 PathLast = 0;  // the route index of the state's own position
    FamilyRef Family = 0; // the children of one expansion, among them this state

    // A queued entry is one state, or a run of states of one level (RouteSearch): then Family is RunEntry
    // with the run's number, PathLast is the level's, and the other fields are those of the run's first
    // state when it was made.
    static constexpr FamilyRef RunEntry = 0x80000000u;
    bool isRun() const { return (Family & RunEntry) != 0; }
    quint32 runNumber() const { return Family & ~RunEntry; }
};

} // namespace trasa
