#include "RecordingHost.h"

#include "Colours.h"
#include "FailureText.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "SolutionFile.h"
#include "TImage.h"
#include "TestFiles.h"
#include "TraceBuffer.h"
#include "WholeCopySearch.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>

// States that brake and whose one accepted move is their own velocity repeat for ever, and the search
// queues them as runs. These searches are made to have many runs, beside live states, and are checked
// against the naive storage, which knows nothing of runs: with the trace written to a buffer (the runs' own
// trace text), with events asked for only every few expansions (so that runs are expanded at once between
// the asks and split at them), with the trace read at every processing of events beside the head that the
// search shows there, and with neither trace, canvas nor events.
using namespace trasa;

namespace {

// The naive search processes events after every expansion; this host has them processed only at the
// expansions at which the efficient search's host asks for them: the first and every `every` after it, or
// where `every` is 0, the first and the `second` alone.
class PacedNaiveHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    bool processEvents() override
    {
        const qint64 expansion = ++m_seen;
        const bool due = every > 0 ? (expansion - 1) % every == 0 : expansion == 1 || expansion == second;
        return due ? RecordingHost::processEvents() : true;
    }
    qint64 every = 1;
    qint64 second = 0;

private:
    qint64 m_seen = 0;
};

// An image area that also records what the cells show after the paintings, as the naive search and the
// efficient one must leave them: a stretch of paintings of one cell, one right after another, is recorded as
// the colour that it leaves, and where that is purple, not at all. The naive search paints every route of a
// look-ahead onto a goal position by position, the efficient one each run of positions on one cell, and it
// may leave out purple paintings of cells that are purple already: each leaves the same record.
class RoutePaintingImage : public TImage {
public:
    void fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide) override
    {
        const TraceEntry fill{column, row, qint32(colour), cellsPerSide};
        if (!m_fills.empty() && m_fills.back().x == column && m_fills.back().y == row &&
            m_fills.back().vy == cellsPerSide)
            m_fills.back() = fill;
        else
            m_fills.push_back(fill);
        TImage::fillCell(colour, column, row, cellsPerSide);
    }
    // The cells as the stretches of paintings left them, but those left purple.
    std::vector<TraceEntry> painted() const
    {
        std::vector<TraceEntry> shown;
        std::copy_if(m_fills.begin(), m_fills.end(), std::back_inserter(shown),
                     [](const TraceEntry& fill) { return fill.vx != qint32(clPurple); });
        return shown;
    }

private:
    std::vector<TraceEntry> m_fills;
};

struct Outcome {
    QString end;
    qint64 expansions = 0;
    QByteArray solution;
    int saved = 0;
    // Processings of events at which the search's head (headState(), headRoute()) was a queued run, or not
    // the state last traced standing at the end of its route.
    int wrongHeads = 0;
    std::vector<TraceEntry> trace;
    std::vector<size_t> frames; // the surface at every processing of events and at "Ulozeno"
    size_t finalSurface = 0;
    std::vector<TraceEntry> painted; // RoutePaintingImage
};

// What the host does at one processing of events (0 for none): loads a map, paints the map anew over the
// search's cells (as the window does when it is resized), or both. `secondAt`: where not 0, events are
// processed at the first expansion and at this one alone (the change is made at the second processing).
struct MapChange {
    int atProcessing = 0;
    QByteArrayList rows; // none: the map stays
    bool repaint = false;
    qint64 secondAt = 0;
};

// Makes the change of the processing on the host's map and image.
void MakeChange(const MapChange& change, int processing, LoadedMap& loaded, TImage& image)
{
    if (processing != change.atProcessing)
        return;
    if (!change.rows.isEmpty())
        ReplaceGrid(loaded, change.rows);
    if (change.repaint)
        PaintMap(loaded.map, &image);
}

// What the efficient search is given.
enum class Host {
    Buffered, // a trace buffer read at the end, events every `every` expansions
    Live,     // a trace buffer read at every processing of events, events every `every` expansions
    Plain,    // the solution file alone: no trace, no canvas, no events
};

