#include "RouteSearch.h"

#include "Failure.h"
#include "RouteFound.h"
#include "SearchEvents.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>
#include <QtEndian>

#include <algorithm>
#include <bit>

namespace trasa {

namespace {

using MoveRules::Accelerations;

// The accelerations at the bits bitOf(a) of a window of cells.
template <typename BitOf> constexpr MoveBits MoveBitsOf(BitOf bitOf)
{
    MoveBits moves;
    for (const Acceleration a : Accelerations) {
        const quint64 bit = bitOf(a);
        moves.bits |= quint64(1) << bit;
        moves.accelerations[size_t(bit)] = a;
    }
    return moves;
}

} // namespace

// Marks the search as running for as long as RunSearch is on the stack, and empties the queue when it
// leaves, whichever way that is.
class RouteSearch::Running {
public:
    Running(RouteSearch& search, const MapData& map, const SearchOptions& options) : m_search(search)
    {
        m_search.m_running = true;
        m_search.m_lastEntries = 0;
        m_search.m_lastQueueStates = 0;
        m_search.m_level = -1;
        m_search.m_map = &map;
        m_search.m_painter.start(map, options.canvas);
        m_search.m_traceBuffer = options.trace;
        m_search.m_events = options.events;
        m_search.m_routeFound = options.routeFound;
        m_search.m_untilEventsDue = 1;
        // Without events the map stays as it is: one that fails every painting fails the first.
        m_search.m_callsHost = m_search.m_events || m_search.m_painter.paints();
    }
    ~Running()
    {
        m_search.keepLastQueue();
        m_search.emptyQueue(Runs::Keep);
        m_search.m_gridHold = {};
        m_search.m_map = nullptr;
        m_search.m_painter.stop();
        m_search.m_traceBuffer = nullptr;
        m_search.m_events = nullptr;
        m_search.m_routeFound = nullptr;
        m_search.m_running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    RouteSearch& m_search;
};

template <typename Visit> void RouteSearch::forEachStretch(RouteRef route, qint32 level, Visit visit)
{
    m_routeStretches.clear();
    const RouteStore& routes = m_families.routes();
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent)
        m_routeStretches.push_back(ref);
    std::reverse(m_routeStretches.begin(), m_routeStretches.end());
    for (size_t i = 0; i < m_routeStretches.size(); ++i) {
        const RouteNode& stretch = routes[m_routeStretches[i]];
        const qint32 end =
            i + 1 < m_routeStretches.size() ? routes[m_routeStretches[i + 1]].firstIndex : level + 1;
        visit(stretch.firstIndex, end - 1, stretch.col, stretch.row);
    }
}

template <typename Visit> void RouteSearch::forEachPosition(RouteRef route, qint32 level, Visit visit)
{
    forEachStretch(route, level, [&](qint32 first, qint32 last, qint32 col, qint32 row) {
        for (qint32 j = first; j <= last; ++j)
            visit(j, col, row);
    });
}

RouteSearch::RouteSearch() : RouteSearch(SearchLimits{QueueCapacity, RouteCapacity}) {}

RouteSearch::RouteSearch(SearchLimits limits)
    : m_limits(limits), m_families(limits.queueCapacity, limits.routeRoom)
{
    Q_ASSERT(limits.queueCapacity >= 1 && limits.routeCapacity >= 1 && limits.routeRoom >= 1);
    // The members of runs hold their routes beside the families.
    m_families.holdRoutes([this](const std::function<void(RouteRef&)>& visit) {
        for (qint32 slot = 0; slot <= m_lastEntry; ++slot) {
            if (state(slot).isRun()) {
                for (RunMember& member : m_runs[state(slot).runNumber()].members)
                    visit(member.route);
            }
        }
    });
}

SearchOutcome RouteSearch::RunSearch(const MapData& map, Cell start, const SearchOptions& options)
{
    if (m_running)
        throw Failure(QStringLiteral("A search is already running"));
    const Running running(*this, map, options);

    // The first search gives the queue its slots, a power of two of them so that the ring needs no
    // division, with room for the eight children of a full queue's head; later searches reuse them.
    if (m_ring.empty()) {
        m_ring.resize(std::bit_ceil(size_t(m_limits.queueCapacity) + Accelerations.size()));
        m_slotMask = quint32(m_ring.size() - 1);
    }
    emptyQueue();
    m_expansions = 0;
    m_runMembersApart = 0;
    m_longestRoute = 0;
    m_routeMoves = 0;
    m_winning.reset();
    m_end.reset();
    m_limit.reset();
    buildGrid(m_families.next());

    const FamilyRef family = m_families.start(start.col, start.row, cellNumber(start.col, start.row));
    state(0) = TSearchState{start.col, start.row, 0, 0, 0, family};
    m_queued = 1;
    m_lastEntry = 0;
    // Without events the map stays as it is, and so does the way of the route test.
    if (m_traceBuffer || m_callsHost)
        m_end = ExpandQueue<true, RouteTest::Any>();
    else if (m_families.setsOn())
        m_end = ExpandQueue<false, RouteTest::Sets>();
    else if (m_marking)
        m_end = ExpandQueue<false, RouteTest::Marks>();
    else
        m_end = ExpandQueue<false, RouteTest::Gathered>();
    return outcome();
}

SearchOutcome RouteSearch::outcome() const
{
    SearchOutcome outcome;
    outcome.end = m_end ? *m_end : m_limit ? SearchEnd::LimitReached : SearchEnd::Failed;
    outcome.expansions = m_expansions;
    outcome.longestRoute = m_longestRoute;
    outcome.routeMoves = m_routeMoves;
    outcome.limit = m_limit;
    return outcome;
}

template <bool Hosted, RouteSearch::RouteTest Test> SearchEnd RouteSearch::ExpandQueue()
{
    while (m_queued > 0) {
        if (state(0).isRun()) {
            if (!expandRun<Hosted>())
                return *m_end;
            continue;
        }
        if (ExpandState<Hosted, Test>(0) == Expanded::ByRules && m_end)
            return *m_end;
        removeHead();
    }
    return SearchEnd::QueueEmpty;
}

void RouteSearch::failQueueFull()
{
    m_limit = SearchLimit::QueueFull;
    throw Failure(QStringLiteral("Search queue is full (%1 states)").arg(m_limits.queueCapacity));
}

template <bool Hosted, RouteSearch::RouteTest Test>
RouteSearch::Expanded RouteSearch::ExpandState(qint32 slot)
{
    // The head stays in its slot while it is expanded: its children are written to the free slots behind
    // the tail.
    const TSearchState& head = state(slot);
    if constexpr (Hosted)
        noteLevel(head.PathLast);
    ++m_expansions;
    if constexpr (Hosted) {
        if (m_traceBuffer)
            m_traceBuffer->add(head.X, head.Y, head.VX, head.VY);
        if (m_callsHost && !callHost(head)) {
            m_end = SearchEnd::Stopped;
            return Expanded::ByRules;
        }
    }
    return ExpandHead<Test>(slot);
}

template <RouteSearch::RouteTest Test> RouteSearch::Expanded RouteSearch::ExpandHead(qint32 slot)
{
    const TSearchState& head = state(slot);
    // The padded grid serves the route sets alone.
    if ((Test == RouteTest::Sets || Test == RouteTest::Any) && m_expansions >= m_padAtExpansion) {
        m_padAtExpansion = NoPadding;
        m_grid.buildPadded();
        newGridVersion();
    }
    checkRoute(head.PathLast);
    if (Test == RouteTest::Marks || (Test == RouteTest::Any && m_marking)) {
        const bool held = m_families.gridVersion(head.Family) == m_gridVersion ||
                          m_grid.holds(head.X, head.Y, head.VX, head.VY);
        if (held && TryMovesOnTable(head))
            return Expanded::AtOnce;
        followHead(head);
        TryAccelerations(slot, AnyCells{m_grid, nullptr});
        return Expanded::ByRules;
    }
    const quint64* routeSet = Test == RouteTest::Gathered ? nullptr
                              : Test == RouteTest::Sets   ? m_families.setWhereOn(head.Family)
                                                          : m_families.set(head.Family);
    // The members of a family made on the padded grid as it stands are covered by it, as their parent was.
    if (m_families.gridVersion(head.Family) == m_gridVersion ||
        m_grid.covers(head.X, head.Y, head.VX, head.VY)) {
        const PaddedCells cells{m_grid, m_grid.entries(), m_grid.stride(), routeSet};
        if ((Test == RouteTest::Sets || routeSet) && TryMovesAtOnce(head, cells))
            return Expanded::AtOnce;
        TryAccelerations(slot, cells);
    } else {
        TryAccelerations(slot, AnyCells{m_grid, routeSet});
    }
    return Expanded::ByRules;
}

// The same expansion with all eight moves tested at once, where no goal is in its reach. Without a goal the
// look-ahead paints nothing and gives the same answer at every acceleration, so the working velocity v is
// settled before the moves; the eight landing cells are then the cells around the landing cell of the
// acceleration (0,0), and a move is accepted where the cell is on the map, not a wall and not on the route.
// The route set holds the walls and the cells off the map too, so the three tests are its bits around that
// cell. The expansion is handed to TryAccelerations, before anything is done, when the look-ahead cell, the
// head's own cell (where a braked look-ahead looks) or any of the landing cells is a goal, so the painting,
// the solution and every failure are that routine's; the one failure left here, a full queue, is
// pushFamily's for both. The padded grid holds every one of these cells (CellGrid::covers).
bool RouteSearch::TryMovesAtOnce(const TSearchState& head, const PaddedCells& cells)
{
    const qint64 p = cells.position(head.X, head.Y);
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    qint64 v = cells.step(vx, vy);
    const CellGrid::Kind ahead = cells.kind(MoveRules::LookAheadCell(p, v));
    if (ahead == CellGrid::Goal || cells.kind(p) == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free) {
        vx = vy = 0;
        v = 0;
    }
    const quint32 around = cells.entries[MoveRules::LandingCell(MoveRules::ChildCell(p, v), v)];
    if (around & CellGrid::GoalAround)
        return false;
    const quint64 open = ~RouteFamilies::SetAround(cells.routeSet, around >> CellGrid::NumberShift,
                                                   m_grid.cellNumberColumn()) &
                         m_aroundMoves.bits;
#ifndef QT_NO_DEBUG
    checkByRules(head, vx, vy, open, m_aroundMoves);
#endif
    pushFamily(head, vx, vy, open, m_aroundMoves.accelerations.data(),
               qint64(cells.cellNumber(MoveRules::ChildCell(p, v))), m_gridVersion);
    return true;
}

namespace {

// The moves of TryMovesOnTable: the cell (dx, dy) from the targets' centre is bit 7 + 8 * (dx + 1) + (dy +
// 1), as BlockWhere gives them.
constexpr MoveBits TableMoves =
    MoveBitsOf([](Acceleration a) { return quint64(7 + 8 * (a.x + 1) + (a.y + 1)); });

// Which of the three cells from `first` on, in a row of the grid's table, have `Value` in the `Bits` of their
// byte (for a move's target: free, and not marked as on the route): bits 7, 15 and 23, one per byte. Each
// byte of `differ` is 0 for such a cell and at most 15 otherwise, so adding 0x7F to it sets its top bit
// exactly when it is not 0, and carries into no other byte.
template <quint8 Bits, quint8 Value> quint64 OpenTriple(const quint8* first)
{
    static_assert(Bits < 0x10 && (Value & ~Bits) == 0);
    constexpr quint32 EachByte = 0x01010101u;
    const quint32 bytes = qFromLittleEndian<quint32>(first);
    const quint32 differ = (bytes & Bits * EachByte) ^ Value * EachByte;
    return ~(differ + 0x7F * EachByte) & 0x00808080u;
}

// The cells of the 3 x 3 block around `centre` in the grid's table whose byte has `Value` in its `Bits`, as
// OpenTriple gives them for each row of three, the rows one bit apart: bit 7 + 8 * (dx + 1) + (dy + 1) for
// the cell (dx, dy) from the centre, as TableMoves has them.
template <quint8 Bits, quint8 Value> quint64 BlockWhere(const quint8* centre, qint64 stride)
{
    return OpenTriple<Bits, Value>(centre - stride - 1) | OpenTriple<Bits, Value>(centre - 1) << 1 |
           OpenTriple<Bits, Value>(centre + stride - 1) << 2;
}

} // namespace

void RouteSearch::followHead(const TSearchState& head)
{
    m_families.follow(head.Family,
                      [this](qint32 col, qint32 row, bool on) { m_grid.markRoute(col, row, on); });
}

// TryMovesAtOnce on the grid's table, which holds the kinds, the cells next to a goal and the marks of the
// route followed. The look-ahead cell is looked up with a bounds test. The landing cells are the cells
// around p + 2v (the landing cell of the acceleration (0,0)), which lie in the table where that cell is on
// the rectangle: it is p when the look-ahead fails, else on the line from the cell one velocity on to the
// free look-ahead cell, both on it, where the look-ahead looks two velocities on or further; a nearer
// look-ahead has it tested.
// The children of a head that stays on its cell move to the cells around it, and which of those its route
// holds is known to its family (RouteFamilies::near): then the marks are not needed, and not made. Else the
// marks are made those of the head's route first, and a family that moves is told which of the cells around
// its own the route holds.
bool RouteSearch::TryMovesOnTable(const TSearchState& head)
{
    const quint8* table = m_grid.table();
    const qint64 stride = m_grid.tableStride();
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    const MoveRules::Offset look = MoveRules::LookAheadCell(head.X, head.Y, vx, vy);
    const CellGrid::Kind ahead = m_grid.tableKind(look.x, look.y);
    if (ahead == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free)
        vx = vy = 0;
    // The cell around which the landing cells lie. Where the head brakes it is the head's own, at which the
    // look-ahead then looks; where it does not, no probe looks at that cell, and a goal there only hands the
    // expansion over.
    const MoveRules::Offset child = MoveRules::ChildCell(head.X, head.Y, vx, vy);
    const MoveRules::Offset centre = MoveRules::LandingCell(child, {vx, vy});
    if (MoveRules::LookAheadSteps < 2 && !m_grid.onRectangle(centre.x, centre.y))
        return false;
    const qint64 p = m_grid.tableIndex(head.X, head.Y);
    const qint64 v = vy * stride + vx;
    const qint64 around = MoveRules::LandingCell(MoveRules::ChildCell(p, v), v);
    // The rows around that cell and around the children's cell.
    m_grid.ensureRows(centre.y - 1, centre.y + 1);
    m_grid.ensureRows(child.y - 1, child.y + 1);
    if (table[around] & CellGrid::GoalAround || (table[around] & CellGrid::KindBits) == CellGrid::Goal)
        return false;
    const bool stays = (vx | vy) == 0;
    const quint32 near = m_families.near(head.Family);
    if (stays && near != RouteFamilies::NearUnknown) {
        const quint64 open = BlockWhere<CellGrid::KindBits, CellGrid::Free>(table + around, stride) &
                             ~quint64(near) & TableMoves.bits;
#ifndef QT_NO_DEBUG
        checkByRules(head, 0, 0, open, TableMoves);
#endif
        pushFamily<RouteFamilies::Sets::Off>(head, 0, 0, open, TableMoves.accelerations.data(),
                                             RouteFamilies::NoCell, m_gridVersion);
        return true;
    }
    followHead(head);
    const quint64 open =
        BlockWhere<CellGrid::KindBits | CellGrid::OnRoute, CellGrid::Free>(table + around, stride) &
        TableMoves.bits;
    // The route's cells around the children's cell, on the rectangle: it is the cell one velocity on.
    const quint32 childrenNear = stays ? near
                                       : quint32(BlockWhere<CellGrid::OnRoute, CellGrid::OnRoute>(
                                                     table + MoveRules::ChildCell(p, v), stride) &
                                                 TableMoves.bits);
#ifndef QT_NO_DEBUG
    checkByRules(head, vx, vy, open, TableMoves);
#endif
    pushFamily<RouteFamilies::Sets::Off>(head, vx, vy, open, TableMoves.accelerations.data(),
                                         RouteFamilies::NoCell, m_gridVersion, childrenNear);
    return true;
}

void RouteSearch::SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity)
{
    const TSearchState& s = state(slot);
    QByteArrayList lines;
    lines.reserve(s.PathLast + 1);
    qint64 prevCol = 0;
    qint64 prevRow = 0;
    // One line and one painted cell per step of the route; position 0, the start cell, is not repainted.
    m_painter.forget();
    forEachPosition(m_families.route(s.Family), s.PathLast, [&](qint32 j, qint32 col, qint32 row) {
        if (j > 0) {
            lines.append(QByteArray::number(col - prevCol) + ',' + QByteArray::number(row - prevRow));
            m_painter.paintRouteCell(j, col, row);
        }
        prevCol = col;
        prevRow = row;
    });
    lines.append(QByteArray::number(columnVelocity) + ',' + QByteArray::number(rowVelocity));
    m_routeMoves = qint32(lines.size());
    // The expansion's map stays as it is from its first probe on, so its working velocity is the rules' now.
    const MoveRules::Offset working = MoveRules::WorkingVelocity(*m_map, s.X, s.Y, s.VX, s.VY);
    m_winning = Acceleration{qint32(columnVelocity - working.x), qint32(rowVelocity - working.y)};
    if (m_routeFound) {
        WriteLines(m_routeFound->solutionFileName(), lines);
        m_routeFound->solutionWritten();
    }
    m_end = SearchEnd::Solved;
}

