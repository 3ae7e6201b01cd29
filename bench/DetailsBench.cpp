#if __has_include("Unit1.h")

#include "QueuedCells.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// A frame of the window with the details on, drawn while a search is paused with many states queued: the
// image area repainted whole, the queue read by cells and its marks drawn over the map.
namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A square room of this side without a goal, walled, its start in the middle: the queue spreads over the
// cells around the start until it is full.
QString WriteRoom(const QString& fileName, int side)
{
    QByteArray text;
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, '.');
        if (row == 0 || row == side - 1)
            line.fill('X');
        line[0] = 'X';
        line[side - 1] = 'X';
        if (row == side / 2)
            line[side / 2] = 'S';
        text += line + "\r\n";
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return fileName;
}

// The window shown with an image area of `side` pixels (the benchmark's first argument), the room of
// `room` cells a side chosen (its fourth), the details on and the search chosen (the state search where its
// third is 1); false, with the benchmark skipped, where that fails.
bool ShowRoom(benchmark::State& state, trasa::TForm1& window, const QTemporaryDir& dir)
{
    const int side = int(state.range(0));
    const int room = int(state.range(3));
    const bool eachState = state.range(2) != 0;
    const QString map = WriteRoom(dir.filePath(QStringLiteral("room.txt")), room);
    window.OpenDialog1->FileName = map;
    window.SaveDialog1->FileName = dir.filePath(QStringLiteral("solution.txt"));
    window.resize(side + 349, side + 100);
    window.show();
    if (map.isEmpty() || !QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was not shown");
        return false;
    }
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    if (window.Image1->size() != QSize(side, side)) {
        state.SkipWithError("the image area did not take its size");
        return false;
    }
    window.setDetailsShown(true);
    window.setEachState(eachState);
    return true;
}

// The states queued at this moment by the search that the window runs.
qint64 QueuedNow(trasa::TForm1& window, bool eachState)
{
    return eachState ? window.stateSearch().queuedStates() : qint64(window.routeSearch().queuedStates());
}

// A room of the given side searched in the window (by the route search, or by the state search where
// `states` is 1) until at least `queued` states are queued, then, paused there, the whole image area
// repainted at each iteration: with the details off (off_ms) and on (on_ms) in turns, so that both meet
// the same machine; read_ms is the reading of the queue by cells alone, and the counters give the states
// queued and the cells that hold them.
void BM_DetailsFrame(benchmark::State& state)
{
    const qint64 queued = state.range(1);
    const bool eachState = state.range(2) != 0;
    QTemporaryDir dir;
    trasa::TForm1 window;
    if (!ShowRoom(state, window, dir))
        return;
    trasa::SearchPace& pace = window.pace();
    qint64 now = 0;
    std::vector<double> on;
    std::vector<double> off;
    std::vector<double> reads;
    qint64 cells = 0;
    qint64 states = 0;
    bool measured = false;
    pace.setClock([&] { return now; },
                  [&](qint64) {
                      ++now;
                      QCoreApplication::processEvents();
                      if (measured || QueuedNow(window, eachState) < queued) {
                          if (measured)
                              pace.stop();
                          else
                              pace.step();
                          return;
                      }
                      measured = true;
                      for (auto _ : state) {
                          QElapsedTimer clock;
                          window.setDetailsShown(false);
                          clock.start();
                          window.Image1->repaint();
                          off.push_back(double(clock.nsecsElapsed()) * 1e-6);
                          window.setDetailsShown(true);
                          clock.restart();
                          window.Image1->repaint();
                          on.push_back(double(clock.nsecsElapsed()) * 1e-6);
                          state.SetIterationTime(on.back() * 1e-3);
                          trasa::QueuedCells counted;
                          clock.restart();
                          counted.reset(window.mapData().MapWidth, window.mapData().MapWidth);
                          if (eachState)
                              window.stateSearch().countQueued(counted);
                          else
                              window.routeSearch().countQueued(counted);
                          reads.push_back(double(clock.nsecsElapsed()) * 1e-6);
                          cells = qint64(counted.cells().size());
                          states = counted.total();
                      }
                      pace.stop();
                  });
    pace.setPaused(true);
    window.Button3->click();
    if (!measured) {
        state.SkipWithError("the search did not queue as many states");
        return;
    }
    state.counters["on_ms"] = Median(on);
    state.counters["off_ms"] = Median(off);
    state.counters["read_ms"] = Median(reads);
    state.counters["queued"] = benchmark::Counter(double(states));
    state.counters["cells"] = benchmark::Counter(double(cells));
}
BENCHMARK(BM_DetailsFrame)
    ->Args({2000, 9000, 0, 200})
    ->Args({513, 9000, 0, 200})
    ->Args({2000, 1000000, 1, 1000})
    ->ArgNames({"side", "queued", "states", "room"})
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same room searched in the window with the details on, paused once at least `queued` states are
// queued, then stepped an expansion at a time: each frame is the repaint that the step asks for, drawn
// and shown (the cells the step painted, and the details' frontier, head and readout as they change),
// as a user who steps the search sees it; frame_ms is its median.
void BM_DetailsStep(benchmark::State& state)
{
    const qint64 queued = state.range(1);
    const bool eachState = state.range(2) != 0;
    QTemporaryDir dir;
    trasa::TForm1 window;
    if (!ShowRoom(state, window, dir))
        return;
    trasa::SearchPace& pace = window.pace();
    constexpr size_t Frames = 60;
    qint64 now = 0;
    std::vector<double> frames;
    bool stepping = false;
    pace.setClock([&] { return now; },
                  [&](qint64) {
                      ++now;
                      if (!stepping) {
                          QCoreApplication::processEvents();
                          stepping = QueuedNow(window, eachState) >= queued;
                          pace.step();
                          return;
                      }
                      QElapsedTimer clock;
                      clock.start();
                      window.Image1->flushRepaint();
                      QCoreApplication::processEvents();
                      frames.push_back(double(clock.nsecsElapsed()) * 1e-6);
                      if (frames.size() == Frames + 2)
                          pace.stop();
                      else
                          pace.step();
                  });
    pace.setPaused(true);
    window.Button3->click();
    // The first two frames after the pause meet the whole repaint of the search's start.
    if (frames.size() < Frames + 2) {
        state.SkipWithError("the search did not queue as many states");
        return;
    }
    frames.erase(frames.begin(), frames.begin() + 2);
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(frames[i++ % frames.size()] * 1e-3);
    state.counters["frame_ms"] = Median(frames);
}
BENCHMARK(BM_DetailsStep)
    ->Args({2000, 9000, 0, 200})
    ->Args({2000, 1000000, 1, 1000})
    ->ArgNames({"side", "queued", "states", "room"})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The details alone drawn over an image area of 2000 pixels, on a map of 200 x 200 (cells of 10 pixels),
