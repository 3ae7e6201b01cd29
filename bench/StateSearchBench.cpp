/*
 * Times searches on generated serpentine maps and publishes their counters. A static initialiser
 * registers each benchmark before main runs; a benchmark's small wrapper then makes a search
 * object and hands it to a shared template, which takes the map from a cache, sets up the trace
 * and lets TimeSearches loop. The template needs only RunSearch, expansions and statesReached from
 * a search, so unrelated classes can be measured alike.
 */
#include "Failure.h"
#include "LoadMap.h"
#include "SearchRuns.h"
#include "StateSearch.h"
#include "StatesBaseline.h"
#include "TestMaps.h"
#include "TraceBuffer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

// The state search on the serpentine tracks, plain and traced into /dev/null, beside the plain baseline of
// the same rules. Each reports expansions per second and the states reached.
namespace {

using trasa::bench::LoadedMap;

// The serpentine of that side and lane width, written into a temporary folder when first measured and
// loaded once for the run.
const LoadedMap& Serpentine(int side, int lane)
{
    static QTemporaryDir dir;
    static std::map<std::pair<int, int>, LoadedMap> maps;
    // The lookup comes before operator[], which would insert an empty map under a new key.
    // References into a std::map stay valid while other entries are added.
    const auto found = maps.find({side, lane});
    if (found != maps.end())
        return found->second;
    LoadedMap& loaded = maps[{side, lane}];
    const QString name = trasa::bench::WriteSerpentine(
        dir.filePath(QStringLiteral("serpentine-%1-%2.txt").arg(side).arg(lane)), side, lane);
    loaded.start = trasa::LoadMap(loaded.map, name, nullptr);
    return loaded;
}

template <typename Search>
void RunStateSearches(benchmark::State& state, Search& search, int side, int lane, bool traced)
{
    const LoadedMap& loaded = Serpentine(side, lane);
    QFile nowhere(QStringLiteral("/dev/null"));
    if (traced && !nowhere.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot open /dev/null");
    // Built only for a traced run, and declared after the file so that it is destroyed before the
    // file it points to.
    std::optional<trasa::TraceBuffer> trace;
    if (traced)
        trace.emplace(&nowhere);
    trasa::SearchOptions options;
    options.trace = trace ? &*trace : nullptr;
    const qint64 expansions = trasa::bench::TimeSearches(state, search, loaded, options);
    // The first two counters describe the last search alone; the rate takes the sum over the
    // iterations, because kIsRate divides by the whole measured time: 3 searches of 1000
    // expansions in 0.5 s give 6000 per second.
    state.counters["expansions"] = benchmark::Counter(double(search.expansions()));
    state.counters["states"] = benchmark::Counter(double(search.statesReached()));
    state.counters["expansions/s"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
}

void BM_StateSearch(benchmark::State& state, int side, int lane)
{
    trasa::StateSearch search;
    RunStateSearches(state, search, side, lane, false);
}

void BM_StateSearchTraced(benchmark::State& state, int side, int lane)
{
    trasa::StateSearch search;
    RunStateSearches(state, search, side, lane, true);
}

void BM_StatesBaseline(benchmark::State& state, int side, int lane)
{
    trasa::bench::StatesBaseline search;
    RunStateSearches(state, search, side, lane, false);
}

// Two sides by four lanes give eight tracks, with names such as BM_StateSearch/serpentine_200_5. A
// map is written only once a benchmark on it runs.
const bool Serpentines = [] {
    for (const int side : {200, 300}) {
        for (const int lane : {5, 7, 10, 15}) {
            const std::string name = "/serpentine_" + std::to_string(side) + "_" + std::to_string(lane);
            benchmark::RegisterBenchmark(("BM_StateSearch" + name).c_str(), BM_StateSearch, side, lane)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_StateSearchTraced" + name).c_str(), BM_StateSearchTraced, side,
                                         lane)
                ->Unit(benchmark::kMillisecond);
            // Seconds a search: one per measurement.
            benchmark::RegisterBenchmark(("BM_StatesBaseline" + name).c_str(), BM_StatesBaseline, side, lane)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
