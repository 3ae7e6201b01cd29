#include "RecordingHost.h"
#include "StateRun.h"

#include "FailureText.h"
#include "QueuedCells.h"
#include "RouteSearch.h"
#include "StateSearch.h"
#include "TestFiles.h"
#include "WholeCopySearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

using namespace trasa;

namespace {

// What a window reads of a search when it shows it: the queue by cells, uncapped, and the head's level
// with how many of its level were expanded before it.
struct Shown {
    std::map<std::pair<qint32, qint32>, qint64> queued;
    qint64 total = 0;
    qint32 level = 0;
    qint64 levelBefore = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    os << "level " << s.level << " (" << s.levelBefore << " before), " << s.total << " queued:";
    for (const auto& [cell, n] : s.queued)
        os << " (" << cell.first << ',' << cell.second << ")x" << n;
    return os;
}

// The queue by cells as QueuedCells counts it, with its counts raised to the uncapped ones where they
// agree with the cap: any count over the cap must be read as the cap.
Shown FromQueuedCells(const QueuedCells& cells, const Shown& expected)
{
    Shown shown;
    shown.total = cells.total();
    for (const Cell& c : cells.cells()) {
        qint64 n = cells.count(c);
        const auto it = expected.queued.find({c.col, c.row});
        if (n == QueuedCells::MaxCount && it != expected.queued.end() && it->second > n)
            n = it->second;
        shown.queued[{c.col, c.row}] = n;
    }
    return shown;
}

struct QueueCase {
    const char* name;
    QByteArrayList rows; // or, where empty, the map file of the source tree that `file` names
    qint32 routeCapacity;
    qint32 every; // the host has its events processed at every so many expansions
    const char* file = nullptr;
};

void PrintTo(const QueueCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr qint32 Queue = RouteSearch::QueueCapacity;
constexpr qint32 NaiveRoute = 64;
using Naive = bench::WholeCopySearch<Queue, NaiveRoute>;

// The naive search's events and route found: it reads the queue at the expansions asked for.
class NaiveHost : public SearchEvents, public RouteFound {
public:
    NaiveHost(const Naive& search, std::set<qint64> at, QString fileName)
        : m_search(search), m_at(std::move(at)), m_fileName(std::move(fileName))
    {
    }
    Due eventsDue(bool) override { return {true, 1}; }
    bool processEvents() override
    {
        const qint64 e = m_search.expansions();
        const qint32 level = m_search.headLevel();
        const qint64 before = m_levelCounts[level]++;
        if (m_at.count(e)) {
            Shown& s = shown[e];
            s.level = level;
            s.levelBefore = before;
            m_search.forEachQueued([&](qint32 col, qint32 row) {
                ++s.queued[{col, row}];
                ++s.total;
            });
        }
        return true;
    }
    QString solutionFileName() override { return m_fileName; }
    void solutionWritten() override {}

    std::map<qint64, Shown> shown;

private:
    const Naive& m_search;
    std::set<qint64> m_at;
    QString m_fileName;
    std::map<qint32, qint64> m_levelCounts;
};

class QueueShown : public ::testing::TestWithParam<QueueCase> {};

// At every processing of events, the search's queue read by cells (a run's members each, while a run is
// expanded member by member among them) and the head's level are those of the naive search at the same
// expansion; once the search has ended, the queue read is the one that the last expansion left.
TEST_P(QueueShown, TheQueueByCellsAndTheLevelAreTheNaiveSearchsAtEachProcessing)
{
    const QueueCase& c = GetParam();
    TestFiles files;
    LoadedMap loaded;
    if (c.rows.isEmpty())
        loaded.start =
            LoadMap(loaded.map, QStringLiteral(TRASA_SOURCE_DIR "/") + QLatin1String(c.file), nullptr);
    else
        loaded = LoadRows(files, c.rows);
    const qint32 cols = loaded.map.MaxCol + 1;
    const qint32 rows = loaded.map.MaxRow + 1;

    RouteSearch search(SearchLimits{Queue, c.routeCapacity});
    // Traced to a buffer, as the solver traces, so that runs are expanded in bulk between the processings.
    RecordingHost host(files.path(QStringLiteral("a.txt")));
    host.onEventsDue = [&](bool) { return SearchEvents::Due{true, c.every}; };
    std::map<qint64, Shown> read;
    std::map<qint64, QueuedCells> cellsRead;
    host.onEvents = [&](int) {
        const qint64 e = search.expansions();
        Shown& s = read[e];
        s.level = search.headLevel();
        s.levelBefore = search.expandedOfLevelBefore();
        EXPECT_EQ(search.queuedAtEnd(), 0);
        QueuedCells& cells = cellsRead[e];
        cells.reset(cols, rows);
        search.countQueued(cells);
        s.total = search.queuedStates();
        return true;
    };
    std::optional<SearchEnd> end;
    const QString failure =
        FailureText([&] { end = search.RunSearch(loaded.map, loaded.start, host.options()).end; });
    ASSERT_FALSE(read.empty());

    std::set<qint64> at;
    for (const auto& [e, s] : read)
        at.insert(e);
    at.insert(search.expansions());
    Naive naive(SearchLimits{Queue, c.routeCapacity});
    NaiveHost naiveHost(naive, at, files.path(QStringLiteral("b.txt")));
    std::optional<SearchEnd> naiveEnd;
    const QString naiveFailure = FailureText([&] {
        naiveEnd = naive.RunSearch(loaded.map, loaded.start, {nullptr, nullptr, &naiveHost, &naiveHost}).end;
    });
    ASSERT_EQ(naive.expansions(), search.expansions());
    ASSERT_EQ(naiveFailure, failure);

    for (const auto& [e, s] : read) {
        const Shown& expected = naiveHost.shown.at(e);
        Shown shown = FromQueuedCells(cellsRead.at(e), expected);
        EXPECT_EQ(shown.total, s.total) << "expansion " << e;
        shown.level = s.level;
        shown.levelBefore = s.levelBefore;
        EXPECT_EQ(shown, expected) << "expansion " << e;
    }

    // The end: the queue of the last expansion, or none where the queue ran empty.
    QueuedCells last;
    last.reset(cols, rows);
    search.countQueued(last);
    Shown expected = naiveHost.shown.at(search.expansions());
    if (end == SearchEnd::QueueEmpty)
        expected = Shown{};
    const Shown shown = FromQueuedCells(last, expected);
    EXPECT_EQ(search.queuedAtEnd(), expected.total);
    EXPECT_EQ(shown.queued, expected.queued);
    EXPECT_EQ(shown.total, expected.total);
    EXPECT_EQ(search.queuedStates(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, QueueShown,
    ::testing::Values(
        // A goal at the 124th expansion; events at every expansion, then every seventh.
        QueueCase{"walled_seven",
                  {"XXXXXXX", "X.....X", "X.....X", "XS...CX", "X.....X", "X.....X", "XXXXXXX"},
                  NaiveRoute,
                  1},
        QueueCase{"walled_seven_every_7",
                  {"XXXXXXX", "X.....X", "X.....X", "XS...CX", "X.....X", "X.....X", "XXXXXXX"},
                  NaiveRoute,
                  7},
        // Every state brakes on the start cell and repeats: runs fill the queue at the 1429th expansion.
        QueueCase{
            "room_without_goal_every_13", {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"}, NaiveRoute, 13},
        QueueCase{
            "room_without_goal_every_1000", {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"}, NaiveRoute, 1000},
        // One state a level, a run of one, until the route is too long.
        QueueCase{"corridor", {"XXXXX", "XS.XX", "XXXXX", "XXXXX", "XXXXX"}, 40, 3},
        // Runs of many members, on several cells, until the route is too long.
        QueueCase{"branches", {"XXXXXXX", "X.XXXXX", "XS..XXX", "X.XXXXX", "XXXXXXX"}, 40, 5},
        QueueCase{
            "lanes", {"XXXXXXXXX", "XXXXXXXXX", "XX.S....X", "XXXXX.XXX", "XXXX...XX", "XXXXXXXXX"}, 40, 11},
        // The start alone: the queue runs empty.
        QueueCase{"walled_in", {"XXXXX", "XXXXX", "XXSXX", "XXXXX", "XXXXX"}, NaiveRoute, 1},
        QueueCase{"dead_end_lane", {}, 40, 1, "maps/dead-end-lane.txt"},
        QueueCase{"chicane_track", {}, NaiveRoute, 41, "maps/chicane-track.txt"},
        QueueCase{"hairpin_track", {}, NaiveRoute, 97, "maps/hairpin-track.txt"},
        QueueCase{"shaft", {}, 30, 101, "bench/shaft.txt"},
        QueueCase{"pocket", {}, 24, 1009, "bench/pocket.txt"}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

struct StateQueueCase {
    const char* name;
    const char* file; // a map file of the source tree
    qint32 every;     // events are processed at every so many expansions
    qint64 stopAt;    // the expansion at whose processing the search is stopped; 0 to let it end
};

void PrintTo(const StateQueueCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cells of the states expanded from the first'th on, `count` of them, as the trace has them.
Shown TraceWindow(const std::vector<Cell>& trace, qint64 first, qint64 count)
{
    Shown shown;
    for (qint64 i = first; i < first + count; ++i) {
        ++shown.queued[{trace[size_t(i)].col, trace[size_t(i)].row}];
        ++shown.total;
    }
    return shown;
}

class StateQueueShown : public ::testing::TestWithParam<StateQueueCase> {};

// The state search expands its queue first in first out, every state it queues, so the queue at the
// processing of events of an expansion holds the head and the states that the trace shows next. Read by
// cells it is so at every processing; once the search has ended, it is the queue at the stop, or none
// where the queue ran empty.
TEST_P(StateQueueShown, TheQueueByCellsIsTheStatesExpandedNext)
{
    const StateQueueCase& c = GetParam();
    TestFiles files;
    MapData map;
    const Cell start = LoadMap(map, QStringLiteral(TRASA_SOURCE_DIR "/") + QLatin1String(c.file), nullptr);
    const qint32 cols = map.MaxCol + 1;
    const qint32 rows = map.MaxRow + 1;
    // The whole search, for its trace: the same as that of the search below up to where that one stops.
    std::vector<Cell> trace;
    {
        StateSearch search;
        RecordingHost host(files.path(QStringLiteral("a.txt")));
        FailureText([&] { search.RunSearch(map, start, host.options()); });
        for (const TraceEntry& entry : host.trace())
            trace.push_back({entry.x, entry.y});
    }
    ASSERT_FALSE(trace.empty());

    StateSearch search;
    RecordingHost surroundings(files.path(QStringLiteral("b.txt")));
    surroundings.onEventsDue = [&](bool) { return SearchEvents::Due{true, c.every}; };
    std::map<qint64, QueuedCells> read;
    std::map<qint64, qint64> queued;
    surroundings.onEvents = [&](int) {
        const qint64 e = search.expansions();
        read[e].reset(cols, rows);
        search.countQueued(read[e]);
        queued[e] = search.queuedStates();
        EXPECT_EQ(search.queuedAtEnd(), 0);
        return e != c.stopAt;
    };
    std::optional<SearchOutcome> outcome;
    FailureText([&] { outcome = search.RunSearch(map, start, surroundings.options()); });
    int checked = 0;
    for (const auto& [e, cells] : read) {
        if (e - 1 + queued[e] > qint64(trace.size()))
            continue;
        const Shown expected = TraceWindow(trace, e - 1, queued[e]);
        const Shown shown = FromQueuedCells(cells, expected);
        EXPECT_EQ(shown, expected) << "expansion " << e;
        ++checked;
    }
    EXPECT_GT(checked, 0);

    QueuedCells last;
    last.reset(cols, rows);
    search.countQueued(last);
    // The stop comes early enough that every state of its queue is expanded in the whole search.
    if (c.stopAt > 0) {
        ASSERT_LE(c.stopAt - 1 + queued.at(c.stopAt), qint64(trace.size()));
    }
    const Shown expected = c.stopAt > 0 ? TraceWindow(trace, c.stopAt - 1, queued.at(c.stopAt)) : Shown{};
    const Shown shown = FromQueuedCells(last, expected);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(search.queuedAtEnd(), expected.total);
    EXPECT_EQ(search.queuedStates(), 0);
}

// The level of each state that the state search expands, in the order of its trace: the start's is 0, and
// each other's is one more than that of the state that queued it. The states that the expansion e (from 1)
// queued follow in the queue those reached before its moves: reached[e - 1] of them.
std::vector<qint32> TraceLevels(const std::vector<TraceEntry>& trace, const std::vector<qint64>& reached)
{
    std::vector<qint32> levels(trace.size());
    size_t parent = 0;
    for (size_t k = 1; k < trace.size(); ++k) {
        while (parent + 1 < reached.size() && qint64(k) >= reached[parent + 1])
            ++parent;
        levels[k] = levels[parent] + 1;
        // A child stands one working velocity of the state that queued it beyond that, and its velocity
        // is that plus an acceleration.
        EXPECT_LE(std::abs(trace[k].vx - (qint64(trace[k].x) - trace[parent].x)), 1) << "state " << k;
        EXPECT_LE(std::abs(trace[k].vy - (qint64(trace[k].y) - trace[parent].y)), 1) << "state " << k;
    }
    return levels;
}

// At every processing of events, the state search's head level and the states of that level expanded
// before it are those that its trace gives; no level is told once the search has ended.
TEST_P(StateQueueShown, TheHeadsLevelIsTheTracesAtEachProcessing)
{
    const StateQueueCase& c = GetParam();
    TestFiles files;
    MapData map;
    const Cell start = LoadMap(map, QStringLiteral(TRASA_SOURCE_DIR "/") + QLatin1String(c.file), nullptr);
    // The whole search with its events at every expansion: its trace and the states reached before each
    // expansion's moves.
    std::vector<TraceEntry> trace;
    std::vector<qint64> reached;
    {
        StateSearch search;
        RecordingHost host(files.path(QStringLiteral("a.txt")));
        host.onEvents = [&](int) {
            reached.push_back(search.statesReached());
            return true;
        };
        FailureText([&] { search.RunSearch(map, start, host.options()); });
        trace = host.trace();
    }
    ASSERT_EQ(reached.size(), trace.size());
    const std::vector<qint32> levels = TraceLevels(trace, reached);

    StateSearch search;
    RecordingHost surroundings(files.path(QStringLiteral("b.txt")));
    surroundings.onEventsDue = [&](bool) { return SearchEvents::Due{true, c.every}; };
    int checked = 0;
    surroundings.onEvents = [&](int) {
        const qint64 e = search.expansions();
        const qint32 level = levels[size_t(e - 1)];
        const qint64 before = std::count(levels.begin(), levels.begin() + (e - 1), level);
        EXPECT_EQ(search.headLevel(), level) << "expansion " << e;
        EXPECT_EQ(search.expandedOfLevelBefore(), before) << "expansion " << e;
        ++checked;
        return e != c.stopAt;
    };
    FailureText([&] { search.RunSearch(map, start, surroundings.options()); });
    EXPECT_GT(checked, 0);
    EXPECT_GT(levels.back(), 0);
    EXPECT_EQ(search.headLevel(), 0);
    EXPECT_EQ(search.expandedOfLevelBefore(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, StateQueueShown,
    ::testing::Values(StateQueueCase{"room_without_goal", "maps/room-without-goal.txt", 1, 0},
                      StateQueueCase{"room_without_goal_stopped", "maps/room-without-goal.txt", 7, 8},
                      StateQueueCase{"serpentine_every_11", "bench/serpentine.txt", 11, 0},
                      StateQueueCase{"serpentine_stopped", "bench/serpentine.txt", 11, 100},
                      StateQueueCase{"chicane_track_stopped", "maps/chicane-track.txt", 3, 7},
                      StateQueueCase{"grand_circuit_stopped", "maps/grand-circuit.txt", 5, 6},
                      StateQueueCase{"pocket_stopped", "bench/pocket.txt", 7, 50}),
    [](const ::testing::TestParamInfo<StateQueueCase>& info) { return std::string(info.param.name); });

} // namespace
