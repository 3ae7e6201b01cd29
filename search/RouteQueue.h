#pragma once

#include "CellGrid.h"
#include "Failure.h"
#include "MoveRules.h"
#include "QueuedCells.h"
#include "RouteFamilies.h"
#include "SearchPainter.h"
#include "TSearchState.h"
#include "TraceBuffer.h"
#include "TwoEndedBuffer.h"

#include <QtGlobal>

#include <bit>
#include <functional>
#include <vector>

namespace trasa {

// The queue of the route search: a ring of entries, the families that hold the queued states' routes, and
// the runs of states that repeat for ever.
//
// The ring's head is its logical slot 0, so removing the head moves nothing; an entry is one state or a
// run (TSearchState::isRun), and the states are queued in the order of their levels (the route index of a
// state's own position). The children of one expansion stand on the same cell with the same route, so that
// route is stored once for all of them, as a family (RouteFamilies).
//
// Most states of a long search repeat for ever (MoveRules::RepeatsForEver): the child of such a state
// stands on its cell with its velocity and its route holds the same cells, so while the map stays the same
// it expands exactly as its parent did. Such children are queued as runs: one entry for adjacent ones of one
// level, whose members each hold their route without a family. A run is expanded at once and queued again
// behind the tail, merged with the run there if that is of the next level; after a map replaced under the
// search every run is dissolved into ordinary states again.
//
// Invariants:
// - the ring has room for the capacity and eight more, and an entry holds a state at least, so the eight
//   slots behind the tail are always free (push, putMemberAtHead);
// - every live family has a queued member, so live families are at most the queued states, which the
//   families' shared sets rely on (push makes no family for no child; RouteFamilies::add asserts it);
// - a run's members are of its entry's level, adjacent in queue order, and stand where their states would.
class RouteQueue {
public:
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

    // A queue of up to `capacity` states, whose families' routes take `routeRoom` stretches before the route
    // store first compacts. The runs note what the painter painted and where the grid has goals.
    RouteQueue(qint32 capacity, qsizetype routeRoom, const SearchPainter& painter, const CellGrid& grid);
    RouteQueue(const RouteQueue&) = delete;
    RouteQueue& operator=(const RouteQueue&) = delete;

    // For a new search, whose expanded states are traced to `trace` (null for none): an empty queue. The
    // first search gives the ring its slots, a power of two of them so that it needs no division; later
    // searches reuse them.
    void begin(TraceBuffer* trace);
    // The first state, alone in the queue.
    void startWith(const TSearchState& start);
    // Empties the queue; Keep leaves the runs' members for the queue kept by keepLastQueue().
    enum class Runs { Free, Keep };
    void clear(Runs runs = Runs::Free);

    qint32 capacity() const { return m_capacity; }
    // The queued states, a run's members each, the head being expanded included.
    qint32 queuedStates() const { return m_queued; }
    TSearchState& state(qint32 slot) { return m_ring[(m_head + quint32(slot)) & m_slotMask]; }
    const TSearchState& state(qint32 slot) const { return m_ring[(m_head + quint32(slot)) & m_slotMask]; }
    // Whether the queue filled up in the current or last search.
    bool overflowed() const { return m_overflowed; }

    RouteFamilies& families() { return m_families; }
    const RouteFamilies& families() const { return m_families; }

    // Queues the children of the head with the working velocity v: all at the head's cell + v, one with the
    // velocity v + the acceleration for each accepted one, in the order of their bits in `accepted`: bit b
    // for accelerations[b]; fails when they do not fit. A child that repeats for ever joins a run
    // (queueRepeat).
    // cellNumber is the number of the children's cell in the route sets (RouteTest::cellNumber);
    // `gridVersion` is the version of the grid as it stands for a family made on it, or 0.
    // `near`: for children on another cell than the head's where route sets are off, which of the cells
    // around theirs their route holds (RouteFamilies::near).
    // `S`: Off where the caller knows that route sets are off.
    template <RouteFamilies::Sets S = RouteFamilies::Sets::AsTheyAre>
    Q_ALWAYS_INLINE void push(const TSearchState& head, qint64 columnVelocity, qint64 rowVelocity,
                              quint64 accepted, const MoveRules::Acceleration* accelerations,
                              qint64 cellNumber, quint32 gridVersion,
                              quint32 near = RouteFamilies::NearUnknown);
    // Takes the expanded state off the head.
    Q_ALWAYS_INLINE void removeHead();
    [[noreturn]] void failFull();

    // The run of that number, as an entry's runNumber() gives it.
    Run& run(quint32 number) { return m_runs[number]; }
    // The run at the head, all of whose members of `level` are expanded: queued again at the next level,
    // merged with the run at the tail if that is of it, and its entry taken off the head. Its states stay
    // counted, as each added its child and went.
    void requeueHeadRun(quint32 number, qint32 level);
    // Puts the run's member k at the head, as an ordinary state of `level` in the slot before the run's
    // entry, with the loose family (RouteFamilies::loose, whose set takes its numbers from cellNumber). Its
    // child, queued by push(), is the member itself where it stands in its run; memberDone() ends that.
    void putMemberAtHead(quint32 number, size_t k, qint32 level,
                         const std::function<qint64(qint32 col, qint32 row)>& cellNumber);
    void memberDone() { m_memberExpanded = -1; }
    // Makes every run in the queue ordinary states again, in queue order, and gives every queued state a
    // family again, in that order.
    void dissolveRuns();
    // Changes whenever dissolveRuns() runs.
    quint64 dissolutions() const { return m_dissolutions; }

