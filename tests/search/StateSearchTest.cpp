#include "StateRun.h"

#include "Colours.h"
#include "LoadMap.h"

#include "RandomMaps.h"
#include "SmallMaps.h"
#include "StateSearch.h"
#include "StateStore.h"
#include "StatesBaseline.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <set>

using namespace trasa;

namespace {

// The state (1,2) with the velocity (1,0) looks at the goal three cells ahead, and its child's move by
// (2,0) lands on it.
const QByteArrayList goalAhead = {".....", ".....", "S...C", ".....", "....."};

// A lane of six cells, the start on the third, the goal on the first: the point must go right and come back
// across the start cell, which the route search's own-route test refuses.
const QByteArrayList laneBack = {"XXXXXXXX", "XC.S...X", "XXXXXXXX", "XXXXXXXX",
                                 "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX"};

const char* const roomTrace = "2,2,0,0\n2,2,-1,-1\n2,2,-1,0\n2,2,-1,1\n2,2,0,-1\n2,2,0,1\n2,2,1,-1\n2,2,1,0\n"
                              "2,2,1,1\n";
const char* const goalAheadTrace =
    "0,2,0,0\n0,2,0,-1\n0,2,0,1\n0,2,1,-1\n0,2,1,0\n0,2,1,1\n"
    "1,2,0,-1\n1,2,0,0\n1,2,0,1\n1,2,1,-1\n1,2,1,1\n1,2,2,-1\n1,2,2,0\n1,2,2,1\n"
    "1,2,-1,-1\n1,2,-1,0\n1,2,-1,1\n1,2,1,0\n";

struct SmallMap {
    const char* name;
    QByteArrayList rows;
    qint64 maxStates;
    const char* end; // "Solved", "QueueEmpty" or the failure's text
    qint64 expansions;
    qint64 reached;
    QByteArray solution; // "<no file>" where none is written
    const char* trace;   // the whole trace; null where only its length is checked
    friend void PrintTo(const SmallMap& map, std::ostream* out) { *out << map.name; }
};

class StateSearchSmallMaps : public ::testing::TestWithParam<SmallMap> {};

TEST_P(StateSearchSmallMaps, EndCountsSolutionAndTraceAsWorkedOut)
{
    const SmallMap& c = GetParam();
    StateSearch search(c.maxStates);
    const StateRun run = RunStates(search, c.rows);
    EXPECT_EQ(run.end, QString::fromLatin1(c.end));
    EXPECT_EQ(run.outcome.expansions, c.expansions);
    EXPECT_EQ(run.reached, c.reached);
    EXPECT_EQ(run.solution, c.solution);
    if (c.trace) {
        EXPECT_EQ(run.trace, QByteArray(c.trace));
    }
    EXPECT_EQ(run.trace.count('\n'), c.expansions);
    // The plain search of the same rules agrees, to the pixel.
    bench::StatesBaseline baseline(c.maxStates);
    const StateRun plain = RunStates(baseline, c.rows);
    EXPECT_EQ(plain.end, run.end);
    EXPECT_EQ(plain.reached, run.reached);
    EXPECT_EQ(plain.solution, run.solution);
    EXPECT_EQ(plain.trace, run.trace);
    EXPECT_TRUE(plain.frames == run.frames) << "the painting differs";
    EXPECT_EQ(plain.finalSurface, run.finalSurface);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, StateSearchSmallMaps,
    ::testing::Values(
        // The start's seventh acceleration lands on the goal: nothing is queued.
        SmallMap{"goal_beside_start", goalBesideStart, 50'000'000, "Solved", 1, 1, "1,0\r\n", "2,2,0,0\n"},
        // A goal reached in the expansion that would pass the limit wins.
        SmallMap{"goal_wins_over_the_limit", goalBesideStart, 1, "Solved", 1, 1, "1,0\r\n", "2,2,0,0\n"},
        SmallMap{"walled_in", startWalledIn, 50'000'000, "QueueEmpty", 1, 1, "<no file>", "2,2,0,0\n"},
        // Every child of the start brakes (its look-ahead is off the map) and arrives again at the start
        // cell with a velocity seen before: nine states, no route.
        SmallMap{"room_without_goal", roomWithoutGoal, 50'000'000, "QueueEmpty", 9, 9, "<no file>",
                 roomTrace},
        // The start's eight children would make nine states.
        SmallMap{"limit_at_the_first_expansion", roomWithoutGoal, 8, "Search is too large (8 states)", 1, 1,
                 "<no file>", "2,2,0,0\n"},
        SmallMap{"limit_just_met", roomWithoutGoal, 9, "QueueEmpty", 9, 9, "<no file>", roomTrace},
        // The child brakes and its one move brings it back to itself.
        SmallMap{"dead_end_lane", deadEndLane, 50'000'000, "QueueEmpty", 2, 2, "<no file>",
                 "1,1,0,0\n1,1,1,0\n"},
        // The fourth expansion's move by (-1,0) lands on the start cell, on its own route; the sixth, from
        // (4,1) with the velocity (-1,0), lands by (-2,0) on the goal.
        SmallMap{"goal_only_across_the_own_route", laneBack, 50'000'000, "Solved", 6, 7,
                 "0,0\r\n1,0\r\n0,0\r\n-2,0\r\n", "3,1,0,0\n3,1,-1,0\n3,1,1,0\n4,1,0,0\n4,1,2,0\n4,1,-1,0\n"},
        SmallMap{"start_on_a_wall", startOnWall, 50'000'000, "Solved", 1, 1, "0,1\r\n", "0,0,0,0\n"},
        SmallMap{"look_ahead_on_the_goal", goalAhead, 50'000'000, "Solved", 18, 18,
                 "0,0\r\n1,0\r\n0,0\r\n2,0\r\n", goalAheadTrace},
        // The fifth expansion's eight new children would make 14 states, the seventh's four 18.
        SmallMap{"limit_at_the_fifth_expansion", goalAhead, 13, "Search is too large (13 states)", 5, 6,
                 "<no file>", nullptr},
        SmallMap{"limit_at_the_seventh_expansion", goalAhead, 17, "Search is too large (17 states)", 7, 14,
                 "<no file>", nullptr},
        SmallMap{"limit_met_at_the_goal", goalAhead, 18, "Solved", 18, 18, "0,0\r\n1,0\r\n0,0\r\n2,0\r\n",
                 goalAheadTrace}),
    [](const ::testing::TestParamInfo<SmallMap>& info) { return std::string(info.param.name); });

void ExpectSameRun(const StateRun& plain, const StateRun& run)
{
    EXPECT_EQ(run.end, plain.end);
    EXPECT_EQ(run.outcome.expansions, plain.outcome.expansions);
    EXPECT_EQ(run.outcome.longestRoute, plain.outcome.longestRoute);
    EXPECT_EQ(run.outcome.routeMoves, plain.outcome.routeMoves);
    EXPECT_EQ(run.reached, plain.reached);
    EXPECT_EQ(run.solution, plain.solution);
    EXPECT_TRUE(run.trace == plain.trace) << "the order of expansions differs";
    EXPECT_TRUE(run.frames == plain.frames) << "the painting differs";
    EXPECT_EQ(run.finalSurface, plain.finalSurface);
}

// The engine against the plain search on random maps, with limits low enough that every way of ending
// turns up.
TEST(StateSearchCrossCheck, RandomMapsAsThePlainSearch)
{
    std::mt19937 random(11);
    std::map<QString, int> ends;
    for (int i = 0; i < 1500; ++i) {
        const QByteArrayList rows = RandomMap(random, i % 10 == 0 ? 24 : 9, 0.5, 2);
        const qint64 maxStates = i % 3 == 0 ? std::uniform_int_distribution<qint64>(1, 400)(random)
                                            : StateSearch::DefaultMaxStates;
        SCOPED_TRACE((Describe(rows) + "\nlimit " + QString::number(maxStates)).toStdString());
        bench::StatesBaseline plain(maxStates);
        StateSearch search(maxStates);
        const StateRun expected = RunStates(plain, rows);
        ExpectSameRun(expected, RunStates(search, rows));
        ++ends[expected.end.startsWith(QStringLiteral("Search is too large")) ? QStringLiteral("limit")
                                                                              : expected.end];
        if (::testing::Test::HasFailure())
            return;
    }
    // Solved, no route and the limit were each met.
    EXPECT_EQ(ends.size(), 3u);
}

// The events may load another map; the search reads it from there on, larger, smaller or jagged, and
// keeps the states seen.
TEST(StateSearchCrossCheck, MapReplacedDuringTheSearch)
{
    std::mt19937 random(12);
    for (int i = 0; i < 400; ++i) {
        const QByteArrayList rows = RandomMap(random, 9, 0.5, 2);
        MapChange change;
        change.atEvents = std::uniform_int_distribution<int>(1, 30)(random);
        change.rows = RandomMap(random, i % 4 == 0 ? 16 : 9, 0.5, 2);
        if (i % 3 == 0) {
            for (QByteArray& line : change.rows)
                line.truncate(std::uniform_int_distribution<int>(0, int(line.size()))(random));
            if (i % 5 == 0)
                change.rows.clear();
        }
        SCOPED_TRACE(
            (Describe(rows) + "\nthen at " + QString::number(change.atEvents) + ":\n" + Describe(change.rows))
                .toStdString());
        bench::StatesBaseline plain;
        StateSearch search;
        ExpectSameRun(RunStates(plain, rows, change), RunStates(search, rows, change));
        if (::testing::Test::HasFailure())
            return;
    }
}

// On the lane the route search, which refuses a move onto its own route, never reaches the goal: its states
// brake and repeat until the route is too long.
TEST(StateSearchCrossing, TheRouteSearchCannotReachTheGoalOfTheLane)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, laneBack);
    RecordingHost host(files.path(QStringLiteral("solution.txt")));
    host.answersEvents = false;
    RouteSearch routes(SearchLimits{10000, 40});
    EXPECT_EQ(FailureText([&] { routes.RunSearch(loaded.map, loaded.start, host.options()); }),
              QStringLiteral("Route is too long (40 positions)"));
}

