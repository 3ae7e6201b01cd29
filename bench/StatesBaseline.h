/*
 * Runs a breadth-first search over states of position and velocity until a goal is met, the queue
 * empties, the events ask for a stop or the state limit is hit. RunSearch clears what the run
 * before left, calls Search and turns its result or exception into the outcome. Search expands the
 * front of the queue and records unseen successors in the seen set, the parent list and the queue
 * together; RouteOf follows the parents back to the start. The map must outlive the call, as only
 * its address is kept.
 */
#pragma once

#include "Colours.h"
#include "Failure.h"
#include "MapData.h"
#include "PaintCell.h"
#include "RouteFound.h"
#include "SearchEvents.h"
#include "SearchOptions.h"
#include "SearchOutcome.h"
#include "TextFile.h"
#include "TraceBuffer.h"

#include <QByteArrayList>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <new>
#include <unordered_set>
#include <vector>

namespace trasa::bench {

// The search that takes each state once, written plainly and apart from StateSearch, with its rules stated
// here on their own: a std::deque as the queue, a std::unordered_set of the packed states seen, a vector of
// parent nodes for the routes, and every painting made as the rules say it. It is kept to measure
// StateSearch against and to check StateSearch by.
class StatesBaseline {
public:
    // Node numbers have 32 bits with the top value reserved for NoParent, so a larger limit must
    // not pass 2^32 - 1.
    explicit StatesBaseline(qint64 maxStates = 50'000'000) : m_maxStates(maxStates) {}

    SearchOutcome RunSearch(const MapData& map, Cell start, const SearchOptions& options)
    {
        m_outcome = SearchOutcome{};
        m_reached = 0;
        m_map = &map;
        m_options = options;
        m_parents.clear();
        m_seen.clear();
        m_queue.clear();
        // The outcome is completed before a failure is rethrown, so the getters still describe a
        // search that threw. The limit field, set just before the throw in Search, is what tells
        // LimitReached from Failed.
        try {
            m_outcome.end = Search(start);
        } catch (const Failure& failure) {
            m_outcome.end = m_outcome.limit ? SearchEnd::LimitReached : SearchEnd::Failed;
            m_outcome.failure = failure.text();
            throw;
        } catch (const std::bad_alloc&) {
            m_outcome.end = SearchEnd::Failed;
            m_outcome.failure = QStringLiteral("Out of memory.");
            throw;
        }
        return m_outcome;
    }
    SearchOutcome outcome() const { return m_outcome; }
    qint64 expansions() const { return m_outcome.expansions; }
    qint64 statesReached() const { return m_reached; }

private:
    struct State {
        qint32 x, y, vx, vy;
        quint32 node;     // its entry in m_parents
        qint32 positions; // of its route
    };
    struct Parent {
        qint32 x, y;
        quint32 parent; // NoParent for the start
    };
    static constexpr quint32 NoParent = 0xFFFFFFFFu;
    // A state packed into 64 bits, 16 for each of its numbers: enough for the maps that it is run on.
    static quint64 Pack(qint64 x, qint64 y, qint64 vx, qint64 vy)
    {
        // Each number is kept modulo 65536, so -1 becomes 0xFFFF and Pack(1, 2, -1, 0) is
        // 0x00010002FFFF0000. A coordinate of 65536 would pack like 0 and make two states look the
        // same.
        return quint64(quint16(x)) << 48 | quint64(quint16(y)) << 32 | quint64(quint16(vx)) << 16 |
               quint64(quint16(vy));
    }

    bool OnMap(qint64 x, qint64 y) const
    {
        // Rows may differ in length, so x is checked against its own row, and only after y is
        // known to be a row. At relies on this check having passed.
        return x >= 0 && y >= 0 && y < m_map->rowCount() && x < m_map->row(qsizetype(y)).size();
    }
    char At(qint64 x, qint64 y) const { return m_map->row(qsizetype(y))[qsizetype(x)]; }

    std::vector<Parent> RouteOf(quint32 node) const
    {
        std::vector<Parent> route;
        for (quint32 at = node; at != NoParent; at = m_parents[at].parent)
            route.push_back(m_parents[at]);
        std::reverse(route.begin(), route.end());
        return route;
    }

