#include "Failure.h"
#include "HeadlessHost.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The real window on whatever platform the benchmark runs on: offscreen by default, xcb and Wayland under
// scripts/bench-window. Every figure of the search is taken beside the same work without a window, in the
// same run.
namespace {

QString BenchFile(const char* relativePath)
{
    return QStringLiteral(TRASA_SOURCE_DIR "/") + QString::fromLatin1(relativePath);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Mean(const std::vector<double>& values)
{
    double sum = 0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

bool IsMessageBox(QObject* object)
{
    for (; object; object = object->parent())
        if (qobject_cast<QMessageBox*>(object))
            return true;
    return false;
}

// Closes each message box as soon as it is shown (the box that ends a search, and any other), and notes
// when the first event of a box came: its making starts where the search has ended.
class BoxCloser : public QObject {
public:
    BoxCloser() { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;

    // Called with the first event of a message box since the last call of watch().
    void watch(std::function<void()> firstEvent) { m_firstEvent = std::move(firstEvent); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_firstEvent && IsMessageBox(watched))
            std::exchange(m_firstEvent, nullptr)();
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                QMetaObject::invokeMethod(
                    box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_firstEvent;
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

// One search without a window on the loaded map: seconds per expansion and the expansions.
std::pair<double, qint64> HeadlessRound(trasa::RouteSearch& search, const trasa::MapData& grid,
                                        trasa::Cell start, trasa::HeadlessHost& host)
{
    QElapsedTimer clock;
    clock.start();
    try {
        search.RunSearch(grid, start, host);
    } catch (const trasa::Failure&) {
        // The benchmark maps end at a limit; they are measured up to it.
    }
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    return {seconds / double(std::max<qint64>(search.expansions(), 1)), search.expansions()};
}

// One "Zpracovat" in the window, split into the search and the fixed cost of a run around it: reading and
// painting the map, the first repaint of the whole surface, and the box that ends the search.
struct WindowRound {
    double secondsPerExpansion;
    double fixedSeconds;
    qint64 expansions;
};

// The search's own pace is taken from the second processing of events (the first repaints the whole surface
// that the load painted), or from the first where the search ends before a second, to the first event of the
// box that ends it; the expansions before are counted at the same pace, and the rest of the run is its fixed
// cost.
std::optional<WindowRound> WindowSearchRound(trasa::TForm1& window, BoxCloser& closer)
{
    QElapsedTimer clock;
    qint64 paceFrom = -1;
    qint64 expandedAtPaceFrom = 0;
    qint64 searchEnd = -1;
    qint64 expandedAtEnd = 0;
    closer.watch([&] {
        searchEnd = clock.nsecsElapsed();
        expandedAtEnd = window.routeSearch().expansions();
    });
    // Whatever is still posted when the round ends goes with it.
    QObject round;
    const auto note = [&] {
        if (!window.routeSearch().isRunning())
            return;
        paceFrom = clock.nsecsElapsed();
        expandedAtPaceFrom = window.routeSearch().expansions();
    };
    QTimer::singleShot(0, &round, [&] {
        note();
        QTimer::singleShot(0, &round, note);
    });
    clock.start();
    window.Button3->click();
    const qint64 total = clock.nsecsElapsed();
    closer.watch(nullptr);
    const qint64 expansions = window.routeSearch().expansions();
    if (searchEnd < 0) {
        searchEnd = total;
        expandedAtEnd = expansions;
    }
    if (paceFrom < 0 || expandedAtEnd <= expandedAtPaceFrom)
        return std::nullopt;
    const double perExpansion =
        double(searchEnd - paceFrom) * 1e-9 / double(expandedAtEnd - expandedAtPaceFrom);
    return WindowRound{perExpansion, double(total) * 1e-9 - perExpansion * double(expansions), expansions};
}

// "Zpracovat" in the real window, with the image area at the given side, in rounds that alternate with the
// same search without a window on the same map. Reported as medians of the rounds: the window's time per
// expansion with the fixed cost of a run left out (window_us), the same without a window (headless_us),
// their ratio (x_headless), and the fixed cost of a run in the window (fixed_ms: reading and painting the
// map, the first repaint of the whole surface, the closing box).
//   shaft: a shaft one cell wide, 13 cells deep, in a 27x27 map; 439408 expansions, then "Route is too long
//     (2551 positions)".
//   serpentine: a 61x61 map with a corridor one cell wide winding down from "S"; 11033 expansions until the
//     queue is full.
//   pocket: 3272908 expansions, then "Route is too long (2551 positions)".
//   deep, deep_queue: random 14x14 maps of 8.0 and 12.5 million expansions until the queue is full.
void BM_WindowSearch(benchmark::State& state, const char* relativePath)
{
    const int side = int(state.range(0));
    const int rounds = int(state.range(1));
    const QString map = BenchFile(relativePath);
    QTemporaryDir dir;
    trasa::MapData grid;
    const trasa::Cell start = trasa::LoadMap(grid, map, nullptr);
    trasa::HeadlessHost host(dir.filePath(QStringLiteral("headless.txt")));
    trasa::RouteSearch headlessSearch;
    auto window = ShownWindow(map, dir.filePath("solution.txt"), side);
    if (!window || window->Image1->size() != QSize(side, side)) {
        state.SkipWithError("the image area did not take its size");
        return;
    }
    BoxCloser closer;
    std::vector<double> windowRates;
    std::vector<double> headlessRates;
    std::vector<double> fixed;
    std::vector<double> ratios;
    qint64 expansions = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto [headless, headlessExpansions] = HeadlessRound(headlessSearch, grid, start, host);
            const std::optional<WindowRound> inWindow = WindowSearchRound(*window, closer);
            if (!inWindow || inWindow->expansions != headlessExpansions) {
                state.SkipWithError("the search in the window did not run as without one");
                return;
            }
            expansions = inWindow->expansions;
            windowRates.push_back(inWindow->secondsPerExpansion);
            headlessRates.push_back(headless);
            fixed.push_back(inWindow->fixedSeconds);
            ratios.push_back(inWindow->secondsPerExpansion / headless);
        }
        state.SetIterationTime(Median(windowRates) * double(expansions) + Median(fixed));
    }
    state.counters["expansions"] = benchmark::Counter(double(expansions));
    state.counters["rounds"] = benchmark::Counter(double(rounds));
    state.counters["window_us"] = Median(windowRates) * 1e6;
    state.counters["headless_us"] = Median(headlessRates) * 1e6;
    state.counters["x_headless"] = Median(ratios);
    state.counters["fixed_ms"] = Median(fixed) * 1e3;
}

void WindowSearchSizes(benchmark::internal::Benchmark* b, int rounds)
{
    b->Args({513, rounds})
        ->Args({2000, rounds})
        ->ArgNames({"side", "rounds"})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_WindowSearch, shaft, "bench/shaft.txt")->Apply([](auto* b) { WindowSearchSizes(b, 7); });
BENCHMARK_CAPTURE(BM_WindowSearch, serpentine, "bench/serpentine.txt")->Apply([](auto* b) {
    WindowSearchSizes(b, 7);
});
BENCHMARK_CAPTURE(BM_WindowSearch, pocket, "bench/pocket.txt")->Apply([](auto* b) {
    WindowSearchSizes(b, 5);
});
BENCHMARK_CAPTURE(BM_WindowSearch, deep, "bench/deep.txt")->Apply([](auto* b) { WindowSearchSizes(b, 5); });
BENCHMARK_CAPTURE(BM_WindowSearch, deep_queue, "bench/deep-queue.txt")->Apply([](auto* b) {
    WindowSearchSizes(b, 5);
});

// An empty processEvents() while the window is shown, on its own: what each processing of events costs at
// the least.
void BM_EmptyProcessEvents(benchmark::State& state)
{
    QTemporaryDir dir;
    auto window = ShownWindow(QString(), dir.filePath("solution.txt"), 513);
    for (auto _ : state)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_EmptyProcessEvents);

// Starts an action inside a running search once the search has made a number of expansions, and measures
// until the action shows its effect; then closes what the action opened and the window, which stops the
// search. The map (deep-queue, 14x14) keeps the search going for 12.5 million expansions, of which the action
// starts after StartAfter, so that it runs far inside the search whatever the speed of the machine.
struct LiveAction {
    // Starts the action inside the search, from a processing of its events.
    std::function<void(trasa::TForm1& window)> start;
    // Whether the event ends the measurement; called for every event of the application.
    std::function<bool(trasa::TForm1& window, QObject* watched, QEvent* event)> ends;
    // Whether the action closes the window itself; the end is then when "Zpracovat" returns and the window is
    // gone, as at the program's end.
    bool closes = false;
};

constexpr qint64 StartAfter = 1'000'000;

class EventWatcher : public QObject {
public:
    explicit EventWatcher(std::function<void(QObject*, QEvent*)> watch) : m_watch(std::move(watch))
    {
        qApp->installEventFilter(this);
    }
    ~EventWatcher() override { qApp->removeEventFilter(this); }
    EventWatcher(const EventWatcher&) = delete;
    EventWatcher& operator=(const EventWatcher&) = delete;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_watch(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_watch;
};

void MeasureLive(benchmark::State& state, const LiveAction& action)
{
    const QString map = BenchFile("bench/deep-queue.txt");
    QTemporaryDir dir;
    BoxCloser closer;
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
        });
        // A timer without a delay fires at every processing of events: the action starts at the first one
        // after StartAfter expansions.
        QTimer startAfter;
        QObject::connect(&startAfter, &QTimer::timeout, window.get(), [&] {
            if (!window->routeSearch().isRunning() || window->routeSearch().expansions() < StartAfter)
                return;
            startAfter.stop();
            started = clock.nsecsElapsed();
            action.start(*window);
        });
        startAfter.start(0);
        clock.start();
        window->Button3->click();
        startAfter.stop();
        if (action.closes) {
            window.reset();
            ended = clock.nsecsElapsed();
        }
        if (started < 0 || ended < 0) {
            state.SkipWithError("the action did not run inside the search");
            return;
        }
        const double seconds = double(ended - started) * 1e-9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["mean_ms"] = Mean(latencies) * 1e3;
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end()) * 1e3;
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
