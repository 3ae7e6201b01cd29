#pragma once

#include "Colours.h"
#include "Failure.h"
#include "MapData.h"
#include "MoveRules.h"
#include "PaintCell.h"
#include "RouteFound.h"
#include "RouteSearch.h"
#include "SearchEvents.h"
#include "SearchOptions.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>

#include <limits>
#include <memory>

namespace trasa::bench {

// The route search on the naive storage: each state holds its whole route in two fixed arrays, every child
// copies them whole, and removing the head moves every queued state down one slot. It behaves exactly as
// RouteSearch does and is kept only to measure RouteSearch against it and to check RouteSearch by it. It
// states the move rules in its own loop, apart from MoveRules.h, so that a slip in either is caught by the
// other, and takes from there only the look-ahead's length, as it takes the limits from RouteSearch.
template <qint32 QueueCapacity = RouteSearch::QueueCapacity,
          qint32 RouteCapacity = RouteSearch::RouteCapacity>
class WholeCopySearch {
public:
    // Only entries 0 to PathLast of the route are valid, and -1 means none. X and Y join the route
    // when the state is expanded, not when it is queued.
    struct TSearchState {
        qint32 X;
        qint32 Y;
        qint32 VX;
        qint32 VY;
        qint32 PathX[RouteCapacity];
        qint32 PathY[RouteCapacity];
        qint32 PathLast;
    };

    WholeCopySearch() = default;
    // A search whose limits are lower than its storage's, so that they can be swept without a storage for
    // each.
    explicit WholeCopySearch(SearchLimits limits) : m_limits(limits)
    {
        Q_ASSERT(limits.queueCapacity <= QueueCapacity && limits.routeCapacity <= RouteCapacity);
    }

    // Traces, paints and processes events at every expansion, where it is given a trace buffer, a canvas
    // and events; it never asks whether events are due.
    SearchOutcome RunSearch(const MapData& map, Cell start, const SearchOptions& options)
    {
        m_map = &map;
        m_options = options;
        // The first search allocates the slots, left uninitialised; later searches reuse them.
        if (!States)
            States.reset(new TSearchState[QueueCapacity]);
        m_expansions = 0;
        m_solved = false;
        m_stopped = false;
        States[0].X = start.col;
        States[0].Y = start.row;
        States[0].VX = 0;
        States[0].VY = 0;
        States[0].PathLast = -1;
        LastState = 0;
        while (LastState >= 0) {
            ExpandState(0);
            if (m_stopped)
                return outcome(SearchEnd::Stopped);
            if (m_solved)
                return outcome(SearchEnd::Solved);
            for (qint32 i = 1; i <= LastState; ++i)
                States[i - 1] = States[i];
            --LastState;
        }
        return outcome(SearchEnd::QueueEmpty);
    }

    qint64 expansions() const { return m_expansions; }
    // For the host during its calls: the head's level (the positions its route holds before its
    // expansion), and visit(col, row) for each queued state, the head first.
    qint32 headLevel() const { return States[0].PathLast + 1; }
    template <typename Visit> void forEachQueued(Visit visit) const
    {
        for (qint32 i = 0; i <= LastState; ++i)
            visit(States[i].X, States[i].Y);
    }

private:
    SearchOutcome outcome(SearchEnd end) const
    {
        SearchOutcome outcome;
        outcome.end = end;
        outcome.expansions = m_expansions;
        return outcome;
    }

    // Takes 64-bit coordinates because position plus velocity can leave the 32-bit range; the
    // range test must come before the narrowing casts.
    static bool OnMap(const MapData& map, qint64 col, qint64 row)
    {
        constexpr qint64 low = std::numeric_limits<qint32>::min();
        constexpr qint64 high = std::numeric_limits<qint32>::max();
        return col >= low && col <= high && row >= low && row <= high && map.onMap(qint32(col), qint32(row));
    }

