#pragma once

#include "CellGrid.h"
#include "Failure.h"
#include "GatheredCells.h"
#include "MapData.h"
#include "MoveRules.h"
#include "QueuedCells.h"
#include "RouteFamilies.h"
#include "SearchOptions.h"
#include "SearchOutcome.h"
#include "SearchPainter.h"
#include "TSearchState.h"
#include "TwoEndedBuffer.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <vector>

namespace trasa {

using MoveRules::Acceleration;

// The eight accelerations as the bits of a window of cells around a cell: `bits` has them, and
// accelerations[b] is the one of bit b. The windows of the route sets and of the grid's table place them
// differently, but both in the order in which the rules try them.
struct MoveBits {
    quint64 bits = 0;
    std::array<Acceleration, 64> accelerations{};
};

// How many states may be queued at once (the head included while it is expanded), and how many positions a
// route may hold.
struct SearchLimits {
    qint32 queueCapacity;
    qint32 routeCapacity;
    // How many route stretches are stored before those of gone routes are first dropped (RouteStore).
    qsizetype routeRoom = RouteStore::DefaultRoom;
};

// The breadth-first route search over position, velocity and route. It owns the queue (the ring of slots
// m_ring and the count m_queued) and the route storage, which later searches reuse.
//
// The queue is a ring whose head is the logical slot 0, so removing the head moves nothing. The children of
// one expansion stand on the same cell with the same route, so that route, their own position included, is
// stored once for all of them as a family (RouteFamilies); a route is a chain of shared runs, so making a
// child costs the same whatever its route's length. On maps of up to about RouteSetCells cells each family
// carries the set of its route's cells; on larger ones the cells of the head's route are marked in the
// grid's table, and the marks follow the head from family to family, but for the heads that stay on their
// cell: for those, the family knows which of the cells around its own its route holds. Either way the
// route test is one probe.
//
// Most states of a long search repeat for ever: the state brakes (its look-ahead is off the map or a wall,
// and its velocity is not (0,0)) and its one accepted move is the acceleration equal to its own velocity.
// Its one child then stands on its cell with its velocity, and its route holds the same cells, one position
// longer; while the map stays the same, the child expands exactly as its parent did. Such children are
// queued as runs: one queued entry for a stretch of adjacent ones of one level, which is expanded at once
// (each member adds its child and goes, so the queue keeps its length) and queued again behind the tail,
// merged with the run there if that is of the next level. Where events are due within a run, where a member
// stands on a goal (whose probes paint its route) and where a limit falls on the run's first member, that
// member is expanded as an ordinary state at the head, by the same path as every state; after a map
// replaced under the search, every run is an ordinary state again.
class RouteSearch {
public:
    static constexpr qint32 QueueCapacity = 10000;
    static constexpr qint32 RouteCapacity = 2551;
    // The most cells, the map's rectangle with a border of one cell on every side, whose routes carry their
    // route sets (a map of 22 x 22 is the largest square); on larger maps, however thin, the head's route is
    // marked in the grid's table, or where the map has none, its cells are gathered once for each family.
    // A set is copied for every family, and beyond about ten words that costs more than following the head
    // with the marks, which costs the same on every map.
    static constexpr quint64 RouteSetCells = 24 * 24;

    RouteSearch();
    // A search with other capacities, so that the limits can be reached on small maps.
    explicit RouteSearch(SearchLimits limits);
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    // Runs a whole search on the map from the start cell and returns how it ended. The map is read as it
    // stands at each step, also when the events replace it while they are processed. Failures throw
    // trasa::Failure: a route or a queue over its capacity, the solution file that cannot be created,
    // painting on a map of no width, and a call while a search is running (which goes on untouched); the
    // outcome so far is then outcome().
    SearchOutcome RunSearch(const MapData& map, Cell start, const SearchOptions& options);
    // The current or last search as it stands: how it ended (Failed, or LimitReached with its limit, where a
    // failure ended it or it is still running) and its counts; the failure's text is the driver's to add.
    SearchOutcome outcome() const;

