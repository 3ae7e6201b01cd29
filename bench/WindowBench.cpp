#include "Failure.h"
#include "HeadlessHost.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The real window on whatever platform the benchmark runs on: offscreen by default, xcb under
// scripts/bench-window (a private Xvfb). Every figure is taken beside the same work without a window, in the
// same run.
namespace {

QString BenchFile(const char* relativePath)
{
    return QStringLiteral(TRASA_SOURCE_DIR "/") + QString::fromLatin1(relativePath);
}

// Closes each message box as soon as it is shown: the box that ends each search.
class BoxCloser : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                QMetaObject::invokeMethod(
                    box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        return false;
    }
};

// The main window with the map chosen, at the client size that gives the image area the given side, shown
// and settled.
std::unique_ptr<trasa::TForm1> ShownWindow(const QString& map, const QString& solution, int side)
{
    auto window = std::make_unique<trasa::TForm1>();
    window->OpenDialog1->FileName = map;
    window->SaveDialog1->FileName = solution;
    window->resize(side + 349, side + 100);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    return window;
}

// Seconds per expansion of the search without a window on the same map, the best of three runs.
double HeadlessSecondsPerExpansion(const QString& map)
{
    trasa::MapData grid;
    const trasa::Cell start = trasa::LoadMap(grid, map, nullptr);
    QTemporaryDir dir;
    trasa::HeadlessHost host(dir.filePath(QStringLiteral("solution.txt")));
    trasa::RouteSearch search;
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        try {
            search.RunSearch(grid, start, host);
        } catch (const trasa::Failure&) {
            // The benchmark maps end at a limit; they are measured up to it.
        }
        const double seconds =
            double(clock.nsecsElapsed()) * 1e-9 / double(std::max<qint64>(search.expansions(), 1));
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// Seconds of one QCoreApplication::processEvents() with nothing to do, while the window is shown: the least
// that a search which processes the window's events after every expansion pays per expansion.
double EmptyProcessEventsSeconds()
{
    constexpr int calls = 200000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i)
        QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) * 1e-9 / calls;
}

// "Zpracovat" in the real window, with the image area at the given side: every expansion paints its cell and
// processes the window's events. Beside it the counters give the same search without a window on the same
// map (headless_us, per expansion), the window's cost over it (x_headless), the empty processEvents() floor
// (floor_us) and the window's cost over headless plus floor (x_headless_floor, 1 at best).
//   shaft: a shaft one cell wide, 13 cells deep, in a 27x27 map; 439408 expansions, then "Route is too long
//     (2551 positions)".
//   serpentine: a 61x61 map with a corridor one cell wide winding down from "S"; 11033 expansions until the
//     queue is full.
void BM_WindowSearch(benchmark::State& state, const char* relativePath)
{
    const int side = int(state.range(0));
    const QString map = BenchFile(relativePath);
    QTemporaryDir dir;
    const double headless = HeadlessSecondsPerExpansion(map);
    auto window = ShownWindow(map, dir.filePath("solution.txt"), side);
    if (!window || window->Image1->size() != QSize(side, side)) {
        state.SkipWithError("the image area did not take its size");
        return;
    }
    const double floor = EmptyProcessEventsSeconds();
    BoxCloser closer;
    qApp->installEventFilter(&closer);
    qint64 expansions = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window->Button3->click();
        seconds += double(clock.nsecsElapsed()) * 1e-9;
        expansions += window->routeSearch().expansions();
    }
    qApp->removeEventFilter(&closer);
    const double perExpansion = seconds / double(std::max<qint64>(expansions, 1));
    state.counters["expansions"] = benchmark::Counter(double(window->routeSearch().expansions()));
    state.counters["per_expansion_us"] = perExpansion * 1e6;
    state.counters["headless_us"] = headless * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["x_headless"] = perExpansion / headless;
    state.counters["x_headless_floor"] = perExpansion / (headless + floor);
}
BENCHMARK_CAPTURE(BM_WindowSearch, shaft, "bench/shaft.txt")
    ->Arg(513)
    ->Arg(2000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowSearch, serpentine, "bench/serpentine.txt")
    ->Arg(513)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An empty processEvents() while the window is shown, on its own.
void BM_EmptyProcessEvents(benchmark::State& state)
{
    QTemporaryDir dir;
    auto window = ShownWindow(QString(), dir.filePath("solution.txt"), 513);
    for (auto _ : state)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_EmptyProcessEvents);