void RouteSearch::emptyQueue(Runs runs)
{
    m_families.clear();
    if (runs == Runs::Free)
        freeRuns();
    m_memberExpanded = -1;
    m_gatheredRoute = NoRoute;
    m_head = 0;
    m_queued = 0;
    m_lastEntry = -1;
}

bool RouteSearch::callHost(const TSearchState& head)
{
    m_painter.paintPurple(head.X, head.Y);
    if (!m_events || --m_untilEventsDue > 0)
        return true;
    const AfterEvents after = handEvents();
    if (after == AfterEvents::NewMap) {
        dissolveRuns();
        buildGrid(state(0).Family);
    }
    return after != AfterEvents::Stop;
}

RouteSearch::AfterEvents RouteSearch::handEvents()
{
    const SearchEvents::Due due = m_events->eventsDue(m_expansions == 1);
    m_untilEventsDue = std::max(due.askAgainIn, 1);
    if (!due.now)
        return AfterEvents::GoOn;
    // Whatever the window does meanwhile may paint over the cells painted purple, or change its size.
    m_painter.forget();
    if (!m_events->processEvents())
        return AfterEvents::Stop;
    return m_map->sameGrid(m_gridHold) ? AfterEvents::GoOn : AfterEvents::NewMap;
}

void RouteSearch::newGridVersion()
{
    // No family carries the new version, nor 0.
    if (++m_gridVersion == 0)
        m_gridVersion = 1;
}