    bool isRunning() const { return m_running; }
    // Expansions of the current or last search, the one that failed or was stopped included.
    qint64 expansions() const { return m_expansions; }
    // The most positions that any route held in the current or last search.
    qint32 longestRoute() const { return m_longestRoute; }
    // The states in the queue at this moment, the head being expanded among them; 0 when no search runs.
    qint32 queuedStates() const { return m_queued; }
    // The head being expanded and the recorded positions of its route, 0 to PathLast, while a search runs
    // (for its driver, while the events are processed or the route found is written).
    const TSearchState& headState() const { return m_ring[m_head & m_slotMask]; }
    std::vector<Cell> headRoute();
    // The head's working velocity as the rules make it on the map as it stands: its own, or (0,0) where its
    // look-ahead brakes (while a search runs, as headState()).
    MoveRules::Offset headWorkingVelocity() const;
    // The acceleration whose move reached the goal, once the current or last search has found a route.
    std::optional<Acceleration> winningAcceleration() const { return m_winning; }
    // The head's level, the positions that its route holds before its expansion (0 for the start), and how
    // many states of that level were expanded before it; kept where the search calls its host.
    qint32 headLevel() const { return headState().PathLast; }
    qint64 expandedOfLevelBefore() const { return m_expansions - 1 - m_levelFirst; }
    // Counts the queued states by their cells, a run's members each: while the search runs, those queued at
    // this moment, the head being expanded among them; once it has ended, those of the queue as it stood
    // when the last expansion ended, until the next search begins. Read when the queue is shown, not kept.
    void countQueued(QueuedCells& cells) const;
    // The states in the queue as the last search ended; 0 while one runs.
    qint32 queuedAtEnd() const { return m_lastQueueStates; }
    // The moves of the route that the current or last search found, one a line of its solution; 0 until it
    // finds one.
    qint32 routeMoves() const { return m_routeMoves; }
    // Of the expansions of the current or last search, those of members of runs expanded by themselves, each
    // as an ordinary state: where events are due within a run, a member stands on a goal that the search
    // paints, or a limit falls on a run's first member. The others are expanded in bulk.
    qint64 runMembersApart() const { return m_runMembersApart; }
    // The route stretches stored at this moment, those of routes gone since the store last compacted
    // included.
    qsizetype liveRouteNodes() const { return m_families.routes().liveNodes(); }
    // Changes whenever the route store compacts or is emptied.
    quint64 routeGeneration() const { return m_families.routes().generation(); }

private:
    class Running;

    // Cells by index into the padded grid, and cells by coordinates anywhere.
    struct PaddedCells;
    struct AnyCells;

