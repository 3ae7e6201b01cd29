#include "ErrorReport.h"
#include "Failure.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "SolutionFile.h"
#include "StateSearch.h"
#include "TestMaps.h"
#include "Unit1.h"

#include <QApplication>
#include <QCoreApplication>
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
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#ifndef TRASA_WINDOW_PROGRAM
#define TRASA_WINDOW_PROGRAM "trasa"
#endif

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

// Closes each message box as soon as it is shown: the box that ends a search, and any other.
class BoxCloser : public QObject {
public:
    BoxCloser() { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;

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

// One search without a window on the loaded map, the route search or the state search: seconds per
// expansion and the expansions.
std::pair<double, qint64> HeadlessRound(trasa::RouteSearch& search, trasa::StateSearch& stateSearch,
                                        bool eachState, const trasa::MapData& grid, trasa::Cell start,
                                        trasa::SolutionFile& solution)
{
    QElapsedTimer clock;
    clock.start();
    try {
        if (eachState)
            stateSearch.RunSearch(grid, start, {nullptr, nullptr, nullptr, &solution});
        else
            search.RunSearch(grid, start, {nullptr, nullptr, nullptr, &solution});
    } catch (const trasa::Failure&) {
        // The benchmark maps end at a limit; they are measured up to it.
    }
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    const qint64 expansions = eachState ? stateSearch.expansions() : search.expansions();
    return {seconds / double(std::max<qint64>(expansions, 1)), expansions};
}

// Sees every event of the application while it exists.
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

// One "Zpracovat" in the window, and the fixed cost of a run measured apart beside it, in the same window:
// the load that reads and paints the map onto the surface, the repaint of the whole image area, and the box
// that ends the search (here the error report with the failure that the search ended with). A search shorter
// than the platform's delay of a repaint ends before the image area is first repainted: the repaint then
// falls outside the run and is not left out of it.
struct WindowRound {
    double runSeconds;
    qint64 expansions;
    bool repaintedInRun;
    double loadSeconds;
    double repaintSeconds;
    double boxSeconds;
    double fixedSeconds() const { return loadSeconds + repaintSeconds + boxSeconds; }
    double secondsPerExpansion() const
    {
        const double leftOut = loadSeconds + (repaintedInRun ? repaintSeconds : 0) + boxSeconds;
        return (runSeconds - leftOut) / double(std::max<qint64>(expansions, 1));
    }
};

WindowRound WindowSearchRound(trasa::TForm1& window, const QString& map, const QString& endText)
{
    WindowRound round{};
    {
        const EventWatcher paints([&](QObject* watched, QEvent* event) {
            if (watched == window.Image1 && event->type() == QEvent::Paint)
                round.repaintedInRun = true;
        });
        QElapsedTimer clock;
        clock.start();
        window.Button3->click();
        round.runSeconds = double(clock.nsecsElapsed()) * 1e-9;
    }
    QElapsedTimer clock;
    round.expansions =
        window.eachState() ? window.stateSearch().expansions() : window.routeSearch().expansions();
    // The work of a run that is not its search, each part on its own.
    trasa::MapData scratch;
    clock.start();
    trasa::LoadMap(scratch, map, window.Image1);
    round.loadSeconds = double(clock.nsecsElapsed()) * 1e-9;
    clock.restart();
    window.Image1->repaint();
    round.repaintSeconds = double(clock.nsecsElapsed()) * 1e-9;
    clock.restart();
    trasa::ShowErrorReport(endText, &window);
    round.boxSeconds = double(clock.nsecsElapsed()) * 1e-9;
    return round;
}

// "Zpracovat" in the real window, with the image area at the given side, in rounds that alternate with the
// same search without a window on the same map. Reported as medians of the rounds: the window's time per
// expansion with the fixed cost of a run left out (window_us), the same without a window (headless_us, whose
// fixed cost, the load, is not timed), their ratio (x_headless), and the fixed cost of a run in the window
// (fixed_ms: load_ms reading and painting the map, repaint_ms the whole image area shown, box_ms the closing
// box).
//   shaft: a shaft one cell wide, 13 cells deep, in a 27x27 map; 439408 expansions, then "Route is too long
//     (2551 positions)".
//   serpentine: a 61x61 map with a corridor one cell wide winding down from "S"; 11033 expansions until the
//     queue is full.
//   pocket: 3272908 expansions, then "Route is too long (2551 positions)".
//   deep, deep_queue: random 14x14 maps of 8.3 and 12.5 million expansions until the queue is full.
//   deep_300: deep walled into a map of 300x300, the same expansions on cells of 1 pixel at 513 and of 6 at
//     2000.
// On shaft and serpentine the search takes about as long as the fixed cost of the run, or less, and in the
// run the parts of that cost overlap (the load's repaint is shown while the box is made, the X server or the
// compositor working beside the program), so that window_us there lies within the noise of fixed_ms and can
// come out below 0; the long maps show the window's pace.
// BM_WindowStateSearch: the same for the search that takes each state once, on the serpentine of 200 cells a
// side with lanes 7 wide (10275895 expansions to its route; the box of the fixed cost is "Ulozeno").
void BM_WindowSearchOf(benchmark::State& state, const QString& map, bool eachState)
{
    const int side = int(state.range(0));
    const int rounds = int(state.range(1));
    QTemporaryDir dir;
    trasa::MapData grid;
    const trasa::Cell start = trasa::LoadMap(grid, map, nullptr);
    trasa::SolutionFile solution(dir.filePath(QStringLiteral("headless.txt")));
    trasa::RouteSearch headlessSearch;
    trasa::StateSearch headlessStateSearch;
    // The failure that the search ends with, for the box of the fixed cost.
    QString endText = QStringLiteral("Ulozeno");
    try {
        if (eachState)
            headlessStateSearch.RunSearch(grid, start, {nullptr, nullptr, nullptr, &solution});
        else
            headlessSearch.RunSearch(grid, start, {nullptr, nullptr, nullptr, &solution});
    } catch (const trasa::Failure& failure) {
        endText = failure.text();
    }
    auto window = ShownWindow(map, dir.filePath("solution.txt"), side);
    if (!window || window->Image1->size() != QSize(side, side)) {
        state.SkipWithError("the image area did not take its size");
        return;
    }
    window->setEachState(eachState);
    BoxCloser closer;
    std::vector<double> windowRates;
    std::vector<double> headlessRates;
    std::vector<double> ratios;
    std::vector<double> fixed;
    std::vector<double> loads;
    std::vector<double> repaints;
    std::vector<double> boxes;
    qint64 expansions = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto [headless, headlessExpansions] =
                HeadlessRound(headlessSearch, headlessStateSearch, eachState, grid, start, solution);
            const WindowRound inWindow = WindowSearchRound(*window, map, endText);
            if (inWindow.expansions != headlessExpansions) {
                state.SkipWithError("the search in the window did not run as without one");
                return;
            }
            expansions = inWindow.expansions;
            windowRates.push_back(inWindow.secondsPerExpansion());
            headlessRates.push_back(headless);
            ratios.push_back(inWindow.secondsPerExpansion() / headless);
            fixed.push_back(inWindow.fixedSeconds());
            loads.push_back(inWindow.loadSeconds);
            repaints.push_back(inWindow.repaintSeconds);
            boxes.push_back(inWindow.boxSeconds);
        }
        state.SetIterationTime(Median(windowRates) * double(expansions));
    }
    state.counters["expansions"] = benchmark::Counter(double(expansions));
    state.counters["rounds"] = benchmark::Counter(double(rounds));
    state.counters["window_us"] = Median(windowRates) * 1e6;
    state.counters["headless_us"] = Median(headlessRates) * 1e6;
    state.counters["x_headless"] = Median(ratios);
    state.counters["fixed_ms"] = Median(fixed) * 1e3;
    state.counters["load_ms"] = Median(loads) * 1e3;
    state.counters["repaint_ms"] = Median(repaints) * 1e3;
    state.counters["box_ms"] = Median(boxes) * 1e3;
}