    // Keeps the queue as it stands readable by countKept() once the search has ended: where it lies in the
    // ring, whose slots and runs the next search alone writes again.
    void keepLastQueue();
    // Counts the queued states by their cells, a run's members each: those queued at this moment, the head
    // being expanded among them; or those of the queue kept by keepLastQueue().
    void countQueued(QueuedCells& cells) const;
    void countKept(QueuedCells& cells) const;
    // The states in the queue kept by keepLastQueue().
    qint32 keptStates() const { return m_lastQueueStates; }

private:
    // The queued entries as they stand: the ring's slot of the first and how many there are.
    struct QueuedEntries {
        quint32 head;
        qint32 count;
    };
    QueuedEntries queuedEntries() const;
    // Calls visit(col, row, n) for the states of the `entries` queued entries from the ring's slot `head` on,
    // in queue order, n adjacent ones on one cell at a time.
    template <typename Visit> void forEachQueued(quint32 head, qint32 entries, Visit visit) const;
    // Queues the one child of the head, which repeats for ever, in the run at the tail if that is of its
    // level, else in a new one.
    void queueRepeat(const TSearchState& head);
    // Queues the run again behind the tail, at `level`: merged with the run there if that is of it, the
    // shorter one copied to the longer one's end.
    void requeueRun(quint32 number, qint32 level);
    quint32 newRun();
    void freeRun(quint32 number);
    void freeRuns();

    // The members that every expansion reads or writes come first.
    std::vector<TSearchState> m_ring; // logical slot i is m_ring[(m_head + i) & m_slotMask]
    quint32 m_head = 0;
    quint32 m_slotMask = 0;
    qint32 m_queued = 0;
    qint32 m_lastEntry = -1; // the logical slot of the last queued entry, -1 for none
    std::vector<Run> m_runs; // by number; the free ones are in m_freeRuns
    std::vector<quint32> m_freeRuns;
    quint64 m_dissolutions = 0;
    // While a run's member is expanded at the head (putMemberAtHead), its index in the run that follows the
    // head, else -1.
    qint64 m_memberExpanded = -1;
    TraceBuffer* m_trace = nullptr;
    qint32 m_capacity;
    bool m_overflowed = false;
    RouteFamilies m_families;
    const SearchPainter& m_painter;
    const CellGrid& m_grid;
    // The queue as the last search ended: the ring's slot of its head, its entries and its states.
    quint32 m_lastHead = 0;
    qint32 m_lastEntries = 0;
    qint32 m_lastQueueStates = 0;
    // Room that keeps what follows the queue in the search (the grid, the route test, the expansion's and the
    // driver's counters) at the offsets at which the expansion loop was measured fastest: without it the
    // deep maps without a trace run 7 to 9 % slower (BM_Search/deep*). Aligning the families or the route
    // test's windows instead does not help.
    [[maybe_unused]] char m_layoutRoom[16] = {};
};

template <RouteFamilies::Sets S>
inline void RouteQueue::push(const TSearchState& head, qint64 columnVelocity, qint64 rowVelocity,
                             quint64 accepted, const MoveRules::Acceleration* accelerations,
                             qint64 cellNumber, quint32 gridVersion, quint32 near)
{
    // No family without a member.
    if (accepted == 0)
        return;
    if ((accepted & (accepted - 1)) == 0 &&
        MoveRules::RepeatsForEver(head.VX, head.VY, {columnVelocity, rowVelocity},
                                  accelerations[std::countr_zero(accepted)])) {
        queueRepeat(head);
        return;
    }
    Q_ASSERT(m_lastEntry < m_queued && size_t(m_capacity) + 8 <= m_ring.size());
    // A child stands where the working velocity carries the head; both stay between cells of the map, so
    // they fit in 32 bits.
    const qint32 x = qint32(head.X + columnVelocity);
    const qint32 y = qint32(head.Y + rowVelocity);
    const qint32 vx = qint32(columnVelocity);
    const qint32 vy = qint32(rowVelocity);
    // Every child will record its own position, the same for all of them, at the next route index: record it
    // now, once.
    const qint32 index = head.PathLast + 1;
    // The children are written to the free slots behind the tail and counted as they are; they join the
    // queue once they are known to fit.
    const FamilyRef family = m_families.next();
    const quint32 last = m_head + quint32(m_lastEntry);
    quint32 tail = last;
    do {
        const MoveRules::Acceleration a = accelerations[std::countr_zero(accepted)];
        m_ring[++tail & m_slotMask] = TSearchState{x, y, vx + a.x, vy + a.y, index, family};
        accepted &= accepted - 1;
    } while (accepted != 0);
    const qint32 count = qint32(tail - last);
    if (qint64(m_queued) + count > m_capacity)
        failFull();
    const bool moved = (columnVelocity | rowVelocity) != 0;
    m_families.add<S>(head.Family, moved, x, y, index, cellNumber, gridVersion, near);
    m_queued += count;
    m_lastEntry += count;
}

inline void RouteQueue::removeHead()
{
    Q_ASSERT(!state(0).isRun());
    m_head = (m_head + 1) & m_slotMask;
    --m_queued;
    --m_lastEntry;
}

} // namespace trasa