    // How the route test is made: with the route sets, with the marks in the grid's table, with the cells
    // gathered from the route's runs, or whichever the grid as it stands has (Any).
    enum class RouteTest { Any, Sets, Marks, Gathered };
    // What follows an expansion: the moves were tested at once, which ends no search; or by the rules,
    // after which the search may have ended (m_end).
    enum class Expanded { AtOnce, ByRules };
    // Traces the head, paints it and processes events where they are due, and goes on with ExpandHead.
    template <bool Hosted, RouteTest Test> Q_ALWAYS_INLINE Expanded ExpandState(qint32 slot);
    // The head's expansion after its painting and events: takes its position as recorded, then tests the
    // eight moves at once where a shortcut applies (on the padded grid with route sets, or on the table with
    // marks) and no goal is in reach, else tries the accelerations by the rules, by coordinates.
    template <RouteTest Test> Q_ALWAYS_INLINE Expanded ExpandHead(qint32 slot);
    // ExpandState for a state expanded outside the queue's loop (a run's member put at the head): with
    // whatever the search does for each state, and the route test that the grid as it stands has.
    Q_NEVER_INLINE Expanded ExpandStateApart(qint32 slot);
    // Expands the run at the head: all its members at once where nothing is to be done for each, else one
    // by one; queues the run again behind the tail and removes the head. False when the search has ended.
    template <bool Hosted> bool expandRun();
    // The run at the head expanded member by member, in bulk but for those members for which something is
    // to be done: those up to the next at which events are asked are expanded at once, and each other one by
    // itself (expandMemberAtHead). `limit`: a limit falls on the first member. False when the search has
    // ended.
    bool expandRunInParts(bool limit);
    // Expands the run's member k as an ordinary state, put at the head before the run's entry with the
    // loose family (RouteFamilies::loose): its painting, events, limits and the painting of its route are
    // those of every state, and its child, queued by queueRepeat, is the member itself where it stands in its
    // run (m_memberExpanded). False when the search has ended.
    bool expandMemberAtHead(quint32 number, size_t k, qint32 level);
    // Expands the queue's heads until the search comes to its end. `Hosted`: whether the heads are traced,
    // painted or handed events, which stays so for the whole search. Without events the map stays the
    // same, and so does the route test, which `Test` then names.
    template <bool Hosted, RouteTest Test> Q_NEVER_INLINE SearchEnd ExpandQueue();
    // The rules of one expansion (cells, a small view, taken by value so that it stays at hand): the
    // look-ahead, the eight accelerations in order, the move test and the goal. The look-ahead and the move
    // are compiled into it, as they run eight times in every expansion.
    // Kept out of ExpandState, which mostly tests the moves at once (TryMovesAtOnce).
    // `Dry`: nothing is painted, saved or queued; what the rules make of the expansion is left in m_ruled.
    template <bool Dry = false, typename Cells>
    Q_NEVER_INLINE void TryAccelerations(qint32 slot, Cells cells);
    template <bool Dry, typename Cells>
    Q_ALWAYS_INLINE bool ProbeCell(const Cells& cells, typename Cells::Position at,
                                   typename Cells::Position offset, qint32 slot);
    // The move from `at` by the child's velocity, given as the step between cells and by its components.
    template <bool Dry, typename Cells>
    Q_ALWAYS_INLINE bool TryMove(const Cells& cells, typename Cells::Position at,
                                 typename Cells::Position step, qint64 columnVelocity, qint64 rowVelocity,
                                 qint32 slot);
    void SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity);
    // What a dry TryAccelerations found: whether a probe or a move met a goal, the working velocity, and
    // the accepted accelerations, bit i for the i-th one tried.
    struct RuledMoves {
        bool goal = false;
        qint64 vx = 0;
        qint64 vy = 0;
        quint32 accepted = 0;
    };
    // The moves tested at once. TryAccelerations states the rules; TryMovesAtOnce (on the padded grid with
    // route sets) and TryMovesOnTable (on the grid's table) are its shortcuts, and each must agree with it:
    // - it may hand any expansion over to TryAccelerations (false, having done nothing), and must where a
    //   goal may be in reach, as only TryAccelerations paints a route or saves a solution;
    // - where it does not hand over, the rules meet no goal in the expansion, and it queues what they
    //   queue: the same working velocity and the same accepted accelerations, in the same order.
    // Each tells "a goal may be in reach" its own way, from the cells that it reads. A debug build checks
    // every expansion that they do not hand over against a dry TryAccelerations (checkByRules).
    Q_ALWAYS_INLINE bool TryMovesAtOnce(const TSearchState& head, const PaddedCells& cells);
    // For a head that the grid holds(); it makes the marks of the head's route where it needs them.
    Q_ALWAYS_INLINE bool TryMovesOnTable(const TSearchState& head);
    // The check of a shortcut that queues the head's children with the working velocity (vx, vy) and the
    // moves of `moves` whose bits `open` has, against the rules (debug builds).
    void checkByRules(const TSearchState& head, qint64 vx, qint64 vy, quint64 open, const MoveBits& moves);

    TSearchState& state(qint32 slot) { return m_ring[(m_head + quint32(slot)) & m_slotMask]; }
    const TSearchState& state(qint32 slot) const { return m_ring[(m_head + quint32(slot)) & m_slotMask]; }
    // Calls visit(col, row, n) for the states of the `entries` queued entries from the ring's slot `head` on,
    // in queue order, n adjacent ones on one cell at a time.
    template <typename Visit> void forEachQueued(quint32 head, qint32 entries, Visit visit) const;
    // The queued entries as they stand: the ring's slot of the first and how many there are.
    struct QueuedEntries {
        quint32 head;
        qint32 count;
    };
    QueuedEntries queuedEntries() const;
    // Keeps the queue as it stands readable for countQueued() once the search has ended: where it lies in
    // the ring, whose slots and runs the next search alone writes again.
    void keepLastQueue();
    // Notes the level of the head about to be expanded, where it begins a level.
    void noteLevel(qint32 level)
    {
        if (level != m_level) {
            m_level = level;
            m_levelFirst = m_expansions;
        }
    }