// A map loaded at the first processing of events is the one that the first expansion moves on.
TEST(StateSearchMapChange, FirstExpansionReadsTheNewMap)
{
    StateSearch search;
    const StateRun run = RunStates(search, roomWithoutGoal, MapChange{1, goalBesideStart});
    EXPECT_EQ(run.end, QStringLiteral("Solved"));
    EXPECT_EQ(run.solution, QByteArray("1,0\r\n"));
    // A map of one cell under states that stand off it: nothing is read outside it, and all are rejected.
    const StateRun shrunk = RunStates(search, goalAhead, MapChange{7, {"S"}});
    EXPECT_EQ(shrunk.end, QStringLiteral("QueueEmpty"));
    EXPECT_EQ(shrunk.outcome.expansions, 14);
}

TEST(StateSearchEvents, StoppedByTheEventsWritesNothingMore)
{
    StateSearch search;
    const StateRun run = RunStates(
        search, goalAhead, {}, [](RecordingHost& s) { s.onEvents = [](int events) { return events < 3; }; });
    EXPECT_EQ(run.end, QStringLiteral("Stopped"));
    EXPECT_EQ(run.outcome.expansions, 3);
    EXPECT_EQ(run.trace.count('\n'), 3);
    EXPECT_EQ(run.solution, QByteArray("<no file>"));
    EXPECT_EQ(run.written, 0);
}

