#include "RouteSearch.h"

#include "Colours.h"
#include "Failure.h"
#include "PaintCell.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>
#include <QtEndian>

#include <algorithm>
#include <bit>

namespace trasa {

namespace {

// The eight accelerations in the order in which they are tried: the column part -1, 0, 1 in the outer loop,
// the row part -1, 0, 1 in the inner one, (0,0) left out.
constexpr std::array<Acceleration, 8> Accelerations = {
    {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};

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
        m_search.m_image = host.image();
        m_search.m_traceBuffer = host.traceBuffer();
        m_search.m_tracing = !m_search.m_traceBuffer && host.tracesStates();
        m_search.m_events = host.processesEvents();
        m_search.m_untilEventsDue = 1;
        m_search.m_purpleKnown = false;
        // Without events the map stays as it is: one that fails every painting fails the first.
        m_search.m_callsHost =
            m_search.m_tracing || m_search.m_image || m_search.m_events || map.MapWidth == 0;
    }
    ~Running()
    {
        m_search.emptyQueue();
        m_search.m_gridHold = {};
        m_search.m_map = nullptr;
        m_search.m_host = nullptr;
        m_search.m_image = nullptr;
        m_search.m_traceBuffer = nullptr;
        m_search.m_running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    RouteSearch& m_search;
};

template <typename Visit> void RouteSearch::forEachPosition(const TSearchState& s, Visit visit)
{
    m_runs.clear();
    const RouteStore& routes = m_families.routes();
    for (RouteRef ref = m_families.route(s.Family); ref != NoRoute; ref = routes[ref].parent)
        m_runs.push_back(ref);
    std::reverse(m_runs.begin(), m_runs.end());
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const RouteNode& run = routes[m_runs[i]];
        const qint32 end = i + 1 < m_runs.size() ? routes[m_runs[i + 1]].firstIndex : s.PathLast + 1;
        for (qint32 j = run.firstIndex; j < end; ++j)
            visit(j, run.col, run.row);
    }
}

RouteSearch::RouteSearch() : RouteSearch(SearchLimits{QueueCapacity, RouteCapacity}) {}

RouteSearch::RouteSearch(SearchLimits limits)
    : m_limits(limits), m_families(limits.queueCapacity, limits.routeRoom)
{
    Q_ASSERT(limits.queueCapacity >= 1 && limits.routeCapacity >= 1 && limits.routeRoom >= 1);
}

SearchEnd RouteSearch::RunSearch(const MapData& map, Cell start, SearchHost& host)
{
    if (m_running)
        throw Failure(QStringLiteral("A search is already running"));
    const Running running(*this, map, host);

    // The first search gives the queue its slots, a power of two of them so that the ring needs no
    // division, with room for the eight children of a full queue's head; later searches reuse them.
    if (States.empty()) {
        States.resize(std::bit_ceil(size_t(m_limits.queueCapacity) + Accelerations.size()));
        m_slotMask = quint32(States.size() - 1);
    }
    emptyQueue();
    m_expansions = 0;
    m_longestRoute = 0;
    m_routeMoves = 0;
    m_end.reset();
    buildGrid(m_families.next());

    const FamilyRef family = m_families.start(start.col, start.row, setNumber(start.col, start.row));
    state(0) = TSearchState{start.col, start.row, 0, 0, 0, family};
    LastState = 0;
    // Without the host the map stays as it is, and so does the way of the route test.
    if (m_traceBuffer || m_callsHost)
        return ExpandQueue<true, RouteTest::Any>();
    if (m_families.setsOn())
        return ExpandQueue<false, RouteTest::Sets>();
    if (m_marking)
        return ExpandQueue<false, RouteTest::Marks>();
    return ExpandQueue<false, RouteTest::Gathered>();
}

template <bool Hosted, RouteSearch::RouteTest Test> SearchEnd RouteSearch::ExpandQueue()
{
    while (LastState >= 0) {
        if (!ExpandState<Hosted, Test>(0) && m_end)
            return *m_end;
        removeHead();
    }
    return SearchEnd::QueueEmpty;
}

// A padded cell is one index, and a step by a velocity one index difference. The grid's entries and stride
// are held here, so that the expansion keeps them at hand.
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
    quint64 number(Position at) const { return entries[at] >> CellGrid::NumberShift; }
};

