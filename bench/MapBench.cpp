/*
 * Times a load with painting on maps small enough that each cell covers several pixels.
 */
#include "LoadMap.h"
#include "TImage.h"
#include "TestMaps.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Loading and painting a walled square map on a 513x513 image area.
void BM_LoadSmallMap(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString name = trasa::bench::WriteWalledMap(dir.filePath("map.txt"), int(state.range(0)));
    trasa::TImage image;
    image.resize(513, 513);
    trasa::MapData map;
    for (auto _ : state)
        benchmark::DoNotOptimize(trasa::LoadMap(map, name, &image));
    // The cells of all iterations are summed and turned into a rate: side 60 adds 3600 per
    // iteration.
    state.counters["cells"] = benchmark::Counter(
        double(state.range(0) * state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadSmallMap)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

} // namespace