TEST(StateSearchEvents, AskedFirstAtTheFirstExpansionThenAsToldByTheirAnswer)
{
    StateSearch search;
    std::vector<bool> asked;
    const StateRun run = RunStates(search, goalAhead, {}, [&](RecordingHost& s) {
        s.onEventsDue = [&asked](bool first) {
            asked.push_back(first);
            return SearchEvents::Due{asked.size() % 2 == 0, 5};
        };
    });
    EXPECT_EQ(run.end, QStringLiteral("Solved"));
    // 18 expansions: asked at the 1st, 6th, 11th and 16th; processed at the second and fourth asks.
    EXPECT_EQ(asked, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(run.frames.size(), 2u + 1u);
}

TEST(StateSearchEvents, ASecondSearchFromTheEventsFailsAndTheFirstGoesOn)
{
    StateSearch search;
    QString second;
    const StateRun run = RunStates(search, goalAhead, {}, [&](RecordingHost& s) {
        s.onEvents = [&](int events) {
            if (events == 2) {
                MapData other;
                second = FailureText([&] { search.RunSearch(other, Cell{}, SearchOptions{}); });
                EXPECT_TRUE(search.isRunning());
            }
            return true;
        };
    });
    EXPECT_EQ(second, QStringLiteral("A search is already running"));
    EXPECT_EQ(run.end, QStringLiteral("Solved"));
    EXPECT_EQ(run.trace, QByteArray(goalAheadTrace));
    EXPECT_FALSE(search.isRunning());
}

TEST(StateSearchFailures, MapOfNoWidthFailsAtTheFirstPaintingWithoutACanvas)
{
    TestFiles files;
    LoadedMap loaded = LoadRows(files, {"S"});
    ReplaceGrid(loaded, {"", "S"});
    loaded.start = Cell{0, 1};
    StateSearch search;
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        TraceBuffer trace(&bytes);
        SearchOptions options;
        options.trace = &trace;
        EXPECT_EQ(FailureText([&] { search.RunSearch(loaded.map, loaded.start, options); }),
                  QStringLiteral("Division by zero"));
    }
    EXPECT_EQ(search.outcome().end, SearchEnd::Failed);
    EXPECT_EQ(search.expansions(), 1);
    EXPECT_EQ(bytes.data(), QByteArray("0,1,0,0\n"));
}

