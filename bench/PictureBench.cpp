#include "Failure.h"
#include "LoadMap.h"
#include "PixelSurface.h"
#include "PngPicture.h"
#include "RouteSearch.h"
#include "SolutionFile.h"
#include "TestMaps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// A walled 10000 x 10000 map, written once for the whole run.
const QString& HugeMapFile()
{
    static const QTemporaryDir folder;
    static const QString name =
        trasa::bench::WriteWalledMap(folder.filePath(QStringLiteral("huge.txt")), 10000);
    return name;
}

// What trasa-solve does on a map, without (argument 0) and with a picture of the argument's side: the load,
// the search (which fills its queue here), and the PNG picture encoded from the surface.
void RunSolve(benchmark::State& state, const QString& map)
{
    const int side = int(state.range(0));
    const QTemporaryDir dir;
    qint64 pictureBytes = 0;
    for (auto _ : state) {
        std::optional<trasa::PixelSurface> surface;
        if (side > 0)
            surface.emplace(QSize(side, side));
        trasa::CellCanvas* canvas = surface ? &*surface : nullptr;
        trasa::SolutionFile solution(dir.filePath(QStringLiteral("solution.txt")));
        trasa::MapData grid;
        try {
            const trasa::Cell start = trasa::LoadMap(grid, map, canvas);
            trasa::RouteSearch search;
            benchmark::DoNotOptimize(search.RunSearch(grid, start, {canvas, nullptr, nullptr, &solution}));
        } catch (const trasa::Failure&) {
        }
        if (surface)
            pictureBytes = trasa::EncodePng(*surface).size();
    }
    state.counters["png_bytes"] = double(pictureBytes);
}

void BM_SolvePicture(benchmark::State& state)
{
    RunSolve(state, HugeMapFile());
}
BENCHMARK(BM_SolvePicture)->Arg(0)->Arg(513)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sample track whose cells are squares of many pixels, at the default size and large ones.
void BM_SolvePictureTrack(benchmark::State& state)
{
    RunSolve(state, QStringLiteral(TRASA_SOURCE_DIR "/maps/grand-circuit.txt"));
}
BENCHMARK(BM_SolvePictureTrack)
    ->Arg(0)
    ->Arg(513)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A map without "S" whose cell (0,0), where the search starts, is a goal: the state there that brakes looks
// at its own cell with seven probes and paints its route at each, every expansion until the route is too
// long.
void BM_SolvePictureGoalStart(benchmark::State& state)
{
    static const QTemporaryDir folder;
    static const QString name = [] {
        const QString file = folder.filePath(QStringLiteral("goal-start.txt"));
        QFile map(file);
        if (!map.open(QIODevice::WriteOnly) || map.write("C..\r\nXX.\r\n...\r\n") != 15)
            return QString();
        return file;
    }();
    if (name.isEmpty()) {
        state.SkipWithError("the map could not be written");
        return;
    }
    RunSolve(state, name);
}
BENCHMARK(BM_SolvePictureGoalStart)->Arg(0)->Arg(513)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