    // A state of a run: its cell, its velocity and its route, which it holds without a family.
    struct RunMember {
        qint32 X;
        qint32 Y;
        qint32 VX;
        qint32 VY;
        RouteRef route;
    };
    // A run: adjacent queued states of one level that repeat for ever, in queue order.
    struct Run {
        TwoEndedBuffer<RunMember> members;
        TwoEndedBuffer<char> trace; // the members' trace lines, where the search writes to a trace buffer
        // The paint epoch (SearchPainter) at which every member's cell was purple; 0 for none.
        quint64 purpleAt = 0;
        bool onGoal = false; // a member stands on a goal, so its probes paint its route at every expansion
    };
    // Queues the one child of the head, which repeats for ever, in the run at the tail if that is of its
    // level, else in a new one.
    void queueRepeat(const TSearchState& head);
    // Queues the run again behind the tail, at the next level: merged with the run there if that is of it,
    // the shorter one copied to the longer one's end.
    void requeueRun(quint32 number, qint32 level);
    // The run at the head, all of whose members of `level` are expanded: queued again at the next level
    // (requeueRun), and its entry taken off the head.
    void requeueHeadRun(quint32 number, qint32 level);
    quint32 newRun();
    void freeRun(quint32 number);
    void freeRuns();
    // Paints the cells of the run's members from `from` to before `to` purple.
    void paintPurple(const Run& run, size_t from, size_t to);
    // Makes every run in the queue ordinary states again, in queue order, and gives every queued state a
    // family again, in that order; counts itself in m_dissolutions.
    void dissolveRuns();
    [[noreturn]] void failQueueFull();
    // Queues the children of the head with the working velocity v: all at the head's cell + v, one with the
    // velocity v + the acceleration for each accepted one, in the order of their bits in `accepted`: bit b
    // for accelerations[b]; fails when they do not fit in the queue.
    // cellNumber is the number of the children's cell in the route sets (cellNumber()); `gridVersion` is
    // the version of the grid as it stands (m_gridVersion) for a family made on it, or 0.
    // `near`: for children on another cell than the head's where route sets are off, which of the cells
    // around theirs their route holds (RouteFamilies::near).
    // `S`: Off where the caller knows that route sets are off.
    template <RouteFamilies::Sets S = RouteFamilies::Sets::AsTheyAre>
    Q_ALWAYS_INLINE void pushFamily(const TSearchState& head, qint64 columnVelocity, qint64 rowVelocity,
                                    quint64 accepted, const Acceleration* accelerations, qint64 cellNumber,
                                    quint32 gridVersion, quint32 near = RouteFamilies::NearUnknown);
    // Makes the marks in the grid's table those of the head's route.
    void followHead(const TSearchState& head);
    Q_ALWAYS_INLINE void removeHead();
    // Empties the queue; Keep leaves the runs' members for the queue kept by keepLastQueue().
    enum class Runs { Free, Keep };
    void emptyQueue(Runs runs = Runs::Free);
    // The route limit, for a head of that level (the route index of its own position).
    Q_ALWAYS_INLINE void checkRoute(qint32 level);
    // What is done with the head being expanded besides the rules: it is painted and, when they are due,
    // events are processed, after which the cell grid and the route sets are rebuilt if the map is not the
    // one that they were built for. False when the search is to stop. A head on a cell that the search
    // painted purple, with nothing else painted and no events processed since (SearchPainter), is not painted
    // again, as that would change no pixel.
    Q_ALWAYS_INLINE bool callHost(const TSearchState& head);
    // Asks the events whether they are due and processes them if so. NewMap: the map is not the one
    // that the cell grid was built for.
    enum class AfterEvents { GoOn, Stop, NewMap };
    Q_NEVER_INLINE AfterEvents handEvents();
    // `oldest` is the family of the queue's head, if the queue has one, else RouteFamilies::next().
    void buildGrid(FamilyRef oldest);
    // Gives the grid as it now stands (the padded grid, where it is used) a version of its own.
    void newGridVersion();
    // The number of a route's cell in the route sets, or RouteFamilies::NoCell.
    qint64 cellNumber(qint32 col, qint32 row) const
    {
        if (quint64(col) >= m_grid.cols() || quint64(row) >= m_grid.rows())
            return RouteFamilies::NoCell;
        return qint64(m_grid.cellNumber(col, row));
    }
    // Calls visit(first, last, col, row) for the route's stretches of positions on one cell, in order, with
    // the indices of each stretch's first and last position; the route's positions are 0 .. level.
    template <typename Visit> void forEachStretch(RouteRef route, qint32 level, Visit visit);
    // Calls visit(j, col, row) for the positions j = 0 .. level of the route, in order.
    template <typename Visit> void forEachPosition(RouteRef route, qint32 level, Visit visit);
    // Paints the whole route of the state at (col, row) in the route colours.
    void paintRoute(RouteRef route, qint32 level, qint32 col, qint32 row);
    // Whether the cell is on the route of the state in the slot: with the cells' route set, the state's, one
    // probe; else with the route marked in the grid's table, one probe there; else the cells gathered from
    // the route's runs.
    template <typename Cells>
    Q_ALWAYS_INLINE bool onRoute(const Cells& cells, qint32 slot, typename Cells::Position cell);
    // Gathers the cells of the family's route into m_routeCells, where no route sets are kept.
    void gatherRoute(FamilyRef family);