TEST(StateSearchFailures, TheLimitIsKeptInTheOutcome)
{
    StateSearch search(8);
    const StateRun run = RunStates(search, roomWithoutGoal);
    EXPECT_EQ(run.outcome.end, SearchEnd::LimitReached);
    EXPECT_EQ(run.outcome.limit, SearchLimit::TooManyStates);
    EXPECT_EQ(run.outcome.failure, QStringLiteral("Search is too large (8 states)"));
    // The next search starts afresh.
    search.setMaxStates(9);
    const StateRun again = RunStates(search, roomWithoutGoal);
    EXPECT_EQ(again.end, QStringLiteral("QueueEmpty"));
    EXPECT_FALSE(again.outcome.limit.has_value());
    EXPECT_EQ(again.reached, 9);
}

TEST(StateSearchFailures, SolutionFileThatCannotBeCreated)
{
    StateSearch search;
    const StateRun run =
        RunStates(search, goalBesideStart, {}, [](RecordingHost& s) { s.fileName = QString(); });
    EXPECT_EQ(run.end, QStringLiteral("Cannot create file "));
    EXPECT_EQ(run.outcome.end, SearchEnd::Failed);
    EXPECT_EQ(run.written, 0);
}

// An image area that counts its purple fills and may keep no revision, as a canvas that counts none, where
// the search takes every processing of events as having painted anything.
class PurpleCountingImage : public TImage {
public:
    void fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide) override
    {
        purpleFills += colour == clPurple;
        TImage::fillCell(colour, column, row, cellsPerSide);
    }
    quint64 revision() override { return keepsRevision ? TImage::revision() : NoRevision; }
    bool keepsRevision = true;
    int purpleFills = 0;
};

// What the events do to the image area at their twentieth processing.
enum class AreaChange { None, Whitened, MapPainted, Resized };

struct PaintedRun {
    std::vector<size_t> frames;
    size_t finalSurface = 0;
    int purpleFills = 0;
    std::set<std::pair<qint32, qint32>> headCells;
};

