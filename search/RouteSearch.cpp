#include "RouteSearch.h"

#include "Colours.h"
#include "Failure.h"
#include "PaintCell.h"
#include "TextFile.h"

#include <QByteArrayList>

#include <algorithm>
#include <limits>
#include <optional>

namespace trasa {

namespace {

// Coordinates are tested in 64 bits, so that p + 3v can never overflow; a cell is on the map when the grid
// stores it.
bool OnMap(const MapData& map, qint64 col, qint64 row)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    return col >= low && col <= high && row >= low && row <= high && map.onMap(qint32(col), qint32(row));
}

// The largest mark grid that a search allocates; on larger maps each route test walks the route's runs.
constexpr qint64 MaxMarkCells = qint64(1) << 26;

} // namespace

// Marks the search as running for as long as RunSearch is on the stack, and empties the queue when it
// leaves, whichever way that is.
class RouteSearch::Running {
public:
    Running(RouteSearch& search, const MapData& map, SearchHost& host) : m_search(search)
    {
        m_search.m_running = true;
        m_search.m_map = &map;
        m_search.m_host = &host;
    }
    ~Running()
    {
        m_search.unmarkRoute();
        m_search.emptyQueue();
        m_search.m_map = nullptr;
        m_search.m_host = nullptr;
        m_search.m_running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    RouteSearch& m_search;
};

std::optional<char> RouteSearch::cellAt(qint64 col, qint64 row) const
{
    if (!OnMap(*m_map, col, row))
        return std::nullopt;
    return m_map->at(qint32(col), qint32(row));
}

template <typename Visit> void RouteSearch::forEachPosition(const TSearchState& s, Visit visit)
{
    m_runs.clear();
    for (RouteRef ref = s.Route; ref != NoRoute; ref = m_routes[ref].parent)
        m_runs.push_back(ref);
    std::reverse(m_runs.begin(), m_runs.end());
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const RouteNode& run = m_routes[m_runs[i]];
        const qint32 end = i + 1 < m_runs.size() ? m_routes[m_runs[i + 1]].firstIndex : s.PathLast + 1;
        for (qint32 j = run.firstIndex; j < end; ++j)
            visit(j, run.col, run.row);
    }
}

RouteSearch::RouteSearch() : RouteSearch(SearchLimits{QueueCapacity, RouteCapacity}) {}

RouteSearch::RouteSearch(SearchLimits limits) : m_limits(limits)
{
    Q_ASSERT(limits.queueCapacity >= 1 && limits.routeCapacity >= 1);
}

SearchEnd RouteSearch::RunSearch(const MapData& map, Cell start, SearchHost& host)
{
    if (m_running)
        throw Failure(QStringLiteral("A search is already running"));
    const Running running(*this, map, host);

    // The first search gives the queue its slots; later ones reuse them.
    if (States.empty())
        States.resize(size_t(m_limits.queueCapacity));
    emptyQueue();
    m_expansions = 0;
    m_longestRoute = 0;
    m_solved = false;
    m_stopped = false;
    resizeMarks(0, 0);

    state(0) = TSearchState{start.col, start.row, 0, 0, -1, NoRoute};
    LastState = 0;
    while (LastState >= 0) {
        ExpandState(0);
        if (m_stopped)
            return SearchEnd::Stopped;
        if (m_solved)
            return SearchEnd::Solved;
        removeHead();
    }
    return SearchEnd::QueueEmpty;
}

void RouteSearch::ExpandState(qint32 slot)
{
    TSearchState& head = state(slot);
    ++m_expansions;
    m_host->stateExpanding(head.X, head.Y, head.VX, head.VY);
    PaintCell(m_host->image(), clPurple, head.X, head.Y, m_map->MapWidth);
    if (!m_host->processEvents()) {
        m_stopped = true;
        return;
    }
    recordPosition(head);

    // The look-ahead of the first acceleration settles the working velocity for the whole expansion: once
    // it is (0,0), later probes look at the head's own cell and leave it so.
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    struct Acceleration {
        qint32 ax;
        qint32 ay;
    };
    std::array<Acceleration, 8> accepted;
    qint32 count = 0;
    for (qint32 ax = -1; ax <= 1; ++ax) {
        for (qint32 ay = -1; ay <= 1; ++ay) {
            if (ax == 0 && ay == 0)
                continue;
            if (!ProbeCell(head.X + vx, head.Y + vy, 2 * vx, 2 * vy, slot))
                vx = vy = 0;
            if (TryMove(head.X + vx, head.Y + vy, vx + ax, vy + ay, slot))
                accepted[size_t(count++)] = {ax, ay};
            if (m_solved)
                return;
        }
    }
    unmarkRoute();

    if (qint64(LastState) + 1 + count > m_limits.queueCapacity)
        throw Failure(QStringLiteral("Search queue is full (%1 states)").arg(m_limits.queueCapacity));
    // A child stands where the working velocity carries the head; both stay between cells of the map, so
    // they fit in 32 bits.
    const qint32 x = qint32(head.X + vx);
    const qint32 y = qint32(head.Y + vy);
    const qint32 pathLast = head.PathLast;
    const RouteRef route = head.Route;
    for (qint32 i = 0; i < count; ++i) {
        const Acceleration a = accepted[size_t(i)];
        pushState(TSearchState{x, y, qint32(vx + a.ax), qint32(vy + a.ay), pathLast, route});
    }
}