std::vector<TraceEntry> ParseTrace(const QByteArray& text)
{
    std::vector<TraceEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> numbers = line.split(',');
        entries.push_back({numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()});
    }
    return entries;
}

template <typename Run>
Outcome Finish(RecordingHost& host, RoutePaintingImage& image, const QString& fileName, Run run)
{
    Outcome outcome;
    std::optional<SearchEnd> end;
    const QString failure = FailureText([&] { end = run().end; });
    outcome.end = end ? QString::number(int(*end)) : failure;
    outcome.solution = QFile::exists(fileName) ? TestFiles::read(fileName) : QByteArray("<no file>");
    outcome.saved = host.saved;
    outcome.trace = host.trace();
    outcome.frames = std::move(host.frames);
    outcome.finalSurface = SurfaceHash(&image);
    outcome.painted = image.painted();
    return outcome;
}

template <qint32 Queue, qint32 Route>
Outcome RunNaive(const QByteArrayList& rows, SearchLimits limits, qint32 every, const MapChange& change)
{
    TestFiles files;
    LoadedMap loaded = LoadRows(files, rows);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    RoutePaintingImage image;
    image.resize(45, 45);
    PacedNaiveHost host(fileName, &image);
    host.every = change.secondAt > 0 ? 0 : every;
    host.second = change.secondAt;
    host.recordFrames = true;
    host.onEvents = [&](int processing) {
        MakeChange(change, processing, loaded, image);
        return true;
    };
    bench::WholeCopySearch<Queue, Route> naive(limits);
    Outcome outcome = Finish(host, image, fileName,
                             [&] { return naive.RunSearch(loaded.map, loaded.start, host.options()); });
    outcome.expansions = naive.expansions();
    return outcome;
}

Outcome RunEfficient(RouteSearch& search, const QByteArrayList& rows, Host kind, qint32 every,
                     const MapChange& change, qint32* longestRoute = nullptr)
{
    TestFiles files;
    LoadedMap loaded = LoadRows(files, rows);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    RoutePaintingImage image;
    Outcome outcome;
    if (kind == Host::Plain) {
        SolutionFile solution(fileName);
        SearchOptions options;
        options.routeFound = &solution;
        std::optional<SearchEnd> end;
        const QString failure =
            FailureText([&] { end = search.RunSearch(loaded.map, loaded.start, options).end; });
        outcome.end = end ? QString::number(int(*end)) : failure;
        outcome.solution = QFile::exists(fileName) ? TestFiles::read(fileName) : QByteArray("<no file>");
        outcome.saved = solution.written();
    } else {
        image.resize(45, 45);
        RecordingHost host(fileName, &image);
        host.recordFrames = true;
        const qint64 second = change.secondAt;
        host.onEventsDue = [every, second](bool first) {
            if (second == 0)
                return SearchEvents::Due{true, every};
            return SearchEvents::Due{true, first ? qint32(second - 1) : std::numeric_limits<qint32>::max()};
        };
        // Far more processings than any of these searches has: a search that ran on past its end stops.
        int wrongHeads = 0;
        host.onEvents = [&](int processing) {
            if (kind == Host::Live && !host.trace().empty()) {
                const TSearchState& head = search.headState();
                const std::vector<Cell> route = search.headRoute();
                const TraceEntry told = host.trace().back();
                if (head.isRun() || TraceEntry{head.X, head.Y, head.VX, head.VY} != told ||
                    route.size() != size_t(head.PathLast) + 1 || route.back() != Cell{told.x, told.y})
                    ++wrongHeads;
            }
            MakeChange(change, processing, loaded, image);
            return processing <= 1'000'000;
        };
        QBuffer text;
        text.open(QIODevice::WriteOnly);
        std::optional<TraceBuffer> buffer;
        if (kind == Host::Buffered) {
            buffer.emplace(&text);
            host.buffer = &*buffer;
        }
        outcome = Finish(host, image, fileName,
                         [&] { return search.RunSearch(loaded.map, loaded.start, host.options()); });
        outcome.wrongHeads = wrongHeads;
        if (buffer) {
            buffer->flush();
            outcome.trace = ParseTrace(text.data());
        }
    }
    outcome.expansions = search.expansions();
    if (longestRoute)
        *longestRoute = search.longestRoute();
    return outcome;
}

