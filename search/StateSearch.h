#pragma once

#include "MapData.h"
#include "MoveRules.h"
#include "QueuedCells.h"
#include "SearchOptions.h"
#include "SearchOutcome.h"
#include "SearchPainter.h"
#include "StateStore.h"
#include "VisitedStates.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace trasa {

// The breadth-first search that takes each state (position and velocity) once. Its moves are the route
// search's, with two differences: a child is queued only if no state with its position and velocity was
// queued before in the search (the start state counts as queued), and no move is refused for landing on the
// state's own route, so a route may cross itself. So the route found has the fewest moves of all, and a
// search that runs out of states has shown that no route exists.
//
// The states reached are the start state and every child queued; an expansion whose new children would
// make them more than maxStates() ends the search with "Search is too large (N states)". The queue is flat
// and gives its memory back as it is taken (StateQueue); an expanded state that queues children leaves its
// position in the routes (RouteNodes), through which a state's route is followed back where it is painted
// or written; the states seen are a bit table with a hash set beside it (VisitedStates).
class StateSearch {
public:
    static constexpr qint64 DefaultMaxStates = 50'000'000;
    static constexpr qint64 MostMaxStates = 2'147'483'647;

    explicit StateSearch(qint64 maxStates = DefaultMaxStates);
    StateSearch(const StateSearch&) = delete;
    StateSearch& operator=(const StateSearch&) = delete;

    // From 1 to MostMaxStates.
    void setMaxStates(qint64 maxStates);
    qint64 maxStates() const { return m_maxStates; }

    // Runs a whole search on the map from the start cell. The map is read as it stands at each expansion,
    // also where the events replace it; the states seen stay seen. Failures throw trasa::Failure (the
    // states limit, the solution file that cannot be created, painting on a map of no width, a call while
    // a search is running, which goes on untouched) or std::bad_alloc; outcome() then tells how far the
    // search came.
    SearchOutcome RunSearch(const MapData& map, Cell start, const SearchOptions& options);

    bool isRunning() const { return m_running; }
    // The current or last search's outcome so far: its counts, and after a failure its end, limit and text.
    SearchOutcome outcome() const;
    qint64 expansions() const { return m_expansions; }
    // The states reached: the start state and every child queued.
    qint64 statesReached() const { return m_reached; }
    // The states in the queue at this moment, the head being expanded among them; 0 when no search runs.
    qint64 queuedStates() const { return m_running ? qint64(m_queue.size()) + 1 : 0; }
    // Counts the queued states by their cells: while the search runs, those queued at this moment, the head
    // being expanded among them; once a search with events has ended, those of the queue as it stood when
    // the last expansion ended, until the next search begins. Read when the queue is shown, not kept.
    void countQueued(QueuedCells& cells) const;
    // The states in the queue as the last search with events ended; 0 while one runs.
    qint64 queuedAtEnd() const { return m_lastQueueStates; }

    // While a search runs (for its events): the head being expanded and its route, the start cell first.
    struct Head {
        qint32 x;
        qint32 y;
        qint32 vx;
        qint32 vy;
    };
    Head head() const;
    // The head's level, the positions that its route holds before its expansion (0 for the start), and how
    // many states of that level were expanded before it.
    qint32 headLevel() const;
    qint64 expandedOfLevelBefore() const;
    std::vector<Cell> headRoute() const;
    // The head's working velocity as the rules make it on the map as it stands: its own, or (0,0) where its
    // look-ahead brakes.
    MoveRules::Offset headWorkingVelocity() const;
    // The acceleration whose move reached the goal, once the current or last search has found a route.
    std::optional<MoveRules::Acceleration> winningAcceleration() const { return m_winning; }

private:
    class Running;