    SearchLimits m_limits;
    std::vector<TSearchState> m_ring; // the ring: logical slot i is m_ring[(m_head + i) & m_slotMask]
    quint32 m_head = 0;
    quint32 m_slotMask = 0;
    qint32 m_queued = 0;     // the queued states, a run's members each, the head being expanded included
    qint32 m_lastEntry = -1; // the logical slot of the last queued entry
    std::vector<Run> m_runs; // by number; the free ones are in m_freeRuns
    std::vector<quint32> m_freeRuns;
    quint64 m_dissolutions = 0; // dissolveRuns()
    // While a run's member is expanded at the head (expandMemberAtHead), its index in the run that follows
    // the head, else -1.
    qint64 m_memberExpanded = -1;
    // Room that keeps the members below at the offsets at which the expansion loop was measured fastest:
    // without it the search of the deep maps without a trace ran 6 to 8 % slower.
    [[maybe_unused]] char m_layoutRoom[16] = {};
    RouteFamilies m_families;

    CellGrid m_grid;
    MapData::GridHold m_gridHold; // the grid that m_grid and the route sets were built for
    // The expansion from which on m_grid's padded grid is built; NoPadding for none.
    static constexpr qint64 NoPadding = std::numeric_limits<qint64>::max();
    qint64 m_padAtExpansion = NoPadding;
    // The version of the grid as it stands (the padded grid, where it is used): the families made by
    // expansions on it carry it, and their members are covered by it (their cell and the cell one velocity on
    // lie on the rectangle).
    quint32 m_gridVersion = 0;
    // Whether the route test reads the marks of the head's route in the grid's table (maps without route
    // sets that have a table), which follow the head from family to family.
    bool m_marking = false;

    // The eight accelerations as the bits of the route set's window around a cell (RouteFamilies::SetAround)
    // on the map as it stands.
    MoveBits m_aroundMoves;

    // Without route sets: the cells of one route, gathered at its first route test.
    GatheredCells m_routeCells;
    RouteRef m_gatheredRoute = NoRoute;
    quint64 m_gatheredGeneration = 0;       // the route store's generation when it was gathered
    std::vector<RouteRef> m_routeStretches; // forEachStretch()

    const MapData* m_map = nullptr;
    // What the search was given, for as long as it runs: the trace buffer that it writes the expanded states
    // to, the events, the route found; each may be null. m_callsHost: whether callHost has anything to do.
    TraceBuffer* m_traceBuffer = nullptr;
    SearchEvents* m_events = nullptr;
    RouteFound* m_routeFound = nullptr;
    qint32 m_untilEventsDue = 1; // expansions until the events are next asked whether they are due
    // What the search paints on the canvas that it was given, and which cells are purple.
    SearchPainter m_painter;
    bool m_callsHost = false;
    bool m_running = false;
    std::optional<SearchEnd> m_end; // Solved, QueueEmpty or Stopped, once the search has come to one
    std::optional<SearchLimit> m_limit;
    qint64 m_expansions = 0;
    qint64 m_runMembersApart = 0;
    qint32 m_longestRoute = 0;
    qint32 m_routeMoves = 0;
    std::optional<Acceleration> m_winning;
    // The level of the heads being expanded, and the expansions made before its first one.
    qint32 m_level = -1;
    qint64 m_levelFirst = 0;
    // The queue as the last search ended: the ring's slot of its head, its entries and its states.
    quint32 m_lastHead = 0;
    qint32 m_lastEntries = 0;
    qint32 m_lastQueueStates = 0;
    RuledMoves m_ruled; // a dry TryAccelerations' answer
};