// A cell anywhere is a pair of coordinates, in 64 bits so that p + 3v never overflows.
struct RouteSearch::AnyCells {
    static constexpr bool Padded = false;
    struct Position {
        qint64 col;
        qint64 row;
        friend Position operator+(Position a, Position b) { return {a.col + b.col, a.row + b.row}; }
    };
    const CellGrid& grid;
    const quint64* routeSet; // the head's route set, where route sets are kept

    Position position(qint64 col, qint64 row) const { return {col, row}; }
    Position step(qint64 vx, qint64 vy) const { return {vx, vy}; }
    CellGrid::Kind kind(Position at) const { return grid.kind(at.col, at.row); }
    quint64 number(Position at) const
    {
        return quint64(at.col) < grid.cols() && quint64(at.row) < grid.rows()
                   ? grid.routeNumber(at.col, at.row)
                   : 0;
    }
};

template <bool Hosted, RouteSearch::RouteTest Test> bool RouteSearch::ExpandState(qint32 slot)
{
    // The head stays in its slot while it is expanded: its children are written to the free slots behind
    // the tail.
    const TSearchState& head = state(slot);
    ++m_expansions;
    if constexpr (Hosted) {
        if (m_traceBuffer)
            m_traceBuffer->add(head.X, head.Y, head.VX, head.VY);
        if (m_callsHost && !callHost(head)) {
            m_end = SearchEnd::Stopped;
            return false;
        }
    }
    // The padded grid serves the route sets alone.
    if ((Test == RouteTest::Sets || Test == RouteTest::Any) && m_expansions == m_padAtExpansion) {
        m_grid.buildPadded();
        newGridMark();
    }
    checkRoute(head);
    if (Test == RouteTest::Marks || (Test == RouteTest::Any && m_marking)) {
        const bool held =
            m_families.grid(head.Family) == m_gridMark || m_grid.holds(head.X, head.Y, head.VX, head.VY);
        if (held && TryMovesMarked(head))
            return true;
        followHead(head);
        TryAccelerations(slot, AnyCells{m_grid, nullptr});
        return false;
    }
    const quint64* routeSet = Test == RouteTest::Gathered ? nullptr
                              : Test == RouteTest::Sets   ? m_families.setWhereOn(head.Family)
                                                          : m_families.set(head.Family);
    // The members of a family made on the padded grid as it stands are covered by it, as their parent was.
    if (m_families.grid(head.Family) == m_gridMark || m_grid.covers(head.X, head.Y, head.VX, head.VY)) {
        const PaddedCells cells{m_grid, m_grid.entries(), m_grid.stride(), routeSet};
        if ((Test == RouteTest::Sets || routeSet) && TryMovesAtOnce(head, cells))
            return true;
        TryAccelerations(slot, cells);
    } else {
        TryAccelerations(slot, AnyCells{m_grid, routeSet});
    }
    return false;
}

template <typename Cells> void RouteSearch::TryAccelerations(qint32 slot, Cells cells)
{
    const TSearchState& head = state(slot);
    const typename Cells::Position p = cells.position(head.X, head.Y);
    // The look-ahead of the first acceleration settles the working velocity v for the whole expansion: once
    // it is (0,0), later probes look at the head's own cell and leave it so.
    // v is kept both as its components and as a step between cells.
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    typename Cells::Position v = cells.step(vx, vy);
    quint32 accepted = 0; // bit i for Accelerations[i]
#pragma GCC unroll 8
    for (size_t i = 0; i < Accelerations.size(); ++i) {
        const Acceleration a = Accelerations[i];
        if (!ProbeCell(cells, p + v, v + v, slot)) {
            vx = vy = 0;
            v = cells.step(0, 0);
        }
        if (TryMove(cells, p + v, v + cells.step(a.x, a.y), vx + a.x, vy + a.y, slot))
            accepted |= 1u << i;
        if (m_end)
            return;
    }
    if constexpr (Cells::Padded)
        pushFamily(head, vx, vy, accepted, Accelerations.data(), qint64(cells.number(p + v)), m_gridMark);
    else
        pushFamily(head, vx, vy, accepted, Accelerations.data(),
                   setNumber(qint32(head.X + vx), qint32(head.Y + vy)), 0);
}