void RouteSearch::buildGrid(FamilyRef oldest)
{
    // A search on a map of no width fails at its first painting, before any cell is read: it needs no table
    // (the map may be a file of nothing but line breaks). A map of no width loaded under the search is read
    // by the expansion that loaded it.
    if (m_map->MapWidth == 0 && m_expansions == 0)
        m_grid.buildEmpty(*m_map);
    else
        m_grid.build(*m_map);
    m_painter.resize(m_grid.cols(), m_grid.rows());
    m_gridHold = m_map->holdGrid();
    newGridVersion();
    m_gatheredRoute = NoRoute;
    const quint64 cells = m_grid.cellNumbers();
    const quint64 column = m_grid.cellNumberColumn();
    const bool sets = cells <= RouteSetCells;
    // The new table holds no marks.
    m_marking = !sets && m_grid.hasTable();
    m_families.unfollow();
    // A padded grid takes longer to build than a short search gains from it: it is built once the search
    // has made one expansion for every 32 of its cells. It serves the route sets.
    const quint64 padded = sets ? m_grid.paddedCells() : 0;
    m_padAtExpansion = padded > 0 ? m_expansions + 1 + qint64(padded / 32) : NoPadding;
    // Walls and cells off the map, the rectangle's border among them, are in every route set.
    m_families.rebuildSets(
        sets ? cells : 0, [this](quint64 number) { return m_grid.cellNumberBlocked(number); },
        [this](qint32 col, qint32 row) { return cellNumber(col, row); }, oldest);
    // The eight accelerations as the bits of a window of the route set around a cell.
    const quint64 spacing = RouteFamilies::AroundSpacing(column);
    m_aroundMoves =
        MoveBitsOf([spacing](Acceleration a) { return RouteFamilies::AroundBit(a.x, a.y, spacing); });
}

