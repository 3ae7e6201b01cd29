#include "Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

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

// "Zpracovat" in the real window on the offscreen platform, with the image area at the given side: every
// expansion paints its cell and processes the window's events. The map is 61 by 61 cells of walls with a
// corridor one cell wide winding down from "S" and no goal; the search runs along it for 11033 expansions
// until its queue is full, which the error report (closed at once) tells. The cells stay small at both sizes,
// so what is measured is the cost of an expansion, not of filling large squares. BM_Search/serpentine runs
// the same search without a window.
void BM_WindowSearch(benchmark::State& state)
{
    const int side = int(state.range(0));
    QTemporaryDir dir;
    trasa::TForm1 window;
    window.OpenDialog1->FileName = QStringLiteral(TRASA_SOURCE_DIR "/bench/serpentine.txt");
    window.SaveDialog1->FileName = dir.filePath("solution.txt");
    window.resize(side + 349, side + 100);
    window.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    if (window.Image1->size() != QSize(side, side)) {
        state.SkipWithError("the image area did not take its size");
        return;
    }
    BoxCloser closer;
    qApp->installEventFilter(&closer);
    qint64 expansions = 0;
    for (auto _ : state) {
        window.Button3->click();
        expansions += window.routeSearch().expansions();
    }
    qApp->removeEventFilter(&closer);
    state.counters["expansions"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
    state.counters["per_expansion"] =
        benchmark::Counter(double(expansions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WindowSearch)->Arg(513)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