void BM_WindowSearch(benchmark::State& state, const char* relativePath, int walledInto = 0)
{
    QTemporaryDir dir;
    const QString map = walledInto > 0
                            ? trasa::bench::WriteWalledCopy(dir.filePath(QStringLiteral("map.txt")),
                                                            BenchFile(relativePath), walledInto)
                            : BenchFile(relativePath);
    BM_WindowSearchOf(state, map, false);
}

void BM_WindowStateSearch(benchmark::State& state)
{
    QTemporaryDir dir;
    BM_WindowSearchOf(state, trasa::bench::WriteSerpentine(dir.filePath(QStringLiteral("map.txt")), 200, 7),
                      true);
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
BENCHMARK_CAPTURE(BM_WindowSearch, deep_300, "bench/deep.txt", 300)->Apply([](auto* b) {
    WindowSearchSizes(b, 5);
});
BENCHMARK(BM_WindowStateSearch)->Apply([](auto* b) { WindowSearchSizes(b, 5); });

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

namespace {

// The window program from its start to the first exposure of its window, on xcb: the program is started as a
// user starts it, and the moment is that of the first Expose event that it gets from the X server, which
// Qt's event logging prints with the time of the system's monotonic clock in milliseconds.
void BM_StartUp(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("the start-up is measured on xcb");
        return;
    }
    const QRegularExpression exposed(QStringLiteral("^\\s*(\\d+)\\.(\\d{3}) .*XCB_EXPOSE"));
    std::vector<double> times;
    for (auto _ : state) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.events=true"));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{message}"));
        program.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        const qint64 startedAt = clock.msecsSinceReference();
        program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), {});
        qint64 exposedAt = -1;
        QByteArray pending;
        while (exposedAt < 0 && clock.elapsed() < 20000 && program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(100);
            pending += program.readAllStandardError();
            qsizetype end;
            while (exposedAt < 0 && (end = pending.indexOf('\n')) >= 0) {
                const QRegularExpressionMatch match = exposed.match(QString::fromLatin1(pending.left(end)));
                if (match.hasMatch())
                    exposedAt = match.captured(1).toLongLong() * 1000 + match.captured(2).toLongLong();
                pending.remove(0, end + 1);
            }
        }
        program.kill();
        program.waitForFinished(5000);
        if (exposedAt < 0) {
            state.SkipWithError("the window program showed no window");
            return;
        }
        const double seconds = double(exposedAt - startedAt) * 1e-3;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["median_ms"] = Median(times) * 1e3;
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end()) * 1e3;
}
BENCHMARK(BM_StartUp)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak resident set of this process so far, in KiB; 0 where the system does not say.
qint64 PeakResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// What a child of this program runs for BM_PeakMemory: "window" runs "Zpracovat" on bench/deep.txt in the
// window at 513 pixels to its end, "headless" the same search without a window; either then prints its peak
// resident set.
constexpr const char* PeakChildVariable = "TRASA_BENCH_PEAK_CHILD";

