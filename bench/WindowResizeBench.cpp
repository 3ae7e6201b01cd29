#if __has_include("Unit1.h")

#include "TestMaps.h"
#include "Unit1.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// One resize of the window while a 3000x3000 map is chosen: the resize reloads and repaints the map, and the
// window shows it. The window alternates between two sizes 20 pixels apart: at the first size the image area
// is about 500 pixels (cells below a pixel), at the second over 3000 (every cell a pixel).
void BM_WindowResizeLargeMap(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    trasa::TForm1 window;
    window.resize(width, height);
    window.show();
    QApplication::processEvents();
    window.OpenDialog1->FileName = trasa::bench::LargeMapFile();
    bool grown = false;
    for (auto _ : state) {
        grown = !grown;
        window.resize(width + (grown ? 20 : 0), height + (grown ? 20 : 0));
        QApplication::processEvents();
    }
    if (!window.Image1->hasSurface())
        state.SkipWithError("the map was not painted");
}
BENCHMARK(BM_WindowResizeLargeMap)
    ->Args({870, 640})
    ->Args({3400, 3150})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

#endif