// The same expansion with all eight moves tested at once, where no goal is in its reach. Without a goal the
// look-ahead paints nothing and gives the same answer at every acceleration, so the working velocity v is
// settled before the moves; the eight targets p + 2v + a are then the cells around p + 2v, and a move is
// accepted where the cell is on the map, not a wall and not on the route. The route set holds the walls and
// the cells off the map too, so the three tests are its bits around that cell. The expansion is handed to
// TryAccelerations, before anything is done, when the look-ahead cell, the head's own cell (where a braked
// look-ahead looks) or any of the targets is a goal, so the painting, the solution and every failure are
// that routine's; the one failure left here, a full queue, is pushFamily's for both.
bool RouteSearch::TryMovesAtOnce(const TSearchState& head, const PaddedCells& cells)
{
    const qint64 p = cells.position(head.X, head.Y);
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    qint64 v = cells.step(vx, vy);
    const CellGrid::Kind ahead = cells.kind(p + 3 * v);
    if (ahead == CellGrid::Goal || cells.kind(p) == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free) {
        vx = vy = 0;
        v = 0;
    }
    const quint32 around = cells.entries[p + 2 * v];
    if (around & CellGrid::GoalAround)
        return false;
    const quint64 open =
        ~RouteFamilies::SetAround(cells.routeSet, around >> CellGrid::NumberShift, m_grid.routeColumn()) &
        m_aroundMoves.bits;
    pushFamily(head, vx, vy, open, m_aroundMoves.accelerations.data(), qint64(cells.number(p + v)),
               m_gridMark);
    return true;
}

namespace {

// The moves of TryMovesMarked: the cells around a cell that a move may land on, as bits, and the acceleration
// of each bit. The cell (dx, dy) from it is bit 7 + 8 * (dx + 1) + (dy + 1), as OpenAround gives them.
struct MarkedMoves {
    quint64 bits = 0;
    std::array<Acceleration, 64> accelerations{};
};
constexpr MarkedMoves MarkedMovesOf()
{
    MarkedMoves moves;
    for (const Acceleration a : Accelerations) {
        const int bit = 7 + 8 * (a.x + 1) + (a.y + 1);
        moves.bits |= quint64(1) << bit;
        moves.accelerations[size_t(bit)] = a;
    }
    return moves;
}
constexpr MarkedMoves Marked = MarkedMovesOf();

// Which of the three cells from `first` on, in a row of the grid's table, have `Value` in the `Bits` of their
// byte (for a move's target: free, and not marked as on the route): bits 7, 15 and 23, one per byte. Each
// byte of `differ` is 0 for such a cell and at most 15 otherwise, so adding 0x7F to it sets its top bit
// exactly when it is not 0, and carries into no other byte.
template <quint8 Bits, quint8 Value> quint64 OpenRun(const quint8* first)
{
    static_assert(Bits < 0x10 && (Value & ~Bits) == 0);
    constexpr quint32 EachByte = 0x01010101u;
    const quint32 bytes = qFromLittleEndian<quint32>(first);
    const quint32 differ = (bytes & Bits * EachByte) ^ Value * EachByte;
    return ~(differ + 0x7F * EachByte) & 0x00808080u;
}

// The cells of the 3 x 3 block around `centre` in the grid's table whose byte has `Value` in its `Bits`, as
// OpenRun gives them for each row of three, the rows one bit apart: bit 7 + 8 * (dx + 1) + (dy + 1) for the
// cell (dx, dy) from the centre, as Marked has them.
template <quint8 Bits, quint8 Value> quint64 BlockWhere(const quint8* centre, qint64 stride)
{
    return OpenRun<Bits, Value>(centre - stride - 1) | OpenRun<Bits, Value>(centre - 1) << 1 |
           OpenRun<Bits, Value>(centre + stride - 1) << 2;
}

} // namespace

