#include "LoadMap.h"
#include "TImage.h"
#include "TestMaps.h"
#include "TextFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using trasa::bench::LargeMapFile;
using trasa::bench::LargeSide;

// Reading the map file and splitting it into lines, the least that any load does.
void BM_ReadLines(benchmark::State& state)
{
    const QString& name = LargeMapFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(trasa::ReadLines(name));
    state.SetBytesProcessed(qint64(state.iterations()) * LargeSide * (LargeSide + 2));
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The other extreme of shape: a file of 20 MB of line breaks, 20 million empty lines.
void BM_ReadLineBreaks(benchmark::State& state)
{
    static const QTemporaryDir folder;
    static const QString name = [] {
        const QString path = folder.filePath(QStringLiteral("line-breaks.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(20 << 20, '\n')) != (20 << 20))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(trasa::ReadLines(name));
    state.SetBytesProcessed(qint64(state.iterations()) * (20 << 20));
}
BENCHMARK(BM_ReadLineBreaks)->Unit(benchmark::kMillisecond)->UseRealTime();

// LoadMap with painting on an image area of the given side: 513 (the window's first size, where a cell is
// less than a pixel) and 3000 (a cell is one pixel).
void BM_LoadMap(benchmark::State& state)
{
    const QString& name = LargeMapFile();
    trasa::TImage image;
    image.resize(int(state.range(0)), int(state.range(0)));
    trasa::MapData map;
    for (auto _ : state)
        benchmark::DoNotOptimize(trasa::LoadMap(map, name, &image));
    state.counters["cells"] = benchmark::Counter(double(LargeSide) * LargeSide * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadMap)->Arg(513)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