template <typename Visit> void RouteSearch::forEachQueued(quint32 head, qint32 entries, Visit visit) const
{
    qint32 col = 0;
    qint32 row = 0;
    qint64 states = 0;
    const auto add = [&](qint32 c, qint32 r) {
        if (states > 0 && c == col && r == row) {
            ++states;
            return;
        }
        if (states > 0)
            visit(col, row, states);
        col = c;
        row = r;
        states = 1;
    };
    for (qint32 slot = 0; slot < entries; ++slot) {
        const TSearchState& entry = m_ring[(head + quint32(slot)) & m_slotMask];
        if (!entry.isRun()) {
            add(entry.X, entry.Y);
            continue;
        }
        // A run's members expanded while it is at the head have their children, on their cells, queued.
        for (const RunMember& member : m_runs[entry.runNumber()].members)
            add(member.X, member.Y);
    }
    if (states > 0)
        visit(col, row, states);
}

RouteSearch::QueuedEntries RouteSearch::queuedEntries() const
{
    if (m_queued == 0)
        return {m_head, 0};
    // A run's member expanded by itself stands at the head before its run, which still holds it: the run
    // alone counts it.
    if (m_memberExpanded >= 0)
        return {(m_head + 1) & m_slotMask, m_lastEntry};
    return {m_head, m_lastEntry + 1};
}