// with the given number of queued states spread one at a time over the given number of cells, as a queue
// of that length is read, and the given number of goals in rows from the bottom: the counting, the marks
// and the outlines of every frame, without the map's own repaint.
void BM_DetailsOverlay(benchmark::State& state)
{
    const qint64 states = state.range(0);
    const qint32 cells = qint32(state.range(1));
    const qint32 goals = qint32(state.range(2));
    constexpr qint32 mapSide = 200;
    trasa::DetailsOverlay overlay{QFont()};
    overlay.details.cellsPerSide = mapSide;
    overlay.details.start = trasa::Cell{mapSide / 2, mapSide / 2};
    for (qint32 i = 0; i < goals; ++i)
        overlay.details.goals.push_back({i % mapSide, mapSide - 1 - i / mapSide});
    // The queue as a search holds it: states one after another, each with its cell.
    std::vector<trasa::Cell> queue(static_cast<size_t>(states));
    for (qint64 i = 0; i < states; ++i)
        queue[size_t(i)] = {qint32(i % cells) % mapSide, qint32(i % cells) / mapSide};
    overlay.readQueue = [&](trasa::QueuedCells& counted) {
        for (const trasa::Cell& cell : queue)
            counted.add(cell.col, cell.row, 1);
    };
    QImage image(2000, 2000, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (auto _ : state) {
        overlay.takeFrame(image.rect());
        QPainter painter(&image);
        overlay.paintOver(painter, image.rect());
    }
    state.counters["queued"] = benchmark::Counter(double(states));
    state.counters["cells"] = benchmark::Counter(double(cells));
}
BENCHMARK(BM_DetailsOverlay)
    ->Args({10000, 265, 0})
    ->Args({10000, 10000, 0})
    ->Args({1000000, 40000, 0})
    ->Args({40000, 40000, 0})
    ->Args({1000000, 1, 0})
    ->Args({0, 1, 200})
    ->Args({0, 1, 4000})
    ->ArgNames({"queued", "cells", "goals"})
    ->Unit(benchmark::kMillisecond);

} // namespace

#endif