// A room without a goal, its cells reached at many velocities, with events after every expansion.
PaintedRun RunInRoom(AreaChange change, bool keepsRevision)
{
    const QByteArrayList room = {"XXXXXXXX", "X......X", "X......X", "X..S...X",
                                 "X......X", "X......X", "X......X", "XXXXXXXX"};
    TestFiles files;
    LoadedMap loaded = LoadRows(files, room);
    PurpleCountingImage image;
    image.resize(48, 48);
    image.keepsRevision = keepsRevision;
    RecordingHost host(files.path(QStringLiteral("solution.txt")), &image);
    host.recordFrames = true;
    host.onEvents = [&](int events) {
        if (events == 20) {
            if (change == AreaChange::Whitened)
                image.fillRect(image.rect(), clWhite);
            if (change == AreaChange::MapPainted)
                PaintMap(loaded.map, &image);
            if (change == AreaChange::Resized)
                image.resize(40, 40);
        }
        return true;
    };
    PaintMap(loaded.map, &image);
    StateSearch search;
    EXPECT_EQ(search.RunSearch(loaded.map, loaded.start, host.options()).end, SearchEnd::QueueEmpty);
    PaintedRun run;
    run.frames = host.frames;
    run.finalSurface = SurfaceHash(&image);
    run.purpleFills = image.purpleFills;
    for (const TraceEntry& head : host.trace())
        run.headCells.insert({head.x, head.y});
    return run;
}

class StateSearchPurple : public ::testing::TestWithParam<AreaChange> {};

// A cell is painted purple again after the events have painted over it or moved the cells, and only then:
// every frame is as where each processing of events starts the cells afresh.
TEST_P(StateSearchPurple, FramesAsWhereEveryProcessingForgetsThePurpleCells)
{
    const PaintedRun kept = RunInRoom(GetParam(), true);
    const PaintedRun forgetting = RunInRoom(GetParam(), false);
    EXPECT_EQ(kept.frames, forgetting.frames);
    EXPECT_EQ(kept.finalSurface, forgetting.finalSurface);
    EXPECT_LT(kept.purpleFills, forgetting.purpleFills);
    if (GetParam() == AreaChange::None) {
        // Each cell that a head stands on, once.
        EXPECT_EQ(size_t(kept.purpleFills), kept.headCells.size());
    } else {
        EXPECT_GT(size_t(kept.purpleFills), kept.headCells.size());
    }
}

INSTANTIATE_TEST_SUITE_P(AreaChanges, StateSearchPurple,
                         ::testing::Values(AreaChange::None, AreaChange::Whitened, AreaChange::MapPainted,
                                           AreaChange::Resized));

} // namespace

namespace {

// The queue keeps its order across its blocks, which are filled again once taken, and keeps velocities
// beyond 16 bits beside them.
TEST(StateQueue, FirstInFirstOutAcrossBlocksWithWideVelocities)
{
    StateQueue queue;
    std::deque<StateQueue::Entry> expected;
    std::mt19937 random(5);
    const auto entryOf = [](qint64 n) {
        const qint32 wide = n % 1000 == 0 ? 70000 : n % 1000 == 1 ? -32768 : qint32(n % 201) - 100;
        return StateQueue::Entry{qint32(n), qint32(n / 3), wide, qint32(n % 7) - 3, quint32(n * 2)};
    };
    const auto same = [](const StateQueue::Entry& a, const StateQueue::Entry& b) {
        return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy && a.route == b.route;
    };
    qint64 next = 0;
    // Grows past several blocks, shrinks to nothing at a block's end and grows again.
    for (int round = 0; round < 400; ++round) {
        const int pushes = std::uniform_int_distribution<int>(0, 3000)(random);
        for (int i = 0; i < pushes; ++i) {
            queue.push(entryOf(next));
            expected.push_back(entryOf(next++));
        }
        ASSERT_EQ(queue.size(), expected.size());
        if (!expected.empty()) {
            const quint64 ahead = std::uniform_int_distribution<quint64>(0, expected.size() - 1)(random);
            ASSERT_TRUE(same(queue.at(ahead), expected[ahead])) << "ahead " << ahead;
        }
        const int pops =
            round % 50 == 49 ? int(expected.size()) : std::uniform_int_distribution<int>(0, 2900)(random);
        for (int i = 0; i < pops && !expected.empty(); ++i) {
            ASSERT_TRUE(same(queue.at(0), expected.front())) << "at " << queue.taken();
            queue.pop();
            expected.pop_front();
        }
    }
    EXPECT_EQ(queue.pushed(), quint64(next));
    EXPECT_GT(next, 3 * 65536);
}

} // namespace