void RouteSearch::followHead(const TSearchState& head)
{
    m_families.follow(head.Family,
                      [this](qint32 col, qint32 row, bool on) { m_grid.markRoute(col, row, on); });
}

// TryMovesAtOnce on the grid's table, which holds the kinds, the cells next to a goal and the marks of the
// route followed. The look-ahead cell p + 3v is looked up with a bounds test; the cells around p + 2v lie in
// the table, as that cell is on the rectangle: it is p when the look-ahead fails, else halfway between the
// cell one velocity on and the free look-ahead cell, both on it.
// The children of a head that stays on its cell move to the cells around it, and which of those its route
// holds is known to its family (RouteFamilies::near): then the marks are not needed, and not made. Else the
// marks are made those of the head's route first, and a family that moves is told which of the cells around
// its own the route holds.
bool RouteSearch::TryMovesMarked(const TSearchState& head)
{
    const quint8* table = m_grid.table();
    const qint64 stride = m_grid.tableStride();
    qint64 vx = head.VX;
    qint64 vy = head.VY;
    const CellGrid::Kind ahead = m_grid.tableKind(head.X + 3 * vx, head.Y + 3 * vy);
    if (ahead == CellGrid::Goal)
        return false;
    if (ahead != CellGrid::Free)
        vx = vy = 0;
    // The cell around which the targets lie. Where the head brakes it is the head's own, at which the
    // look-ahead then looks; where it does not, no probe looks at that cell, and a goal there only hands the
    // expansion over.
    const qint64 p = m_grid.tableIndex(head.X, head.Y);
    const qint64 around = p + 2 * (vy * stride + vx);
    if (table[around] & CellGrid::GoalAround || (table[around] & CellGrid::KindBits) == CellGrid::Goal)
        return false;
    const bool stays = (vx | vy) == 0;
    const quint32 near = m_families.near(head.Family);
    if (stays && near != RouteFamilies::NearUnknown) {
        const quint64 open = BlockWhere<CellGrid::KindBits, CellGrid::Free>(table + around, stride) &
                             ~quint64(near) & Marked.bits;
        pushFamily<RouteFamilies::Sets::Off>(head, 0, 0, open, Marked.accelerations.data(),
                                             RouteFamilies::NoCell, m_gridMark);
        return true;
    }
    followHead(head);
    const quint64 open =
        BlockWhere<CellGrid::KindBits | CellGrid::OnRoute, CellGrid::Free>(table + around, stride) &
        Marked.bits;
    // The route's cells around the children's cell, on the rectangle: it is the cell one velocity on.
    const quint32 childrenNear =
        stays
            ? near
            : quint32(BlockWhere<CellGrid::OnRoute, CellGrid::OnRoute>(table + p + vy * stride + vx, stride) &
                      Marked.bits);
    pushFamily<RouteFamilies::Sets::Off>(head, vx, vy, open, Marked.accelerations.data(),
                                         RouteFamilies::NoCell, m_gridMark, childrenNear);
    return true;
}

template <typename Cells>
bool RouteSearch::ProbeCell(const Cells& cells, typename Cells::Position at, typename Cells::Position offset,
                            qint32 slot)
{
    const CellGrid::Kind kind = cells.kind(at + offset);
    if (kind == CellGrid::Goal)
        paintRoute(state(slot));
    return kind == CellGrid::Free || kind == CellGrid::Goal;
}

template <typename Cells>
bool RouteSearch::TryMove(const Cells& cells, typename Cells::Position at, typename Cells::Position step,
                          qint64 columnVelocity, qint64 rowVelocity, qint32 slot)
{
    const typename Cells::Position target = at + step;
    const CellGrid::Kind kind = cells.kind(target);
    if (kind == CellGrid::Goal) {
        SaveSolution(slot, columnVelocity, rowVelocity);
        return false;
    }
    // Off the map, on the route or a wall: each rejects the move and has no other effect, so the three tests
    // are taken together, without a branch for each (for an off-map cell the route test reads the number 0,
    // and its answer does not count).
    return (kind != CellGrid::OffMap) & !onRoute(cells, slot, target) & (kind != CellGrid::Wall);
}