struct RouteSearch::PaddedCells {
    using Position = qint64;
    static constexpr bool Padded = true;
    const CellGrid& grid;
    const quint32* entries;
    qint64 stride;
    const quint64* routeSet; // the head's route set, where route sets are kept

    Position position(qint64 col, qint64 row) const { return grid.index(col, row); }
    Position step(qint64 vx, qint64 vy) const { return vy * stride + vx; }
    CellGrid::Kind kind(Position at) const { return CellGrid::Kind(entries[at] & CellGrid::KindBits); }
    quint64 cellNumber(Position at) const { return entries[at] >> CellGrid::NumberShift; }
};

struct RouteSearch::AnyCells {
    static constexpr bool Padded = false;
    using Position = MoveRules::Offset;
    const CellGrid& grid;
    const quint64* routeSet; // the head's route set, where route sets are kept

    Position position(qint64 col, qint64 row) const { return {col, row}; }
    Position step(qint64 vx, qint64 vy) const { return {vx, vy}; }
    CellGrid::Kind kind(Position at) const { return grid.kind(at.x, at.y); }
    quint64 cellNumber(Position at) const
    {
        return quint64(at.x) < grid.cols() && quint64(at.y) < grid.rows() ? grid.cellNumber(at.x, at.y) : 0;
    }
};

template <RouteFamilies::Sets S>
inline void RouteSearch::pushFamily(const TSearchState& head, qint64 columnVelocity, qint64 rowVelocity,
                                    quint64 accepted, const Acceleration* accelerations, qint64 cellNumber,
                                    quint32 gridVersion, quint32 near)
{
    // No family without a member: the live families are then at most the queue's states, which the shared
    // route sets rely on (RouteFamilies::add).
    if (accepted == 0)
        return;
    if ((accepted & (accepted - 1)) == 0 &&
        MoveRules::RepeatsForEver(head.VX, head.VY, {columnVelocity, rowVelocity},
                                  accelerations[std::countr_zero(accepted)])) {
        queueRepeat(head);
        return;
    }
    // The ring has room for QueueCapacity states and eight more, and each entry holds a state at least: the
    // eight slots behind the tail are free.
    Q_ASSERT(m_lastEntry < m_queued && size_t(m_limits.queueCapacity) + 8 <= m_ring.size());
    // A child stands where the working velocity carries the head; both stay between cells of the map, so
    // they fit in 32 bits.
    const qint32 x = qint32(head.X + columnVelocity);
    const qint32 y = qint32(head.Y + rowVelocity);
    const qint32 vx = qint32(columnVelocity);
    const qint32 vy = qint32(rowVelocity);
    // Every child will record its own position, the same for all of them, at the next route index: record it
    // now, once.
    const qint32 index = head.PathLast + 1;
    // The children are written to the free slots behind the tail, of which there are always eight, and
    // counted as they are; they join the queue once they are known to fit.
    const FamilyRef family = m_families.next();
    const quint32 last = m_head + quint32(m_lastEntry);
    quint32 tail = last;
    do {
        const Acceleration a = accelerations[std::countr_zero(accepted)];
        m_ring[++tail & m_slotMask] = TSearchState{x, y, vx + a.x, vy + a.y, index, family};
        accepted &= accepted - 1;
    } while (accepted != 0);
    const qint32 count = qint32(tail - last);
    if (qint64(m_queued) + count > m_limits.queueCapacity)
        failQueueFull();
    const bool moved = (columnVelocity | rowVelocity) != 0;
    m_families.add<S>(head.Family, moved, x, y, index, cellNumber, gridVersion, near);
    m_queued += count;
    m_lastEntry += count;
}

inline void RouteSearch::removeHead()
{
    Q_ASSERT(!state(0).isRun());
    m_head = (m_head + 1) & m_slotMask;
    --m_queued;
    --m_lastEntry;
}

inline void RouteSearch::checkRoute(qint32 level)
{
    if (level >= m_limits.routeCapacity) {
        m_limit = SearchLimit::RouteTooLong;
        throw Failure(QStringLiteral("Route is too long (%1 positions)").arg(m_limits.routeCapacity));
    }
    // The queue is in the order of route length (a child's route is its parent's and one position more, and
    // children join at the tail), so the head's route is the longest yet.
    Q_ASSERT(level + 1 >= m_longestRoute);
    m_longestRoute = level + 1;
}

} // namespace trasa