void RouteSearch::keepLastQueue()
{
    const QueuedEntries entries = queuedEntries();
    m_lastHead = entries.head;
    m_lastEntries = entries.count;
    m_lastQueueStates = m_queued;
}

void RouteSearch::countQueued(QueuedCells& cells) const
{
    const auto add = [&](qint32 col, qint32 row, qint64 states) { cells.add(col, row, states); };
    if (m_running) {
        const QueuedEntries entries = queuedEntries();
        forEachQueued(entries.head, entries.count, add);
    } else {
        forEachQueued(m_lastHead, m_lastEntries, add);
    }
}

std::vector<Cell> RouteSearch::headRoute()
{
    std::vector<Cell> route;
    if (m_queued == 0)
        return route;
    const TSearchState& head = headState();
    const RouteRef ref = m_families.route(head.Family);
    route.reserve(size_t(head.PathLast + 1));
    forEachPosition(ref, head.PathLast, [&](qint32, qint32 col, qint32 row) { route.push_back({col, row}); });
    return route;
}

MoveRules::Offset RouteSearch::headWorkingVelocity() const
{
    const TSearchState& head = headState();
    return MoveRules::WorkingVelocity(*m_map, head.X, head.Y, head.VX, head.VY);
}

void RouteSearch::paintRoute(RouteRef route, qint32 level, qint32 col, qint32 row)
{
    m_painter.paintRoute(col, row, [&](auto paint) { forEachStretch(route, level, paint); });
}

RouteSearch::Expanded RouteSearch::ExpandStateApart(qint32 slot)
{
    return ExpandState<true, RouteTest::Any>(slot);
}

} // namespace trasa