void BM_PeakMemoryChild(benchmark::State& state)
{
    const QString map = BenchFile("bench/deep.txt");
    const bool window = qgetenv(PeakChildVariable) == "window";
    QTemporaryDir dir;
    for (auto _ : state) {
        if (window) {
            auto shown = ShownWindow(map, dir.filePath("solution.txt"), 513);
            BoxCloser closer;
            if (shown)
                shown->Button3->click();
        } else {
            trasa::MapData grid;
            const trasa::Cell start = trasa::LoadMap(grid, map, nullptr);
            trasa::SolutionFile solution(dir.filePath(QStringLiteral("solution.txt")));
            trasa::RouteSearch search;
            trasa::StateSearch unused;
            HeadlessRound(search, unused, false, grid, start, solution);
        }
    }
    std::printf("peak_rss_kib=%lld\n", static_cast<long long>(PeakResidentKib()));
    std::fflush(stdout);
}

const bool PeakChildRegistered = [] {
    if (!qEnvironmentVariableIsEmpty(PeakChildVariable))
        benchmark::RegisterBenchmark("BM_PeakMemoryChild", BM_PeakMemoryChild)->Iterations(1);
    return true;
}();

// The peak resident set of the window that runs "Zpracovat" on bench/deep.txt (8.3 million expansions until
// the queue is full) at 513 pixels, and beside it of the same search without a window, each in a process of
// its own that does nothing else: a child of this program on the same platform.
void BM_PeakMemory(benchmark::State& state)
{
    qint64 peaks[2] = {0, 0};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(PeakChildVariable),
                               QString::fromLatin1(i == 0 ? "window" : "headless"));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--benchmark_filter=^BM_PeakMemoryChild/")});
            if (!child.waitForFinished(120000)) {
                child.kill();
                child.waitForFinished(5000);
            }
            const QByteArray out = child.readAllStandardOutput();
            const qsizetype at = out.indexOf("peak_rss_kib=");
            if (at >= 0)
                peaks[i] = out.mid(at + 13).split('\n').first().toLongLong();
        }
    }
    if (peaks[0] <= 0 || peaks[1] <= 0) {
        state.SkipWithError("a child did not report its peak memory");
        return;
    }
    state.counters["window_peak_mib"] = double(peaks[0]) / 1024;
    state.counters["headless_peak_mib"] = double(peaks[1]) / 1024;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