bool RouteSearch::ProbeCell(qint64 column, qint64 row, qint64 columnOffset, qint64 rowOffset, qint32 slot)
{
    const std::optional<char> c = cellAt(column + columnOffset, row + rowOffset);
    if (!c)
        return false;
    if (*c == 'C')
        paintRoute(state(slot));
    return *c != 'X';
}

bool RouteSearch::TryMove(qint64 column, qint64 row, qint64 columnVelocity, qint64 rowVelocity, qint32 slot)
{
    const qint64 col = column + columnVelocity;
    const qint64 r = row + rowVelocity;
    const std::optional<char> c = cellAt(col, r);
    if (!c)
        return false;
    if (*c == 'C') {
        SaveSolution(slot, columnVelocity, rowVelocity);
        return false;
    }
    if (onRoute(state(slot), qint32(col), qint32(r)))
        return false;
    return *c != 'X';
}

void RouteSearch::SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity)
{
    const TSearchState& s = state(slot);
    QByteArrayList lines;
    lines.reserve(s.PathLast + 1);
    qint64 prevCol = 0;
    qint64 prevRow = 0;
    // One line and one painted cell per step of the route; position 0, the start cell, is not repainted.
    CellCanvas* image = m_host->image();
    forEachPosition(s, [&](qint32 j, qint32 col, qint32 row) {
        if (j > 0) {
            lines.append(QByteArray::number(col - prevCol) + ',' + QByteArray::number(row - prevRow));
            PaintCell(image, RouteColour(j), col, row, m_map->MapWidth);
        }
        prevCol = col;
        prevRow = row;
    });
    lines.append(QByteArray::number(columnVelocity) + ',' + QByteArray::number(rowVelocity));
    WriteLines(m_host->solutionFileName(), lines);
    m_host->showSaved();
    m_solved = true;
}

void RouteSearch::pushState(const TSearchState& child)
{
    ++LastState;
    state(LastState) = child;
    m_routes.acquire(child.Route);
}

void RouteSearch::removeHead()
{
    m_routes.release(state(0).Route);
    m_head = (m_head + 1) % m_limits.queueCapacity;
    --LastState;
}

void RouteSearch::emptyQueue()
{
    // Every route node is held by queued states alone, so they all go at once.
    m_routes.clear();
    m_head = 0;
    LastState = -1;
}

void RouteSearch::recordPosition(TSearchState& head)
{
    const qint32 index = head.PathLast + 1;
    if (index >= m_limits.routeCapacity)
        throw Failure(QStringLiteral("Route is too long (%1 positions)").arg(m_limits.routeCapacity));
    // Standing still only lengthens the last run.
    if (head.Route == NoRoute || m_routes[head.Route].col != head.X || m_routes[head.Route].row != head.Y)
        head.Route = m_routes.extend(head.Route, head.X, head.Y, index);
    head.PathLast = index;
    m_longestRoute = std::max(m_longestRoute, index + 1);
}

void RouteSearch::paintRoute(const TSearchState& s)
{
    CellCanvas* image = m_host->image();
    if (!image) {
        // Nothing is drawn; one call fails as every call would on a map of no width.
        PaintCell(nullptr, RouteColour(0), s.X, s.Y, m_map->MapWidth);
        return;
    }
    forEachPosition(s, [&](qint32 j, qint32 col, qint32 row) {
        PaintCell(image, RouteColour(j), col, row, m_map->MapWidth);
    });
}

bool RouteSearch::onRoute(const TSearchState& s, qint32 col, qint32 row)
{
    if (!m_walkRoutes && (row >= m_markRows || col >= m_markCols))
        resizeMarks(qint64(row) + 1, qint64(col) + 1);
    if (m_walkRoutes) {
        for (RouteRef ref = s.Route; ref != NoRoute; ref = m_routes[ref].parent) {
            if (m_routes[ref].col == col && m_routes[ref].row == row)
                return true;
        }
        return false;
    }
    if (!m_marked) {
        for (RouteRef ref = s.Route; ref != NoRoute; ref = m_routes[ref].parent) {
            const RouteNode& run = m_routes[ref];
            if (run.col < 0 || run.row < 0 || run.col >= m_markCols || run.row >= m_markRows)
                continue;
            const qsizetype index = qsizetype(run.row) * m_markCols + run.col;
            if (!m_marks[size_t(index)]) {
                m_marks[size_t(index)] = 1;
                m_markedCells.push_back(index);
            }
        }
        m_marked = true;
    }
    return m_marks[size_t(qsizetype(row) * m_markCols + col)] != 0;
}

void RouteSearch::unmarkRoute()
{
    for (const qsizetype index : m_markedCells)
        m_marks[size_t(index)] = 0;
    m_markedCells.clear();
    m_marked = false;
}

void RouteSearch::resizeMarks(qint64 minRows, qint64 minCols)
{
    unmarkRoute();
    qint64 rows = std::max<qint64>(minRows, m_map->MapGrid.size());
    qint64 cols = minCols;
    for (const QByteArrayView line : m_map->MapGrid)
        cols = std::max<qint64>(cols, line.size());
    m_walkRoutes = rows * cols > MaxMarkCells;
    if (m_walkRoutes) {
        m_marks.clear();
        m_marks.shrink_to_fit();
        m_markRows = m_markCols = 0;
        return;
    }
    m_markRows = qint32(rows);
    m_markCols = qint32(cols);
    m_marks.assign(size_t(rows * cols), 0);
}

} // namespace trasa
