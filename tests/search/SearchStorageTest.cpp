#include "RecordingHost.h"

#include "FailureText.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "SolutionFile.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "WholeCopySearch.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <tuple>

using namespace trasa;

namespace {

// What a search shows of itself, with the map loaded again from other files at chosen expansions.
struct Outcome {
    QString end;
    qint64 expansions = 0;
    QByteArray solution;
    std::vector<TraceEntry> trace;
    int saved = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct Reload {
    int atExpansion;
    QString fileName;
};

// everyExpansion, when given, is called as the host processes events.
template <typename Search>
Outcome RunWithReloads(Search& search, const QString& mapFile, const std::vector<Reload>& reloads,
                       const QString& solutionFile, const std::function<void()>& everyExpansion = {})
{
    QFile::remove(solutionFile);
    MapData map;
    const Cell start = LoadMap(map, mapFile, nullptr);
    RecordingHost host(solutionFile);
    host.onEvents = [&](int expansion) {
        if (everyExpansion)
            everyExpansion();
        for (const Reload& reload : reloads) {
            if (reload.atExpansion == expansion)
                LoadMap(map, reload.fileName, nullptr);
        }
        return true;
    };
    Outcome outcome;
    std::optional<SearchEnd> end;
    const QString failure = FailureText([&] { end = search.RunSearch(map, start, host.options()).end; });
    outcome.end = end ? QString::number(int(*end)) : failure;
    outcome.expansions = search.expansions();
    outcome.solution = QFile::exists(solutionFile) ? TestFiles::read(solutionFile) : QByteArray("<no file>");
    outcome.trace = host.trace();
    outcome.saved = host.saved;
    return outcome;
}

QByteArray RandomRows(std::mt19937& random, int rows, int cols, double walls, bool jagged)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QByteArray text;
    for (int row = 0; row < rows; ++row) {
        const int length = jagged ? std::uniform_int_distribution<int>(0, cols)(random) : cols;
        for (int col = 0; col < length; ++col) {
            const double u = unit(random);
            text += u < walls ? 'X' : u < walls + 0.01 ? 'C' : '.';
        }
        text += "\r\n";
    }
    return text;
}

// The family ring and the route runs are reused many times over in a long search with a small queue: every
// expansion, failure and solution byte stays the same as on the naive storage, and nothing is left held.
TEST(SearchStorage, LongSearchesWithSmallQueuesMatchTheNaiveStorage)
{
    TestFiles files;
    const QString solution = files.path(QStringLiteral("solution.txt"));
    std::mt19937 random(11);
    // A search per map on each storage; the queue capacities are a power of two and not, so that the ring
    // is filled exactly and not.
    bench::WholeCopySearch<32, 1500> naive32;
    RouteSearch efficient32(SearchLimits{32, 1500});
    bench::WholeCopySearch<45, 1500> naive45;
    RouteSearch efficient45(SearchLimits{45, 1500});
    qint64 longest = 0;
    for (int i = 0; i < 200; ++i) {
        const QString map =
            files.write(QStringLiteral("map.txt"), "S" + RandomRows(random, 12, 12, 0.55, false).mid(1));
        SCOPED_TRACE(TestFiles::read(map).toStdString());
        const Outcome expected32 = RunWithReloads(naive32, map, {}, solution);
        EXPECT_EQ(RunWithReloads(efficient32, map, {}, solution), expected32);
        EXPECT_EQ(efficient32.liveRouteNodes(), 0);
        const Outcome expected45 = RunWithReloads(naive45, map, {}, solution);
        EXPECT_EQ(RunWithReloads(efficient45, map, {}, solution), expected45);
        longest = std::max({longest, expected32.expansions, expected45.expansions});
        if (::testing::Test::HasFailure())
            return;
    }
    // The rings went round many times.
    EXPECT_GT(longest, 50 * 45);
}

// A load under a running search replaces the grid: the search goes on with the new one, also when the new
// map is too large for route sets, too large for a padded grid or for any table, jagged, or leaves the
// queued states far off it.
TEST(SearchStorage, MapsLoadedUnderARunningSearch)
{
    TestFiles files;
    const QString solution = files.path(QStringLiteral("solution.txt"));
    std::mt19937 random(12);
    const std::vector<QString> maps = {
        files.write(QStringLiteral("small.txt"), RandomRows(random, 6, 6, 0.2, false)),
        files.write(QStringLiteral("jagged.txt"), RandomRows(random, 9, 9, 0.2, true)),
        // More cells than route sets are kept for.
        files.write(QStringLiteral("wide.txt"), RandomRows(random, 40, 40, 0.25, false)),
        // Too long a row for a padded grid.
        files.write(QStringLiteral("row.txt"),
                    QByteArray(300000, '.') + "C\r\n" + QByteArray(7, '.') + "\r\n"),
        // A rectangle too large for any table: the map is read where it stands.
        files.write(QStringLiteral("sparse.txt"), QByteArray(20000, '.') + "\r\n" + QByteArray(3000, '\n') +
                                                      RandomRows(random, 5, 5, 0.2, false)),
    };
    bench::WholeCopySearch<300, 60> naive;
    RouteSearch efficient(SearchLimits{300, 60});
    std::uniform_int_distribution<int> pick(0, int(maps.size()) - 1);
    for (int i = 0; i < 60; ++i) {
        const QString first = maps[size_t(pick(random))];
        std::vector<Reload> reloads;
        int at = 0;
        for (int k = 0; k < 3; ++k) {
            at += std::uniform_int_distribution<int>(1, 40)(random);
            reloads.push_back({at, maps[size_t(pick(random))]});
        }
        SCOPED_TRACE(
            (first + " then " + reloads[0].fileName + ", " + reloads[1].fileName + ", " + reloads[2].fileName)
                .toStdString());
        const Outcome expected = RunWithReloads(naive, first, reloads, solution);
        EXPECT_EQ(RunWithReloads(efficient, first, reloads, solution), expected);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A route store that starts with room for one or three runs compacts again and again in searches with
// small queues: on maps with route sets and on larger ones, where every route test reads the routes' runs,
// with the map loaded again under the search (the route sets rebuilt from the kept runs), and ending every
// way. Every expansion, failure and solution byte stays the same as on the naive storage.
TEST(SearchStorage, RouteStoreCompactingOftenMatchesTheNaiveStorage)
{
    TestFiles files;
    const QString solution = files.path(QStringLiteral("solution.txt"));
    std::mt19937 random(13);
    bench::WholeCopySearch<45, 1500> naive;
    RouteSearch tiny(SearchLimits{45, 1500, 1});
    RouteSearch small(SearchLimits{45, 1500, 3});
    int compactions = 0;
    for (int i = 0; i < 150; ++i) {
        // More cells than route sets are kept for, or fewer.
        const int side = i % 3 == 0 ? 40 : 12;
        const QString map = files.write(QStringLiteral("map.txt"),
                                        "S" + RandomRows(random, side, side, 0.55, i % 3 == 2).mid(1));
        std::vector<Reload> reloads;
        if (i % 3 == 1) {
            const QString again = files.write(QStringLiteral("again.txt"), TestFiles::read(map));
            const QString wide =
                files.write(QStringLiteral("wide.txt"), "S" + RandomRows(random, 40, 40, 0.45, false).mid(1));
            const int at = std::uniform_int_distribution<int>(1, 30)(random);
            reloads = {{at, wide}, {at + 30, again}};
        }
        SCOPED_TRACE((TestFiles::read(map) + QStringLiteral("%1 reloads").arg(reloads.size())).toStdString());
        const Outcome expected = RunWithReloads(naive, map, reloads, solution);
        // A store that holds fewer runs than a moment before has compacted.
        qsizetype before = 0;
        const auto count = [&] {
            compactions += tiny.liveRouteNodes() < before;
            before = tiny.liveRouteNodes();
        };
        EXPECT_EQ(RunWithReloads(tiny, map, reloads, solution, count), expected);
        EXPECT_EQ(tiny.liveRouteNodes(), 0);
        EXPECT_EQ(RunWithReloads(small, map, reloads, solution), expected);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(compactions, 200);
}

// A random pocket of `pocket` x `pocket` cells with "S" in its top left corner, in walls that fill a square
// of the given side, with its top left corner at (col, row).
QByteArray WalledPocket(std::mt19937& random, int pocket, int side, int col, int row)
{
    const QByteArrayList rows = ("S" + RandomRows(random, pocket, pocket, 0.55, false).mid(1)).split('\n');
    QByteArray text;
    for (int r = 0; r < side; ++r) {
        QByteArray line(side, 'X');
        if (r >= row && r < row + pocket)
            line.replace(col, pocket, rows[r - row].left(pocket));
        text += line + "\r\n";
    }
    return text;
}

// Without route sets the head's route is marked in the grid's table, and the marks follow the head from
// family to family. With a route store of room for one or three runs, the store compacts under the walk
// again and again. Random pockets in walls that fill maps of 40, 100 and 300 a side (with and without a
// padded grid), anywhere in them, at their edges too, some loaded again under the search elsewhere or as they
// are: every expansion, failure and solution byte is the naive storage's.
TEST(SearchStorage, RouteMarksOnLargeMapsMatchTheNaiveStorage)
{
    TestFiles files;
    const QString solution = files.path(QStringLiteral("solution.txt"));
    std::mt19937 random(14);
    bench::WholeCopySearch<45, 1500> naive;
    RouteSearch tiny(SearchLimits{45, 1500, 1});
    RouteSearch small(SearchLimits{45, 1500, 3});
    qint64 expansions = 0;
    for (int i = 0; i < 150; ++i) {
        const int side = i % 3 == 0 ? 40 : i % 3 == 1 ? 100 : 300;
        const int pocket = i % 2 == 0 ? 12 : 36;
        const auto place = [&] {
            const int where = std::uniform_int_distribution<int>(0, 3)(random);
            return where == 0   ? 0
                   : where == 1 ? side - pocket
                                : std::uniform_int_distribution<int>(0, side - pocket)(random);
        };
        const int col = place();
        const QString map =
            files.write(QStringLiteral("map.txt"), WalledPocket(random, pocket, side, col, place()));
        std::vector<Reload> reloads;
        if (i % 4 == 1) {
            const QString again = files.write(QStringLiteral("again.txt"), TestFiles::read(map));
            const QString elsewhere = files.write(QStringLiteral("elsewhere.txt"),
                                                  WalledPocket(random, pocket, side, place(), place()));
            const int at = std::uniform_int_distribution<int>(1, 200)(random);
            reloads = {{at, again}, {at + 100, elsewhere}};
        }
        SCOPED_TRACE(
            QStringLiteral("map %1, side %2, %3 reloads").arg(i).arg(side).arg(reloads.size()).toStdString());
        const Outcome expected = RunWithReloads(naive, map, reloads, solution);
        EXPECT_EQ(RunWithReloads(tiny, map, reloads, solution), expected);
        EXPECT_EQ(RunWithReloads(small, map, reloads, solution), expected);
        expansions += expected.expansions;
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(expansions, 20000);
}

// Hashes each expanded state with its cell moved back by an offset, and counts the route store's
// compactions as the search goes.
class ShiftedTraceHost : public SearchEvents {
public:
    ShiftedTraceHost(const RouteSearch& search, Cell offset) : m_search(search), m_trace(&m_recorder)
    {
        m_recorder.onEntry = [this, offset](const TraceEntry& e) {
            for (const qint64 value :
                 {qint64(e.x) - offset.col, qint64(e.y) - offset.row, qint64(e.vx), qint64(e.vy)})
                m_hash = (m_hash ^ quint64(value)) * 0x100000001B3ull;
        };
    }
    // The trace and the events, every expansion; no solution is written.
    SearchOptions options() { return {nullptr, &m_trace, this, nullptr}; }
    Due eventsDue(bool) override { return {true, 1}; }
    bool processEvents() override
    {
        compactions += m_search.routeGeneration() != m_generation;
        m_generation = m_search.routeGeneration();
        return true;
    }
    quint64 hash()
    {
        m_trace.flush();
        return m_hash;
    }

    int compactions = 0;

private:
    const RouteSearch& m_search;
    TraceRecorder m_recorder;
    TraceBuffer m_trace;
    quint64 m_generation = 0;
    quint64 m_hash = 0xCBF29CE484222325ull;
};

// Writes the map file `original` into a square of walls of the given side, its top left corner at (col, row),
// to `fileName`.
void WriteWalledCopy(const QString& fileName, const QString& original, int side, int col, int row)
{
    const TextLines inside = ReadLines(original);
    QByteArrayList rows(side, QByteArray(side, 'X'));
    for (qsizetype r = 0; r < inside.size(); ++r)
        rows[row + r].replace(col, inside[r].size(), inside[r].toByteArray());
    WriteLines(fileName, rows);
}

struct WalledCopy {
    const char* map;
    int side; // of the walled copy
    int col;  // where the original's top left corner lies in it
    int row;
};

void PrintTo(const WalledCopy& copy, std::ostream* out)
{
    *out << copy.map << " in " << copy.side << " x " << copy.side << " at (" << copy.col << ", " << copy.row
         << ")";
}

// The benchmark's deep maps and its shaft, millions of expansions with the real capacities, in walls that
// fill larger maps, at their middle and at their edges: with a route store of room for one or three runs,
// compacting again and again under the walk of the marks, every expansion (moved back by the offset) and the
// end are those of the original map, whose search keeps route sets (but for the shaft's).
class RouteMarksOnWalledCopies : public ::testing::TestWithParam<WalledCopy> {};

TEST_P(RouteMarksOnWalledCopies, ExpandAsTheOriginal)
{
    const WalledCopy copy = GetParam();
    const QString original = QStringLiteral(TRASA_SOURCE_DIR "/bench/") + QString::fromUtf8(copy.map);
    TestFiles files;
    const QString walled = files.path(QStringLiteral("walled.txt"));
    WriteWalledCopy(walled, original, copy.side, copy.col, copy.row);

    const auto run = [](const QString& file, Cell offset, qsizetype room) {
        MapData map;
        const Cell start = LoadMap(map, file, nullptr);
        RouteSearch search(SearchLimits{RouteSearch::QueueCapacity, RouteSearch::RouteCapacity, room});
        ShiftedTraceHost host(search, offset);
        const QString end = FailureText([&] { search.RunSearch(map, start, host.options()); });
        return std::tuple(end, search.expansions(), host.hash(), host.compactions);
    };
    const auto [end, expansions, hash, unused] = run(original, {0, 0}, RouteStore::DefaultRoom);
    EXPECT_GT(expansions, 400000);
    for (const qsizetype room : {1, 3}) {
        SCOPED_TRACE(room);
        const auto [copyEnd, copyExpansions, copyHash, compactions] = run(walled, {copy.col, copy.row}, room);
        EXPECT_EQ(copyEnd, end);
        EXPECT_EQ(copyExpansions, expansions);
        EXPECT_EQ(copyHash, hash);
        EXPECT_GT(compactions, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, RouteMarksOnWalledCopies,
                         ::testing::Values(WalledCopy{"deep.txt", 40, 0, 13},
                                           WalledCopy{"deep.txt", 300, 286, 286},
                                           WalledCopy{"deep-route.txt", 100, 0, 0},
                                           WalledCopy{"deep-route.txt", 40, 13, 13},
                                           WalledCopy{"shaft.txt", 300, 273, 0}));

// Takes in what is written to it and keeps only its MD5 sum.
class HashingDevice : public QIODevice {
public:
    HashingDevice() { open(QIODevice::WriteOnly); }
    QByteArray hex() const { return m_hash.result().toHex(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_hash.addData(QByteArrayView(data, size));
        return size;
    }

private:
    QCryptographicHash m_hash{QCryptographicHash::Md5};
};

// A search given no canvas, no trace and no events is run by loops of its own, one for each way of the route
// test: on maps for each of them, with the route sets, with the marks in the grid's table and with neither
// (a rectangle too large for a table, of a long first line over short ones), and limits that the searches
// reach, it ends as the search that traces every state: the same end, expansions, longest route, solution
// bytes and "Ulozeno". The benchmark's deep maps, as they are and walled into larger ones, are among them,
// with millions of expansions each.
TEST(SearchStorage, SearchesGivenNothingButTheSolutionEndAsTracedOnes)
{
    TestFiles files;
    const QString solution = files.path(QStringLiteral("solution.txt"));
    const auto run = [&](const QString& mapFile, SearchLimits limits, bool traced) {
        QFile::remove(solution);
        MapData map;
        const Cell start = LoadMap(map, mapFile, nullptr);
        RouteSearch search(limits);
        HashingDevice trace;
        TraceBuffer buffer(&trace);
        SolutionFile file(solution);
        const SearchOptions options{nullptr, traced ? &buffer : nullptr, nullptr, &file};
        std::optional<SearchEnd> end;
        const QString failure = FailureText([&] { end = search.RunSearch(map, start, options).end; });
        return std::tuple(
            end ? QString::number(int(*end)) : failure, search.expansions(), search.longestRoute(),
            QFile::exists(solution) ? TestFiles::read(solution) : QByteArray("<no file>"), file.written());
    };
    const SearchLimits real{RouteSearch::QueueCapacity, RouteSearch::RouteCapacity, 3};
    const auto check = [&](const QString& map, SearchLimits limits) {
        const auto expected = run(map, limits, true);
        EXPECT_EQ(run(map, limits, false), expected);
        return expected;
    };
    std::mt19937 random(21);
    struct Case {
        const char* test;
        int side; // of the map's square, or of the short rows under a long first line
        int firstLine;
    };
    const Case cases[] = {{"sets", 14, 0}, {"marks", 60, 0}, {"marks", 300, 0}, {"neither", 20, 40000}};
    std::set<QString> ends;
    for (const Case& c : cases) {
        for (int i = 0; i < 12; ++i) {
            const int pocket = std::min(c.side, 14);
            QByteArray text =
                WalledPocket(random, pocket, c.side, (c.side - pocket) / 2, (c.side - pocket) / 2);
            // Goals often in reach, in half of the maps, so that expansions go the slow way now and then.
            if (i % 2 == 1) {
                for (char& cell : text) {
                    if (cell == '.' && std::bernoulli_distribution(0.06)(random))
                        cell = 'C';
                }
            }
            if (c.firstLine > 0)
                text = QByteArray(c.firstLine, 'X') + "\r\n" + text +
                       QByteArray(2000, 'X').replace("X", "X\r\n");
            SCOPED_TRACE(QStringLiteral("%1, side %2, map %3").arg(c.test).arg(c.side).arg(i).toStdString());
            const SearchLimits limits = i % 3 == 0   ? SearchLimits{300, 40, 3}
                                        : i % 3 == 1 ? SearchLimits{2000, 400, 3}
                                                     : real;
            ends.insert(
                std::get<0>(check(files.write(QStringLiteral("map.txt"), text), limits)).section(" (", 0, 0));
        }
    }
    // Full queues, routes too long, solutions and queues run empty.
    EXPECT_EQ(ends.size(), 4u);
    for (const char* deep : {"deep.txt", "deep-route.txt"}) {
        SCOPED_TRACE(deep);
        const QString original = QStringLiteral(TRASA_SOURCE_DIR "/bench/") + QString::fromUtf8(deep);
        const QString walled = files.path(QStringLiteral("walled.txt"));
        WriteWalledCopy(walled, original, 100, 43, 43);
        EXPECT_GT(std::get<1>(check(original, real)), 8000000);
        EXPECT_GT(std::get<1>(check(walled, real)), 8000000);
    }
}

// The benchmark's deep map, with the real capacities: more than eight million expansions, each in its place
// in the order of expansions (the trace's MD5 sum), and the end.
TEST(SearchStorage, DeepMapExpandsInItsKnownOrder)
{
    MapData map;
    const Cell start = LoadMap(map, QStringLiteral(TRASA_SOURCE_DIR "/bench/deep.txt"), nullptr);
    HashingDevice trace;
    RouteSearch search;
    {
        TraceBuffer buffer(&trace);
        EXPECT_EQ(FailureText([&] {
                      search.RunSearch(map, start, {nullptr, &buffer, nullptr, nullptr});
                  }),
                  "Search queue is full (10000 states)");
    }
    EXPECT_EQ(search.expansions(), 8321682);
    EXPECT_EQ(trace.hex(), "01396fb46416d6c8f2d0bc9560f7236f");
    EXPECT_EQ(search.liveRouteNodes(), 0);
}

// What a search of the benchmark's deep map is given: a trace buffer or none, and events or none. Where no
// events fall within its runs, every member of every run is expanded in bulk, with the trace too: none by
// itself, as an ordinary state. Events asked within the runs show that they are there.
struct DeepRunsCase {
    const char* name;
    bool traced;
    qint32 eventsEvery; // events asked every so many expansions, never due; 0 for none
    bool apart;         // whether members of runs are expanded by themselves
};

void PrintTo(const DeepRunsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Events that are asked every so many expansions and are never due.
class NeverDue : public SearchEvents {
public:
    explicit NeverDue(qint32 every) : m_every(every) {}
    Due eventsDue(bool) override { return {false, m_every}; }
    bool processEvents() override { return true; }

private:
    qint32 m_every;
};

class DeepRuns : public ::testing::TestWithParam<DeepRunsCase> {};

TEST_P(DeepRuns, AreExpandedInBulkUnlessEventsFallWithinThem)
{
    const DeepRunsCase& c = GetParam();
    MapData map;
    const Cell start = LoadMap(map, QStringLiteral(TRASA_SOURCE_DIR "/bench/deep.txt"), nullptr);
    HashingDevice trace;
    NeverDue events(c.eventsEvery);
    RouteSearch search;
    {
        TraceBuffer buffer(&trace);
        const SearchOptions options{nullptr, c.traced ? &buffer : nullptr,
                                    c.eventsEvery > 0 ? &events : nullptr, nullptr};
        EXPECT_EQ(FailureText([&] { search.RunSearch(map, start, options); }),
                  "Search queue is full (10000 states)");
    }
    EXPECT_EQ(search.expansions(), 8321682);
    if (c.apart) {
        EXPECT_GT(search.runMembersApart(), 0);
    } else {
        EXPECT_EQ(search.runMembersApart(), 0);
    }
    if (c.traced) {
        EXPECT_EQ(trace.hex(), "01396fb46416d6c8f2d0bc9560f7236f");
    }
}

INSTANTIATE_TEST_SUITE_P(Options, DeepRuns,
                         ::testing::Values(DeepRunsCase{"nothing", false, 0, false},
                                           DeepRunsCase{"trace", true, 0, false},
                                           DeepRunsCase{"events", false, 100000, true},
                                           DeepRunsCase{"trace_and_events", true, 100000, true}),
                         [](const ::testing::TestParamInfo<DeepRunsCase>& info) {
                             return std::string(info.param.name);
                         });

struct TraceCase {
    qint32 x;
    qint32 y;
    qint32 vx;
    qint32 vy;
    const char* line;
};

class TraceLines : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceLines, InDecimalWithTheSign)
{
    const TraceCase& c = GetParam();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        TraceBuffer buffer(&out);
        buffer.add(c.x, c.y, c.vx, c.vy);
    }
    EXPECT_EQ(out.data(), QByteArray(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    TraceBuffer, TraceLines,
    ::testing::Values(TraceCase{0, 0, 0, 0, "0,0,0,0\n"}, TraceCase{9, 10, -9, -10, "9,10,-9,-10\n"},
                      TraceCase{99, 100, -99, -100, "99,100,-99,-100\n"},
                      TraceCase{1000, 12345, 999999, -1000001, "1000,12345,999999,-1000001\n"},
                      TraceCase{999, 9999, -1001, 10000, "999,9999,-1001,10000\n"},
                      TraceCase{100, -105, 4090, -9909, "100,-105,4090,-9909\n"},
                      TraceCase{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                                1000000000, -999999999, "-2147483648,2147483647,1000000000,-999999999\n"}));

// Lines over many buffers' worth come out whole and in order.
TEST(TraceBufferLines, ManyLinesInOrder)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QByteArray expected;
    {
        TraceBuffer buffer(&out);
        for (qint32 i = -50000; i < 50000; i += 7) {
            buffer.add(i, -i, i / 3, 1);
            expected += QByteArray::number(i) + ',' + QByteArray::number(-i) + ',' +
                        QByteArray::number(i / 3) + ",1\n";
        }
    }
    EXPECT_EQ(out.data(), expected);
}

// Every number from -1200 to 1200 and from 9000 to 10100, around the ends of the numbers written from a
// table, in each of the four places of a line, beside longer ones and beside each other, as QByteArray
// writes them.
TEST(TraceBufferLines, ShortAndLongNumbersInEveryPlace)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QByteArray expected;
    const auto text = [](qint32 n) { return QByteArray::number(n); };
    {
        TraceBuffer buffer(&out);
        for (qint32 i = -1200; i <= 10100; i = i == 1200 ? 9000 : i + 1) {
            const qint32 other = i % 3 == 0 ? -i : i % 3 == 1 ? 123456 : 7;
            buffer.add(i, other, other, other);
            buffer.add(other, i, other, other);
            buffer.add(other, other, i, other);
            buffer.add(other, other, other, i);
            buffer.add(i, i, i, i);
            expected += text(i) + ',' + text(other) + ',' + text(other) + ',' + text(other) + '\n';
            expected += text(other) + ',' + text(i) + ',' + text(other) + ',' + text(other) + '\n';
            expected += text(other) + ',' + text(other) + ',' + text(i) + ',' + text(other) + '\n';
            expected += text(other) + ',' + text(other) + ',' + text(other) + ',' + text(i) + '\n';
            expected += text(i) + ',' + text(i) + ',' + text(i) + ',' + text(i) + '\n';
        }
    }
    EXPECT_EQ(out.data(), expected);
}

} // namespace

// The route set's cells around a cell, read in runs or all at once, against one test per cell; columns
// short enough for one read and longer ones, cells at the set's ends and at word boundaries.
class RouteSetAround : public ::testing::TestWithParam<quint64> {};

TEST_P(RouteSetAround, AsOneTestPerCell)
{
    const quint64 rows = GetParam();
    const quint64 column = rows + 2;
    const quint64 cols = 9;
    const quint64 cells = (cols + 2) * column;
    // As the families lay sets out: whole blocks of four words, and one more word after the last set.
    std::vector<quint64> set((cells + 255) / 256 * 4 + 1);
    std::mt19937_64 random(rows);
    for (size_t i = 0; i + 1 < set.size(); ++i)
        set[i] = random();
    set.back() = ~quint64(0);
    const quint64 spacing = RouteFamilies::AroundSpacing(column);
    quint64 window = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy)
            window |= quint64(1) << RouteFamilies::AroundBit(dx, dy, spacing);
    }
    for (quint64 col = 0; col < cols; ++col) {
        for (quint64 row = 0; row < rows; ++row) {
            const quint64 number = (col + 1) * column + row + 1;
            quint64 expected = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if (RouteFamilies::SetHolds(set.data(), number + dx * column + dy))
                        expected |= quint64(1) << RouteFamilies::AroundBit(dx, dy, spacing);
                }
            }
            ASSERT_EQ(RouteFamilies::SetAround(set.data(), number, column) & window, expected)
                << "column " << col << " row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ColumnLengths, RouteSetAround, ::testing::Values(1, 3, 14, 25, 26, 27, 40, 62, 100));