void RouteSearch::SaveSolution(qint32 slot, qint64 columnVelocity, qint64 rowVelocity)
{
    const TSearchState& s = state(slot);
    QByteArrayList lines;
    lines.reserve(s.PathLast + 1);
    qint64 prevCol = 0;
    qint64 prevRow = 0;
    // One line and one painted cell per step of the route; position 0, the start cell, is not repainted.
    m_purpleKnown = false;
    CellCanvas* image = m_image;
    forEachPosition(s, [&](qint32 j, qint32 col, qint32 row) {
        if (j > 0) {
            lines.append(QByteArray::number(col - prevCol) + ',' + QByteArray::number(row - prevRow));
            PaintCell(image, RouteColour(j), col, row, m_map->MapWidth);
        }
        prevCol = col;
        prevRow = row;
    });
    lines.append(QByteArray::number(columnVelocity) + ',' + QByteArray::number(rowVelocity));
    m_routeMoves = qint32(lines.size());
    if (m_host->writesSolution())
        WriteLines(m_host->solutionFileName(), lines);
    m_host->showSaved();
    m_end = SearchEnd::Solved;
}

template <RouteFamilies::Sets S>
void RouteSearch::pushFamily(const TSearchState& head, qint64 columnVelocity, qint64 rowVelocity,
                             quint64 accepted, const Acceleration* accelerations, qint64 cellNumber,
                             quint32 grid, quint32 near)
{
    if (accepted == 0)
        return;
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
    const quint32 last = m_head + quint32(LastState);
    quint32 tail = last;
    do {
        const Acceleration a = accelerations[std::countr_zero(accepted)];
        States[++tail & m_slotMask] = TSearchState{x, y, vx + a.x, vy + a.y, index, family};
        accepted &= accepted - 1;
    } while (accepted != 0);
    const qint32 count = qint32(tail - last);
    if (qint64(LastState) + 1 + count > m_limits.queueCapacity)
        throw Failure(QStringLiteral("Search queue is full (%1 states)").arg(m_limits.queueCapacity));
    const bool moved = (columnVelocity | rowVelocity) != 0;
    m_families.add<S>(head.Family, moved, x, y, index, cellNumber, grid, near);
    LastState += count;
}

void RouteSearch::removeHead()
{
    m_head = (m_head + 1) & m_slotMask;
    --LastState;
}

void RouteSearch::emptyQueue()
{
    m_families.clear();
    m_gatheredRoute = NoRoute;
    m_head = 0;
    LastState = -1;
}

void RouteSearch::checkRoute(const TSearchState& head)
{
    if (head.PathLast >= m_limits.routeCapacity)
        throw Failure(QStringLiteral("Route is too long (%1 positions)").arg(m_limits.routeCapacity));
    // The queue is in the order of route length (a child's route is its parent's and one position more, and
    // children join at the tail), so the head's route is the longest yet.
    Q_ASSERT(head.PathLast + 1 >= m_longestRoute);
    m_longestRoute = head.PathLast + 1;
}

bool RouteSearch::callHost(const TSearchState& head)
{
    if (m_tracing)
        m_host->stateExpanding(head.X, head.Y, head.VX, head.VY);
    if (!m_purpleKnown || head.X != m_purpleCol || head.Y != m_purpleRow)
        paintHead(head);
    return !m_events || --m_untilEventsDue > 0 || handEvents(head);
}

void RouteSearch::paintHead(const TSearchState& head)
{
    // Without an image area painting does nothing but fail on a map of no width.
    if (m_image || m_map->MapWidth == 0)
        PaintCell(m_image, clPurple, head.X, head.Y, m_map->MapWidth);
    m_purpleKnown = true;
    m_purpleCol = head.X;
    m_purpleRow = head.Y;
}

bool RouteSearch::handEvents(const TSearchState& head)
{
    const SearchHost::EventsDue due = m_host->eventsDue(m_expansions == 1);
    m_untilEventsDue = std::max(due.askAgainIn, 1);
    if (!due.now)
        return true;
    // Whatever the window does meanwhile may paint over the cell last painted purple, or change its size.
    m_purpleKnown = false;
    if (!m_host->processEvents())
        return false;
    if (!m_map->sameGrid(m_gridHold))
        buildGrid(head.Family);
    return true;
}