    SearchEnd expandQueue(Cell start);
    // Expands the queue's heads until the search comes to its end. `Hosted`: whether each head is traced,
    // painted or followed by events.
    template <bool Hosted> SearchEnd expandHeads();
    // The rules of one expansion; true when a move reached a goal.
    bool expand(const StateQueue::Entry& head);
    // The character of a cell, MoveRules::OffMapCell where it is off the map as it stands.
    Q_ALWAYS_INLINE char cellAt(MoveRules::Offset cell) const
    {
        const bool inside = quint64(cell.x) < m_cols && quint64(cell.y) < m_rows;
        if (m_flat) [[likely]] {
            // Without a branch on the cell: one outside reads the first and counts as off the map.
            const char c = m_flat[inside ? quint64(cell.y) * m_cols + quint64(cell.x) : 0];
            return inside ? c : MoveRules::OffMapCell;
        }
        return inside ? MoveRules::CellAt(*m_map, cell) : MoveRules::OffMapCell;
    }
    // What the eight moves make of the cells around a cell q: bit i where the cell q + the i-th
    // acceleration is free, bit 8 + i where it is a goal. The moves of an expansion land around the cell
    // one working velocity beyond the children's, each at its acceleration.
    Q_ALWAYS_INLINE quint32 landingsAround(MoveRules::Offset q) const
    {
        if (m_flat) [[likely]] {
            const quint64 col = quint64(q.x + 1);
            const quint64 row = quint64(q.y + 1);
            const bool inside = col < m_cols + 2 && row < m_rows + 2;
            const quint16 entry = m_around[inside ? row * (m_cols + 2) + col : 0];
            return inside ? entry : 0;
        }
        quint32 landings = 0;
        for (size_t i = 0; i < MoveRules::Accelerations.size(); ++i)
            landings |=
                LandingBits(cellAt(MoveRules::LandingCell(q, AsStep(MoveRules::Accelerations[i]))), i);
        return landings;
    }
    static MoveRules::Offset AsStep(MoveRules::Acceleration a) { return {a.x, a.y}; }
    static quint32 LandingBits(char c, size_t i)
    {
        const MoveRules::Landing landing = MoveRules::LandingAt(c);
        return quint32(landing == MoveRules::Landing::Free) << i |
               quint32(landing == MoveRules::Landing::Goal) << (8 + i);
    }
    // Reads the map as it stands into the cells.
    void readCells();
    // Asks the events whether they are due and has them processed; false when the search is to stop.
    Q_NEVER_INLINE bool handEvents();
    // The route of the state, from the start cell to its own position.
    void RouteOf(const StateQueue::Entry& state, std::vector<Cell>& route) const;
    void paintRoute(const StateQueue::Entry& head);
    void saveSolution(const StateQueue::Entry& head, qint64 vx, qint64 vy);
    [[noreturn]] void failTooLarge();
    // Calls visit(col, row, n) for the queued states in queue order, the head first, n adjacent ones on one
    // cell at a time.
    template <typename Visit> void forEachQueued(Visit visit) const;
    // Keeps the queue as it stands, by its cells, for countQueued() once the search has ended, as the queue
    // itself gives its memory back.
    void keepLastQueue() noexcept;

    qint64 m_maxStates;
    StateQueue m_queue;
    RouteNodes m_routes;
    VisitedStates m_visited;
    SearchPainter m_painter;

    const MapData* m_map = nullptr;
    SearchOptions m_options;
    MapData::GridHold m_gridHold;
    QByteArray m_cells; // the map's rectangle row by row; empty where the map is read where it stands
    const char* m_flat = nullptr; // its characters, null where it is empty
    // landingsAround() of the rectangle with a border of one cell, row by row, where m_flat is not null.
    std::vector<quint16> m_around;
    quint64 m_cols = 0; // the rectangle that holds every row
    quint64 m_rows = 0;
    qint32 m_untilEventsDue = 1;
    std::vector<Cell> m_route;

    bool m_running = false;
    StateQueue::Entry m_head{}; // the head being expanded
    SearchEnd m_end = SearchEnd::QueueEmpty;
    std::optional<SearchLimit> m_limit;
    QString m_failure;
    qint64 m_expansions = 0;
    quint64 m_levelFirst = 0; // the queue index of the first state of the head's level
    qint64 m_reached = 0;
    qint32 m_longestRoute = 0;
    qint32 m_routeMoves = 0;
    std::optional<MoveRules::Acceleration> m_winning;
    // The queue as the last search ended: stretches of adjacent states on one cell, and their number.
    struct QueuedStretch {
        qint32 col;
        qint32 row;
        qint64 states;
    };
    std::vector<QueuedStretch> m_lastQueue;
    qint64 m_lastQueueStates = 0;
};

} // namespace trasa
