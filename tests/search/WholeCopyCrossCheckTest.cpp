#include "RecordingHost.h"

#include "FailureText.h"
#include "RandomMaps.h"
#include "RouteSearch.h"
#include "TImage.h"
#include "TestFiles.h"
#include "WholeCopySearch.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace trasa;

namespace {

// Everything that a search shows of itself.
struct Outcome {
    QString end;
    qint64 expansions = 0;
    QByteArray solution;
    std::vector<TraceEntry> trace;
    std::vector<size_t> frames; // the surface at every processing of events and at "Ulozeno"
    size_t finalSurface = 0;
    size_t surfaceAtSaved = 0; // the surface when "Ulozeno" is shown; 0 without
    int saved = 0;
};

// What the host does to the map while the search processes its events.
struct MapChange {
    int atExpansion = 0; // 0 for none
    QByteArrayList rows;
};

// How often the host has its events processed: after every expansion, as the naive search always does, or
// never, so that the search paints on without anything between its paintings.
enum class Events { EveryExpansion, Never };

template <typename Search>
Outcome RunSearchOf(Search& search, const QByteArrayList& rows, const MapChange& change,
                    Events events = Events::EveryExpansion)
{
    TestFiles files;
    LoadedMap loaded = LoadRows(files, rows);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    TImage image;
    image.resize(45, 45);
    RecordingHost host(fileName, &image);
    host.recordFrames = true;
    host.onEvents = [&](int expansion) {
        if (expansion == change.atExpansion)
            ReplaceGrid(loaded, change.rows);
        return true;
    };
    if (events == Events::Never)
        host.onEventsDue = [](bool) { return SearchEvents::Due{false, 1 << 30}; };
    Outcome outcome;
    host.onSaved = [&] { outcome.surfaceAtSaved = SurfaceHash(&image); };
    std::optional<SearchEnd> end;
    const QString failure =
        FailureText([&] { end = search.RunSearch(loaded.map, loaded.start, host.options()).end; });
    outcome.end = end ? QString::number(int(*end)) : failure;
    outcome.expansions = search.expansions();
    outcome.solution = QFile::exists(fileName) ? TestFiles::read(fileName) : QByteArray("<no file>");
    outcome.trace = host.trace();
    outcome.frames = std::move(host.frames);
    outcome.finalSurface = SurfaceHash(&image);
    outcome.saved = host.saved;
    return outcome;
}

// The same end, expansions in the same order, and the same file and "Ulozeno".
void ExpectSameSearch(const Outcome& naive, const Outcome& efficient)
{
    EXPECT_EQ(efficient.end, naive.end);
    EXPECT_EQ(efficient.expansions, naive.expansions);
    EXPECT_EQ(efficient.solution, naive.solution);
    EXPECT_EQ(efficient.saved, naive.saved);
    EXPECT_TRUE(efficient.trace == naive.trace) << "the order of expansions differs";
}

void ExpectSame(const Outcome& naive, const Outcome& efficient)
{
    ExpectSameSearch(naive, efficient);
    EXPECT_TRUE(efficient.frames == naive.frames) << "the painting differs";
    EXPECT_EQ(efficient.finalSurface, naive.finalSurface);
}

// The same search with its events never processed: the same expansions, file and pixels, at the end and
// when "Ulozeno" is shown.
void ExpectSameWithoutEvents(const Outcome& naive, const Outcome& efficient)
{
    ExpectSameSearch(naive, efficient);
    EXPECT_TRUE(efficient.frames.size() == size_t(efficient.saved)) << "events were processed";
    EXPECT_EQ(efficient.surfaceAtSaved, naive.surfaceAtSaved);
    EXPECT_EQ(efficient.finalSurface, naive.finalSurface);
}

// Small capacities reach both limits within a few levels, so every way a search ends turns up.
template <qint32 Queue, qint32 Route> void CrossCheckRandomMaps(unsigned seed, int maps)
{
    std::mt19937 random(seed);
    bench::WholeCopySearch<Queue, Route> naive;
    RouteSearch efficient(SearchLimits{Queue, Route});
    std::map<QString, int> ends;
    for (int i = 0; i < maps; ++i) {
        const QByteArrayList rows = RandomMap(random);
        SCOPED_TRACE(Describe(rows).toStdString());
        const Outcome expected = RunSearchOf(naive, rows, {});
        ExpectSame(expected, RunSearchOf(efficient, rows, {}));
        ExpectSameWithoutEvents(expected, RunSearchOf(efficient, rows, {}, Events::Never));
        ++ends[expected.end];
        if (::testing::Test::HasFailure())
            return;
    }
    // Each way of ending was met: solved, queue empty, queue full, route too long.
    EXPECT_EQ(ends.size(), 4u);
}

TEST(WholeCopyCrossCheck, RandomMapsTinyLimits)
{
    CrossCheckRandomMaps<40, 12>(1, 1500);
}

TEST(WholeCopyCrossCheck, RandomMapsSmallLimits)
{
    CrossCheckRandomMaps<400, 60>(2, 400);
}

// With the real capacities, on maps where the naive storage is quick enough.
TEST(WholeCopyCrossCheck, FullLimits)
{
    const std::vector<QByteArrayList> maps = {
        {"XXXXX", "X...X", "X.SCX", "X...X", "XXXXX"},
        {"XXXXX", "XS.XX", "XXXXX", "XXXXX", "XXXXX"},
        {"XXXXXXX", "X.....X", "X.....X", "XS...CX", "X.....X", "X.....X", "XXXXXXX"},
        {"X..", "C..", "..."},
        {"S......C", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX"},
    };
    bench::WholeCopySearch<> naive;
    RouteSearch efficient;
    for (const QByteArrayList& rows : maps) {
        SCOPED_TRACE(Describe(rows).toStdString());
        ExpectSame(RunSearchOf(naive, rows, {}), RunSearchOf(efficient, rows, {}));
    }
}

// The window may load another map while the search processes its events; the search goes on with the new
// grid, larger, smaller or jagged, and reads only cells that it stores.
TEST(WholeCopyCrossCheck, MapReplacedDuringTheSearch)
{
    std::mt19937 random(3);
    bench::WholeCopySearch<400, 60> naive;
    RouteSearch efficient(SearchLimits{400, 60});
    for (int i = 0; i < 300; ++i) {
        const QByteArrayList rows = RandomMap(random);
        MapChange change;
        change.atExpansion = std::uniform_int_distribution<int>(1, 30)(random);
        change.rows = RandomMap(random);
        if (i % 3 == 0) {
            // A jagged grid: rows of their own lengths, or none at all.
            for (QByteArray& line : change.rows)
                line.truncate(std::uniform_int_distribution<int>(0, int(line.size()))(random));
            if (i % 5 == 0)
                change.rows.clear();
        }
        SCOPED_TRACE((Describe(rows) + "\nthen at " + QString::number(change.atExpansion) + ":\n" +
                      Describe(change.rows))
                         .toStdString());
        ExpectSame(RunSearchOf(naive, rows, change), RunSearchOf(efficient, rows, change));
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace

// Small maps on which a goal comes into the reach of expansions in every way: in each of the eight targets
// of a move, on the look-ahead cell, beside walls and the map's edge, in a short row. Each map is searched
// once with a goal on each of its free cells in turn; the searches run long enough for the padded grid, on
// which most expansions test their moves at once.
struct GoalLayout {
    const char* name;
    QByteArrayList rows;
    friend void PrintTo(const GoalLayout& layout, std::ostream* out) { *out << layout.name; }
};

class GoalsInReach : public ::testing::TestWithParam<GoalLayout> {};

TEST_P(GoalsInReach, GoalOnEachFreeCellAsTheNaiveStorage)
{
    bench::WholeCopySearch<1000, 40> naive;
    RouteSearch efficient(SearchLimits{1000, 40});
    const QByteArrayList& layout = GetParam().rows;
    for (qsizetype row = 0; row < layout.size(); ++row) {
        for (qsizetype col = 0; col < layout[row].size(); ++col) {
            if (layout[row][col] != '.')
                continue;
            QByteArrayList rows = layout;
            rows[row][col] = 'C';
            SCOPED_TRACE(Describe(rows).toStdString());
            const Outcome expected = RunSearchOf(naive, rows, {});
            ExpectSame(expected, RunSearchOf(efficient, rows, {}));
            ExpectSameWithoutEvents(expected, RunSearchOf(efficient, rows, {}, Events::Never));
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SmallMaps, GoalsInReach,
    ::testing::Values(
        GoalLayout{"open", {"......", "......", "..S...", "......", "......", "......"}},
        GoalLayout{"border_walls",
                   {"XXXXXXX", "X.....X", "X.....X", "XS....X", "X.....X", "X.....X", "XXXXXXX"}},
        GoalLayout{"inner_walls",
                   {"..X....", ".....X.", "X..S...", "...X...", ".X....X", "....X..", "X......"}},
        GoalLayout{"corridor", {"XXXXXXX", "X.....X", "X.XXX.X", "XS..X.X", "XXX.X.X", "X.....X", "XXXXXXX"}},
        GoalLayout{"short_rows", {".......", "...S...", "....", ".......", "..", ".......", "......."}}),
    [](const ::testing::TestParamInfo<GoalLayout>& info) { return std::string(info.param.name); });

// States that stand on a cell which a new map makes a goal: their look-ahead, braked onto their own cell,
// paints the route at every acceleration, while their moves around it are free.
TEST(WholeCopyCrossCheck, HeadsOnAGoalAfterTheMapIsReplaced)
{
    bench::WholeCopySearch<2000, 40> naive;
    RouteSearch efficient(SearchLimits{2000, 40});
    const QByteArrayList rows = {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"};
    const MapChange change{2, {"XXXXX", "X...X", "X.C.X", "X...X", "XXXXX"}};
    ExpectSame(RunSearchOf(naive, rows, change), RunSearchOf(efficient, rows, change));
}
