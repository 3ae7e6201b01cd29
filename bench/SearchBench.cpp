#include "Failure.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "SearchRuns.h"
#include "SolutionFile.h"
#include "TestMaps.h"
#include "TraceBuffer.h"
#include "WholeCopySearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

// The route search run headless, without tracing, beside the same search on the naive whole-copy storage.
// Both report expansions per second.
namespace {

using trasa::bench::LoadedMap;

// A path relative to the source folder, or an absolute one.
LoadedMap LoadBenchMap(const QString& path)
{
    LoadedMap loaded;
    loaded.start = trasa::LoadMap(
        loaded.map, QDir::isAbsolutePath(path) ? path : QStringLiteral(TRASA_SOURCE_DIR "/") + path, nullptr);
    return loaded;
}

template <typename Search>
void RunSearches(benchmark::State& state, Search& search, const QString& path, bool traced = false)
{
    const LoadedMap loaded = LoadBenchMap(path);
    QTemporaryDir dir;
    QFile nowhere(QStringLiteral("/dev/null"));
    if (traced && !nowhere.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot open /dev/null");
    trasa::SolutionFile solution(dir.filePath(QStringLiteral("solution.txt")));
    trasa::TraceBuffer trace(&nowhere);
    // The solver's options: no canvas, no events, the trace where it is asked for.
    const trasa::SearchOptions options{nullptr, traced ? &trace : nullptr, nullptr, &solution};
    const qint64 expansions = trasa::bench::TimeSearches(state, search, loaded, options);
    trace.flush();
    state.counters["expansions"] = benchmark::Counter(double(search.expansions()));
    state.counters["expansions/s"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
    state.counters["time/expansion"] =
        benchmark::Counter(double(expansions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Search(benchmark::State& state, const QString& path)
{
    trasa::RouteSearch search;
    RunSearches(state, search, path);
    state.counters["longest_route"] = benchmark::Counter(double(search.longestRoute()));
}

// With every expanded state traced as the solver's --trace prints it, into /dev/null.
void BM_SearchTraced(benchmark::State& state, const QString& path)
{
    trasa::RouteSearch search;
    RunSearches(state, search, path, true);
}

// More maps from the environment: TRASA_BENCH_MAPS, a list of map files separated by colons, each measured
// as BM_Search/NAME and BM_SearchTraced/NAME after its file name.
const bool MapsFromEnvironment = [] {
    const QStringList paths =
        QString::fromLocal8Bit(qgetenv("TRASA_BENCH_MAPS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& path : paths) {
        const std::string name = QFileInfo(path).completeBaseName().toStdString();
        benchmark::RegisterBenchmark(("BM_Search/" + name).c_str(), BM_Search, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_SearchTraced/" + name).c_str(), BM_SearchTraced, path)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

void BM_WholeCopySearch(benchmark::State& state, const char* relativePath)
{
    // 10000 slots of two 2551-entry arrays each: about 204 MB, allocated by the first search and kept.
    static trasa::bench::WholeCopySearch<> search;
    RunSearches(state, search, QString::fromUtf8(relativePath));
}

} // namespace

BENCHMARK_CAPTURE(BM_Search, room_without_goal, "maps/room-without-goal.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, open_field, "maps/open-field.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, grand_circuit, "maps/grand-circuit.txt")->Unit(benchmark::kMicrosecond);
// The winding corridor of BM_WindowSearch, for the cost of the window beside the search itself.
BENCHMARK_CAPTURE(BM_Search, serpentine, "bench/serpentine.txt")->Unit(benchmark::kMicrosecond);
// The maps of BM_WindowSearch/shaft (439408 expansions, then "Route is too long (2551 positions)") and of the
// live window benchmarks (pocket, 3272908 expansions to the same end).
BENCHMARK_CAPTURE(BM_Search, shaft, "bench/shaft.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, pocket, "bench/pocket.txt")->Unit(benchmark::kMillisecond);
// A random 14x14 map on which the search expands more than eight million states, with routes past 1600
// positions, before the queue fills.
BENCHMARK_CAPTURE(BM_Search, deep, "bench/deep.txt")->Unit(benchmark::kMillisecond);
// Two more random 14x14 maps of the same kind: 12.5 million expansions ending with the queue full, and 9.8
// million ending with a route too long.
BENCHMARK_CAPTURE(BM_Search, deep_queue, "bench/deep-queue.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, deep_route, "bench/deep-route.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchTraced, deep, "bench/deep.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchTraced, deep_queue, "bench/deep-queue.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchTraced, deep_route, "bench/deep-route.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchTraced, pocket, "bench/pocket.txt")->Unit(benchmark::kMillisecond);

// The naive storage moves tens of gigabytes per search here: one search per measurement.
BENCHMARK_CAPTURE(BM_WholeCopySearch, room_without_goal, "maps/room-without-goal.txt")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeCopySearch, open_field, "maps/open-field.txt")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeCopySearch, grand_circuit, "maps/grand-circuit.txt")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

namespace {

// The deep maps and the pocket, each walled into square maps of larger sides, the largest more than 2^25
// cells: BM_Search/deep_40 .. BM_Search/pocket_6000 and the same traced. The search on a copy makes the same
// expansions as on its original, so the time per expansion shows what the size of the map costs. Each copy
// is written into a temporary folder when it is first measured, and kept for the run.
const QString& WalledCopyFile(const QString& source, int side)
{
    static QTemporaryDir dir;
    static std::map<std::pair<QString, int>, QString> files;
    QString& file = files[{source, side}];
    if (file.isEmpty()) {
        const QString name = QFileInfo(source).completeBaseName() + QStringLiteral("-%1.txt").arg(side);
        file = trasa::bench::WriteWalledCopy(dir.filePath(name),
                                             QStringLiteral(TRASA_SOURCE_DIR "/") + source, side);
    }
    return file;
}

const bool WalledCopies = [] {
    const char* const sources[] = {"bench/deep.txt", "bench/deep-queue.txt", "bench/deep-route.txt",
                                   "bench/pocket.txt"};
    for (const char* source : sources) {
        for (const int side : {40, 100, 300, 2000, 6000}) {
            const std::string name = QFileInfo(QString::fromUtf8(source))
                                         .completeBaseName()
                                         .replace(QLatin1Char('-'), QLatin1Char('_'))
                                         .toStdString() +
                                     "_" + std::to_string(side);
            benchmark::RegisterBenchmark(("BM_Search/" + name).c_str(), [source,
                                                                         side](benchmark::State& state) {
                BM_Search(state, WalledCopyFile(QString::fromUtf8(source), side));
            })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_SearchTraced/" + name).c_str(), [source, side](
                                                                                  benchmark::State& state) {
                BM_SearchTraced(state, WalledCopyFile(QString::fromUtf8(source), side));
            })->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