QString Describe(const QByteArrayList& rows, const MapChange& change = {})
{
    QString text = QString::fromLatin1(rows.join('\n'));
    if (change.secondAt > 0)
        text += QStringLiteral("\nevents at the first expansion and at expansion %1").arg(change.secondAt);
    if (change.atProcessing > 0)
        text += QStringLiteral("\nthen at processing %1:%2\n")
                    .arg(change.atProcessing)
                    .arg(change.repaint ? QStringLiteral(" the map painted anew") : QString()) +
                QString::fromLatin1(change.rows.join('\n'));
    return text;
}

// Every way of running the efficient search ends as the naive one: the same end, expansions, solution and
// "Ulozeno"; the same trace where there is one; the same surface at every processing of events and at the
// end where the host has an image. The longest route is the same with and without the host.
template <qint32 Queue, qint32 Route>
void ExpectAsNaive(const QByteArrayList& rows, SearchLimits limits, qint32 every,
                   const MapChange& change = {})
{
    SCOPED_TRACE((Describe(rows, change) + QStringLiteral("\nlimits %1, %2, events every %3")
                                               .arg(limits.queueCapacity)
                                               .arg(limits.routeCapacity)
                                               .arg(every))
                     .toStdString());
    const Outcome naive = RunNaive<Queue, Route>(rows, limits, every, change);
    RouteSearch search(limits);
    qint32 hostedLongest = 0;
    for (const Host kind : {Host::Buffered, Host::Live}) {
        SCOPED_TRACE(kind == Host::Buffered ? "trace read at the end" : "trace read at every processing");
        const Outcome efficient = RunEfficient(search, rows, kind, every, change, &hostedLongest);
        EXPECT_EQ(efficient.end, naive.end);
        EXPECT_EQ(efficient.expansions, naive.expansions);
        EXPECT_EQ(efficient.solution, naive.solution);
        EXPECT_EQ(efficient.saved, naive.saved);
        EXPECT_TRUE(efficient.trace == naive.trace) << "the order of expansions differs";
        EXPECT_TRUE(efficient.frames == naive.frames) << "the painting differs at a processing of events";
        EXPECT_EQ(efficient.finalSurface, naive.finalSurface) << "the painting differs at the end";
        EXPECT_TRUE(efficient.painted == naive.painted) << "the routes painted differ";
        EXPECT_EQ(efficient.wrongHeads, 0) << "the host was shown another head than the one expanded";
    }
    // Nothing asked of the host: no events, so no map is loaded under the search, and nothing stops a search
    // that goes on past its end.
    if (change.atProcessing == 0 && change.secondAt == 0 && !::testing::Test::HasFailure()) {
        qint32 plainLongest = 0;
        const Outcome plain = RunEfficient(search, rows, Host::Plain, every, change, &plainLongest);
        EXPECT_EQ(plain.end, naive.end);
        EXPECT_EQ(plain.expansions, naive.expansions);
        EXPECT_EQ(plain.solution, naive.solution);
        EXPECT_EQ(plainLongest, hostedLongest);
    }
}

// A random square map of the kind on which most expansions repeat: many walls, few goals.
QByteArrayList RandomMap(std::mt19937& random, int least, int most, bool start = true)
{
    const int side = std::uniform_int_distribution<int>(least, most)(random);
    const double walls = std::uniform_real_distribution<double>(0.25, 0.6)(random);
    const int goals = std::uniform_int_distribution<int>(0, 2)(random);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> cell(0, side - 1);
    QByteArrayList rows;
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, '.');
        for (char& c : line)
            c = unit(random) < walls ? 'X' : '.';
        rows.append(line);
    }
    for (int i = 0; i < goals; ++i)
        rows[cell(random)][cell(random)] = 'C';
    if (start)
        rows[cell(random)][cell(random)] = 'S';
    return rows;
}