void RouteSearch::newGridMark()
{
    // No family carries the new mark, nor 0.
    if (++m_gridMark == 0)
        m_gridMark = 1;
}

void RouteSearch::buildGrid(FamilyRef oldest)
{
    m_grid.build(*m_map);
    m_gridHold = m_map->holdGrid();
    newGridMark();
    m_gatheredRoute = NoRoute;
    const quint64 cells = m_grid.routeCells();
    const quint64 column = m_grid.routeColumn();
    const bool sets = cells <= RouteSetCells;
    // The new table holds no marks.
    m_marking = !sets && m_grid.hasTable();
    m_families.unfollow();
    // A padded grid takes longer to build than a short search gains from it: it is built once the search
    // has made one expansion for every 32 of its cells. It serves the route sets.
    const quint64 padded = sets ? m_grid.paddedCells() : 0;
    m_padAtExpansion = padded > 0 ? m_expansions + 1 + qint64(padded / 32) : -1;
    // Walls and cells off the map, the rectangle's border among them, are in every route set.
    m_families.rebuildSets(
        sets ? cells : 0, [this](quint64 number) { return m_grid.routeNumberBlocked(number); },
        [this](qint32 col, qint32 row) { return setNumber(col, row); }, oldest);
    // The eight accelerations as the bits of a window of the route set around a cell.
    const quint64 spacing = RouteFamilies::AroundSpacing(column);
    m_aroundMoves.bits = 0;
    for (const Acceleration a : Accelerations) {
        const quint64 bit = RouteFamilies::AroundBit(a.x, a.y, spacing);
        m_aroundMoves.bits |= quint64(1) << bit;
        m_aroundMoves.accelerations[bit] = a;
    }
}

std::vector<Cell> RouteSearch::headRoute()
{
    std::vector<Cell> route;
    if (LastState < 0)
        return route;
    const TSearchState& head = state(0);
    route.reserve(size_t(head.PathLast + 1));
    forEachPosition(head, [&](qint32, qint32 col, qint32 row) { route.push_back({col, row}); });
    return route;
}

void RouteSearch::paintRoute(const TSearchState& s)
{
    m_purpleKnown = false;
    CellCanvas* image = m_image;
    if (!image) {
        // Nothing is drawn; one call fails as every call would on a map of no width.
        PaintCell(nullptr, RouteColour(0), s.X, s.Y, m_map->MapWidth);
        return;
    }
    forEachPosition(s, [&](qint32 j, qint32 col, qint32 row) {
        PaintCell(image, RouteColour(j), col, row, m_map->MapWidth);
    });
}

template <typename Cells>
bool RouteSearch::onRoute(const Cells& cells, qint32 slot, typename Cells::Position cell)
{
    const quint64 cellNumber = cells.number(cell);
    if (cells.routeSet)
        return RouteFamilies::SetHolds(cells.routeSet, cellNumber);
    if constexpr (!Cells::Padded) {
        if (m_marking)
            return m_grid.onRoute(cell.col, cell.row);
    }
    const FamilyRef family = state(slot).Family;
    if (m_families.route(family) != m_gatheredRoute ||
        m_families.routes().generation() != m_gatheredGeneration)
        gatherRoute(family);
    return m_routeCells.contains(cellNumber);
}

void RouteSearch::gatherRoute(FamilyRef family)
{
    // The children of one expansion are expanded one after another and share their route: gather its cells
    // once for all of them. A route holds each cell in one run only.
    const RouteRef route = m_families.route(family);
    const RouteStore& routes = m_families.routes();
    m_gatheredRoute = route;
    m_gatheredGeneration = routes.generation();
    size_t runs = 0;
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent)
        ++runs;
    m_routeCells.clear(runs);
    for (RouteRef ref = route; ref != NoRoute; ref = routes[ref].parent) {
        const qint64 number = setNumber(routes[ref].col, routes[ref].row);
        if (number != RouteFamilies::NoCell)
            m_routeCells.insert(quint64(number));
    }
}

} // namespace trasa