// Calls action inside a running search, once the search has run for a while, and measures until done() is
// called; the search is then stopped by closing the window. The map (pocket, 27x27) keeps the search going
// for 3272908 expansions before "Route is too long (2551 positions)", far longer than any iteration lasts.
struct LiveAction {
    // Starts the action inside the search; t0 is taken just before.
    std::function<void(trasa::TForm1& window)> start;
    // Whether the event ends the measurement; called for every event of the application.
    std::function<bool(trasa::TForm1& window, QObject* watched, QEvent* event)> ends;
    // Whether the action closes the window itself; the end is then when "Zpracovat" returns and the window is
    // gone, as at the program's end.
    bool closes = false;
};

class EventWatcher : public QObject {
public:
    explicit EventWatcher(std::function<bool(QObject*, QEvent*)> watch) : m_watch(std::move(watch)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_watch(watched, event);
        return false;
    }

private:
    std::function<bool(QObject*, QEvent*)> m_watch;
};

void MeasureLive(benchmark::State& state, const LiveAction& action)
{
    const QString map = BenchFile("bench/pocket.txt");
    QTemporaryDir dir;
    std::vector<double> latencies;
    for (auto _ : state) {
        auto window = ShownWindow(map, dir.filePath("solution.txt"), 513);
        if (!window) {
            state.SkipWithError("the window was not shown");
            return;
        }
        QElapsedTimer clock;
        qint64 started = -1;
        qint64 ended = -1;
        qint64 expandedAtStart = 0;
        EventWatcher watcher([&](QObject* watched, QEvent* event) {
            if (started >= 0 && ended < 0 && !action.closes && action.ends(*window, watched, event)) {
                ended = clock.nsecsElapsed();
                // Out of the dialog, if any, then out of the search.
                QTimer::singleShot(0, window.get(), [&window] {
                    if (QWidget* modal = QApplication::activeModalWidget())
                        modal->close();
                    QTimer::singleShot(0, window.get(), [&window] { window->close(); });
                });
            }
            return false;
        });
        qApp->installEventFilter(&watcher);
        QTimer::singleShot(300, window.get(), [&] {
            expandedAtStart = window->routeSearch().expansions();
            started = clock.nsecsElapsed();
            action.start(*window);
        });
        clock.start();
        window->Button3->click();
        if (action.closes) {
            window.reset();
            ended = clock.nsecsElapsed();
        }
        qApp->removeEventFilter(&watcher);
        if (started < 0 || ended < 0 || expandedAtStart == 0) {
            state.SkipWithError("the action did not run inside the search");
            return;
        }
        const double seconds = double(ended - started) * 1e-9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["max_ms"] = latencies.back() * 1e3;
}

// A click on "Vyber vystup" during the search, to its save dialog exposed on the screen.
void BM_LiveSaveDialog(benchmark::State& state)
{
    MeasureLive(
        state,
        {
            [](trasa::TForm1& window) {
                // Posted, as the platform delivers input: the search takes it at its next event
                // processing.
                const QPointF centre = QRectF(window.Button2->rect()).center();
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        window.Button2,
                        new QMouseEvent(type, centre, window.Button2->mapToGlobal(centre), Qt::LeftButton,
                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                        Qt::NoModifier));
            },
            [](trasa::TForm1&, QObject* watched, QEvent* event) {
                auto* shown = qobject_cast<QWindow*>(watched);
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return event->type() == QEvent::Expose && shown && dialog &&
                       dialog->windowHandle() == shown && shown->isExposed();
            },
        });
}
BENCHMARK(BM_LiveSaveDialog)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A resize of the window during the search, to the first painting of the image area at its new size.
void BM_LiveResize(benchmark::State& state)
{
    MeasureLive(state, {
                           [](trasa::TForm1& window) { window.resize(window.size() + QSize(120, 90)); },
                           [](trasa::TForm1& window, QObject* watched, QEvent* event) {
                               return watched == window.Image1 && event->type() == QEvent::Paint &&
                                      window.Image1->size() == QSize(513 + 120, 513 + 90) &&
                                      window.Image1->surface().size() == window.Image1->size();
                           },
                       });
}
BENCHMARK(BM_LiveResize)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Closing the window during the search, to "Zpracovat" returned and the window with the map and the queue
// released, as at the program's end.
void BM_LiveClose(benchmark::State& state)
{
    MeasureLive(state, {[](trasa::TForm1& window) { window.close(); },
                        [](trasa::TForm1&, QObject*, QEvent*) { return false; }, true});
}
BENCHMARK(BM_LiveClose)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