// The queue fills at one expansion of a level: at a run's first member, at an ordinary state, or nowhere
// within a run, whichever member the growing limit reaches. Every limit from 1 on is tried, so the failure
// falls at every place within the levels where the queue is full.
TEST(SearchRuns, FullQueueAtEveryPlaceWithinALevel)
{
    std::mt19937 random(25);
    std::set<QString> ends;
    for (int map = 0; map < 6; ++map) {
        const QByteArrayList rows = RandomMap(random, 6, 10);
        for (qint32 queue = 1; queue <= 120; ++queue) {
            ExpectAsNaive<120, 80>(rows, SearchLimits{queue, 80}, 1 + queue % 7);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// The route limit falls at the first expansion of a level, whatever it is; where a run opens that level,
// the run's first member meets it. A corridor out of the start repeats for ever in one run per level; beside
// it, a room whose states fill the queue later, so that a run that went past the limit would end elsewhere.
TEST(SearchRuns, RouteLimitAtALevelThatARunOpens)
{
    // The corridor alone comes last: a run that went past the limit there would never end.
    const std::vector<QByteArrayList> maps = {
        {"XXXXXXXX", "X.XXXXXX", "XS..XXXX", "XX.XX..X", "XXX...XX", "XXXXXXXX"},
        {"XXXXXXXXX", "XXXXXXXXX", "XX.S....X", "XXXXX.XXX", "XXXX...XX", "XXXXXXXXX"},
        {"XXXXXXX", "XS.XXXX", "XXXXXXX", "XXXXXXX"},
    };
    for (const QByteArrayList& rows : maps) {
        for (qint32 route = 1; route <= 70; ++route) {
            ExpectAsNaive<2000, 70>(rows, SearchLimits{2000, route}, 1 + route % 5);
            if (::testing::Test::HasFailure())
                return;
        }
    }
    std::mt19937 random(26);
    for (int map = 0; map < 30; ++map) {
        const QByteArrayList rows = RandomMap(random, 5, 9);
        for (qint32 route : {3, 7, 12, 20, 33}) {
            ExpectAsNaive<1000, 33>(rows, SearchLimits{1000, route}, 1 + map % 9);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Without "S" the search starts on cell (0,0); where that is a goal, a state there that brakes looks at its
// own cell with seven probes and paints its route at each, in every expansion of its run. Such a route
// holds that cell alone, painted purple again by the next expansion; the routes of states that a map loaded
// under the search puts on a goal hold other cells too, which keep the route's colours.
TEST(SearchRuns, RunsOnAGoalPaintTheirRouteAtEveryExpansion)
{
    const QByteArrayList corridor = {"XXXXXXX", "X.XXXXX", "XS..XXX", "X.XXXXX", "XXXXXXX"};
    for (qsizetype row = 0; row < corridor.size(); ++row) {
        for (qsizetype col = 0; col < corridor[row].size(); ++col) {
            if (corridor[row][col] == 'X')
                continue;
            MapChange change{0, corridor};
            change.rows[row][col] = 'C';
            for (int at = 1; at <= 9; at += 2) {
                change.atProcessing = at;
                ExpectAsNaive<300, 60>(corridor, SearchLimits{300, 60}, 1 + at % 4, change);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    ExpectAsNaive<100, 300>({"C..", "XX.", "..."}, SearchLimits{100, 300}, 1);
    ExpectAsNaive<100, 300>({"C..", "XX.", "..."}, SearchLimits{100, 300}, 7);
    ExpectAsNaive<100, 300>({"C.XX", "XX..", "X..X", "XXXX"}, SearchLimits{100, 300}, 13);
    std::mt19937 random(27);
    for (int map = 0; map < 40; ++map) {
        QByteArrayList rows = RandomMap(random, 3, 7, false);
        rows[0][0] = 'C';
        ExpectAsNaive<400, 60>(rows, SearchLimits{400, 60}, 1 + map % 11);
        if (::testing::Test::HasFailure())
            return;
    }
}

// Runs beside live states, adjacent runs that merge, and goals whose look-ahead paints routes over the
// cells of runs: random maps with goals, searched to each of their ends, with events now after every
// expansion, now after hundreds.
TEST(SearchRuns, RunsAmongLiveStatesAndGoalsAsTheNaiveStorage)
{
    std::mt19937 random(28);
    std::set<QString> ends;
    for (int map = 0; map < 150; ++map) {
        const QByteArrayList rows = RandomMap(random, 4, 14);
        const qint32 every = map % 3 == 0 ? 1 : map % 3 == 1 ? 17 : 400;
        ExpectAsNaive<600, 90>(rows, SearchLimits{600, 90}, every);
        ends.insert(RunNaive<600, 90>(rows, SearchLimits{600, 90}, every, {}).end.section(" (", 0, 0));
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ(ends.size(), 4u);
}

// A map loaded while the search processes events, in the middle of a run or between runs: one that makes
// the cells around the runs' states free, so that they accept more moves and are ordinary states again;
// one that changes only cells that no run reaches, so that they stay runs; and random ones.
TEST(SearchRuns, MapsLoadedUnderTheSearchAreExaminedAgain)
{
    const QByteArrayList corridor = {"XXXXXXX", "X.XXXXX", "XS..XXX", "XXXXXXX", "XXXXXXX"};
    const QByteArrayList opened = {"XXXXXXX", "X.....X", "XS....X", "X.....X", "XXXXXXX"};
    const QByteArrayList farAway = {"XXXXXXC", "X.XXXXX", "XS..XXX", "XXXXXXX", "XXXXX.X"};
    for (const QByteArrayList* after : {&opened, &farAway}) {
        for (int at = 1; at <= 12; ++at) {
            for (qint32 every : {1, 3, 8}) {
                ExpectAsNaive<300, 60>(corridor, SearchLimits{300, 60}, every, MapChange{at, *after});
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    std::mt19937 random(29);
    for (int map = 0; map < 120; ++map) {
        const QByteArrayList rows = RandomMap(random, 4, 10);
        MapChange change{std::uniform_int_distribution<int>(1, 12)(random), RandomMap(random, 4, 10)};
        if (map % 2 == 0) {
            // The same map with one cell changed: most runs stay what they are.
            change.rows = rows;
            char& cell = change.rows[map % rows.size()][(map / 2) % rows.size()];
            cell = cell == 'X' ? '.' : 'X';
        }
        ExpectAsNaive<400, 60>(rows, SearchLimits{400, 60}, 1 + map % 6, change);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A host that paints the map anew while it processes events (the window does when it is resized under the
// search) paints over the cells of the states expanded so far: the next expansion of each is painted purple
// again, also that of a state whose parent, expanded at that very processing, repeats for ever. Events come
// at the first expansion and at one more, each of the early expansions in turn, so that the repaint meets
// every kind of head and nothing after it paints the cells again: corridors that repeat at once, and random
// maps.
TEST(SearchRuns, CellsPaintedOverByTheHostArePaintedPurpleAgain)
{
    std::vector<QByteArrayList> maps = {
        {"XXXXXXX", "XS.XXXX", "XXXXXXX", "XXXXXXX"},
        {"XXXXXXX", "X.XXXXX", "XS..XXX", "XXXXXXX", "XXXXXXX"},
        {"XXXXXXXXX", "XXXXXXXXX", "XX.S....X", "XXXXX.XXX", "XXXX...XX", "XXXXXXXXX"},
    };
    std::mt19937 random(31);
    for (int map = 0; map < 60; ++map)
        maps.push_back(RandomMap(random, 4, 10));
    for (const QByteArrayList& rows : maps) {
        for (qint64 second = 2; second <= 24; ++second) {
            ExpectAsNaive<400, 60>(rows, SearchLimits{400, 60}, 1, MapChange{2, {}, true, second});
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