    void ExpandState(qint32 slot)
    {
        TSearchState& head = States[slot];
        ++m_expansions;
        if (m_options.trace)
            m_options.trace->add(head.X, head.Y, head.VX, head.VY);
        PaintCell(m_options.canvas, clPurple, head.X, head.Y, m_map->MapWidth);
        if (m_options.events && !m_options.events->processEvents()) {
            m_stopped = true;
            return;
        }
        if (head.PathLast + 1 >= m_limits.routeCapacity)
            throw Failure(QStringLiteral("Route is too long (%1 positions)").arg(m_limits.routeCapacity));
        ++head.PathLast;
        head.PathX[head.PathLast] = head.X;
        head.PathY[head.PathLast] = head.Y;

        qint64 vx = head.VX;
        qint64 vy = head.VY;
        qint32 acceptedX[8];
        qint32 acceptedY[8];
        qint32 count = 0;
        for (qint32 ax = -1; ax <= 1; ++ax) {
            for (qint32 ay = -1; ay <= 1; ++ay) {
                if (ax == 0 && ay == 0)
                    continue;
                constexpr qint64 further = MoveRules::LookAheadSteps - 1;
                if (!ProbeCell(head.X + vx, head.Y + vy, further * vx, further * vy, slot))
                    vx = vy = 0;
                if (TryMove(head.X + vx, head.Y + vy, vx + ax, vy + ay, slot)) {
                    acceptedX[count] = ax;
                    acceptedY[count] = ay;
                    ++count;
                }
                if (m_solved)
                    return;
            }
        }
        if (qint64(LastState) + 1 + count > m_limits.queueCapacity)
            throw Failure(QStringLiteral("Search queue is full (%1 states)").arg(m_limits.queueCapacity));
        for (qint32 i = 0; i < count; ++i) {
            ++LastState;
            TSearchState& child = States[LastState];
            child = head;
            child.X = qint32(head.X + vx);
            child.Y = qint32(head.Y + vy);
            child.VX = qint32(vx + acceptedX[i]);
            child.VY = qint32(vy + acceptedY[i]);
        }
    }

    bool ProbeCell(qint64 column, qint64 row, qint64 columnOffset, qint64 rowOffset, qint32 slot)
    {
        const qint64 col = column + columnOffset;
        const qint64 r = row + rowOffset;
        if (!OnMap(*m_map, col, r))
            return false;
        const char c = m_map->at(qint32(col), qint32(r));
        if (c == 'C') {
            const TSearchState& s = States[slot];
            for (qint32 j = 0; j <= s.PathLast; ++j)
                PaintCell(m_options.canvas, RouteColour(j), s.PathX[j], s.PathY[j], m_map->MapWidth);
        }
        return c != 'X';
    }

    bool TryMove(qint64 column, qint64 row, qint64 columnVelocity, qint64 rowVelocity, qint32 slot)
    {
        const qint64 col = column + columnVelocity;
        const qint64 r = row + rowVelocity;
        if (!OnMap(*m_map, col, r))
            return false;
        const char c = m_map->at(qint32(col), qint32(r));
        // A goal ends the search through m_solved, not through the return value, so the caller
        // must check that flag after each call. It is tested before the route scan.
        if (c == 'C') {
            SaveSolution(slot, columnVelocity, rowVelocity);
            return false;
        }
        const TSearchState& s = States[slot];
        // Refuses a cell that the route already holds, whatever the velocity, including the head's
        // present one.
        for (qint32 j = 0; j <= s.PathLast; ++j) {
            if (s.PathX[j] == col && s.PathY[j] == r)
                return false;
        }
        return c != 'X';
    }

    void SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity)
    {
        const TSearchState& s = States[slot];
        QByteArrayList lines;
        for (qint32 j = 1; j <= s.PathLast; ++j) {
            lines.append(QByteArray::number(qint64(s.PathX[j]) - s.PathX[j - 1]) + ',' +
                         QByteArray::number(qint64(s.PathY[j]) - s.PathY[j - 1]));
            PaintCell(m_options.canvas, RouteColour(j), s.PathX[j], s.PathY[j], m_map->MapWidth);
        }
        lines.append(QByteArray::number(columnVelocity) + ',' + QByteArray::number(rowVelocity));
        if (m_options.routeFound) {
            WriteLines(m_options.routeFound->solutionFileName(), lines);
            m_options.routeFound->solutionWritten();
        }
        LastState = -1;
        m_solved = true;
    }

    SearchLimits m_limits{QueueCapacity, RouteCapacity};
    std::unique_ptr<TSearchState[]> States;
    qint32 LastState = -1;
    const MapData* m_map = nullptr;
    SearchOptions m_options;
    qint64 m_expansions = 0;
    bool m_solved = false;
    bool m_stopped = false;
};

} // namespace trasa::bench