    SearchEnd Search(Cell start)
    {
        m_parents.push_back({start.col, start.row, NoParent});
        m_queue.push_back({start.col, start.row, 0, 0, 0, 1});
        m_seen.insert(Pack(start.col, start.row, 0, 0));
        m_reached = 1;
        qint64 askIn = 1;
        while (!m_queue.empty()) {
            const State head = m_queue.front();
            m_queue.pop_front();
            ++m_outcome.expansions;
            if (m_options.trace)
                m_options.trace->add(qint32(head.x), qint32(head.y), qint32(head.vx), qint32(head.vy));
            PaintCell(m_options.canvas, clPurple, qint32(head.x), qint32(head.y), m_map->MapWidth);
            if (m_options.events && --askIn == 0) {
                const SearchEvents::Due due = m_options.events->eventsDue(m_outcome.expansions == 1);
                // The events are asked only when the countdown is exactly 0, so an answer below 1
                // is raised to 1; otherwise --askIn would step past 0 and they would not be asked
                // again.
                askIn = std::max<qint64>(due.askAgainIn, 1);
                if (due.now && !m_options.events->processEvents())
                    return SearchEnd::Stopped;
            }
            m_outcome.longestRoute = std::max(m_outcome.longestRoute, head.positions);
            // Braking clears these copies, and can change them only at the first acceleration
            // tried, so the accelerations and the children built later share one velocity. At
            // (10,10) with velocity (2,0) the probe is (16,10); a wall there leaves (0,0), and
            // later probes look at (10,10) itself.
            qint64 vx = head.vx;
            qint64 vy = head.vy;
            std::vector<std::pair<qint64, qint64>> accepted;
            for (qint64 ax = -1; ax <= 1; ++ax) {
                for (qint64 ay = -1; ay <= 1; ++ay) {
                    if (ax == 0 && ay == 0)
                        continue;
                    // Three velocities ahead: a goal there paints the route, off the map or a wall brakes.
                    const qint64 qx = head.x + 3 * vx;
                    const qint64 qy = head.y + 3 * vy;
                    if (OnMap(qx, qy) && At(qx, qy) == 'C') {
                        const std::vector<Parent> route = RouteOf(head.node);
                        for (std::size_t j = 0; j < route.size(); ++j)
                            PaintCell(m_options.canvas, RouteColour(qint32(j)), qint32(route[j].x),
                                      qint32(route[j].y), m_map->MapWidth);
                    }
                    if (!OnMap(qx, qy) || At(qx, qy) == 'X') {
                        vx = 0;
                        vy = 0;
                    }
                    // The child will stand at head + v with velocity v + a, so this is the cell
                    // that its own velocity leads to next. From (10,10) with v (2,0) and a (1,0),
                    // the child is at (12,10) with velocity (3,0), and the cell tested is (15,10).
                    const qint64 tx = head.x + vx + vx + ax;
                    const qint64 ty = head.y + vy + vy + ay;
                    if (!OnMap(tx, ty))
                        continue;
                    if (At(tx, ty) == 'C') {
                        Save(RouteOf(head.node), vx + ax, vy + ay);
                        return SearchEnd::Solved;
                    }
                    if (At(tx, ty) != 'X')
                        accepted.push_back({ax, ay});
                }
            }
            std::vector<State> fresh;
            for (const auto& [ax, ay] : accepted) {
                // The node is the index that the child's entry will get in m_parents: with 5
                // entries there, the second fresh child gets 6. This holds because skipped
                // children take no number and the loop below appends in the same order.
                const State child{qint32(head.x + vx),
                                  qint32(head.y + vy),
                                  qint32(vx + ax),
                                  qint32(vy + ay),
                                  quint32(m_parents.size() + fresh.size()),
                                  head.positions + 1};
                if (!m_seen.count(Pack(child.x, child.y, child.vx, child.vy)))
                    fresh.push_back(child);
            }
            // Checked for the whole batch before anything is stored: with a limit of 10, 7 states
            // reached and 4 fresh, the search throws and statesReached() stays 7.
            if (m_reached + qint64(fresh.size()) > m_maxStates) {
                m_outcome.limit = SearchLimit::TooManyStates;
                throw Failure(QStringLiteral("Search is too large (%1 states)").arg(m_maxStates));
            }
            for (const State& child : fresh) {
                m_seen.insert(Pack(child.x, child.y, child.vx, child.vy));
                m_parents.push_back({child.x, child.y, head.node});
                m_queue.push_back(child);
                ++m_reached;
            }
        }
        return SearchEnd::QueueEmpty;
    }

    void Save(const std::vector<Parent>& route, qint64 wx, qint64 wy)
    {
        QByteArrayList lines;
        // Starts at 1 because a difference needs an earlier position; a route of the start alone
        // gives just the final line.
        for (std::size_t j = 1; j < route.size(); ++j) {
            lines.append(QByteArray::number(qint64(route[j].x) - route[j - 1].x) + ',' +
                         QByteArray::number(qint64(route[j].y) - route[j - 1].y));
            PaintCell(m_options.canvas, RouteColour(qint32(j)), qint32(route[j].x), qint32(route[j].y),
                      m_map->MapWidth);
        }
        lines.append(QByteArray::number(wx) + ',' + QByteArray::number(wy));
        // Counted even without a routeFound; with one, the file is written before solutionWritten
        // is called.
        m_outcome.routeMoves = qint32(lines.size());
        if (m_options.routeFound) {
            WriteLines(m_options.routeFound->solutionFileName(), lines);
            m_options.routeFound->solutionWritten();
        }
    }

    qint64 m_maxStates;
    const MapData* m_map = nullptr;
    SearchOptions m_options;
    SearchOutcome m_outcome;
    qint64 m_reached = 0;
    std::deque<State> m_queue;
    std::unordered_set<quint64> m_seen;
    // Indexed by State::node. Entries are not removed during a run, so node numbers stay valid
    // after their states have left the queue.
    std::vector<Parent> m_parents;
};

} // namespace trasa::bench
