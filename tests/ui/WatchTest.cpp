#include "CommandLine.h"
#include "PlatformLimits.h"
#include "QueuedCells.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace trasa;

namespace {

constexpr qint64 Millisecond = 1'000'000;
constexpr qint64 Second = 1'000'000'000;

// The start alone among walls: one expansion, then the queue is empty.
const QByteArrayList walledIn = {"XXXXX", "XXXXX", "XXSXX", "XXXXX", "XXXXX"};
// Border walls, the start in the middle, no goal: the 1429th expansion fills the queue.
const QByteArrayList roomWithoutGoal = {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"};
// One free cell beside the start: the route grows by one position an expansion until it is too long.
const QByteArrayList corridor = {"XXXXX", "XS.XX", "XXXXX", "XXXXX", "XXXXX"};

// A window whose pace runs on a clock of the test's. Time passes only while the pace waits: by the time asked
// for, rounded up to whole milliseconds as the system's timers have it, and late or early now and then as
// they may be; a wait until woken takes a millisecond. Each wait first handles the pending events and calls
// onWait, where a test acts as a user would.
class Watch : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->pace().setClock(
            [this] {
                starts[form->routeSearch().expansions()] = now;
                return now;
            },
            [this](qint64 nanoseconds) {
                ++waits;
                if (closed)
                    ++waitsAfterClose;
                QCoreApplication::processEvents();
                wokenAfter = -1;
                if (onWait)
                    onWait();
                if (wokenAfter >= 0)
                    now += wokenAfter;
                else
                    now += nanoseconds < 0 ? Millisecond : Timed(nanoseconds);
            });
    }
    qint64 Timed(qint64 nanoseconds)
    {
        const qint64 rounded = (nanoseconds + Millisecond - 1) / Millisecond * Millisecond;
        switch (waits % 4) {
        case 1:
            return rounded + 3 * Millisecond; // late
        case 2:
            return nanoseconds / 2; // woken early
        default:
            return rounded;
        }
    }
    void Choose(const QByteArrayList& map, bool withSolution = true)
    {
        form->OpenDialog1->FileName = files.write("map.txt", MapText(map));
        if (withSolution)
            form->SaveDialog1->FileName = solution;
    }
    qint64 Expansions() const { return form->routeSearch().expansions(); }
    // The side of a cell and the centre of a cell on Image1, for the map as last loaded.
    QPoint Centre(Cell c) const
    {
        const int side = CellSide();
        return {c.col * side + side / 2, c.row * side + side / 2};
    }
    // What the screen shows of Image1 once its repaints are done, read back from the platform.
    QImage Shown()
    {
        form->Image1->flushRepaint();
        QImage shown;
        const bool settled = QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                const QPoint origin = form->Image1->mapTo(form.get(), QPoint(0, 0));
                shown = form->screen()
                            ->grabWindow(form->winId(), origin.x(), origin.y(), form->Image1->width(),
                                         form->Image1->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
                return !shown.isNull() && shown == Rendered();
            },
            2000);
        EXPECT_TRUE(settled) << "the screen does not show what the image area paints";
        return shown;
    }
    // The image area as the widget paints it now.
    QImage Rendered() const { return form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    const QString solution = files.path("solution.txt");
    qint64 now = 5 * Second;
    // The clock's last reading at each expansion count: when the last expansion counted went ahead.
    std::map<qint64, qint64> starts;
    int waits = 0;
    bool closed = false;
    int waitsAfterClose = 0;
    std::function<void()> onWait;
    // Set by onWait where what it did wakes the wait: the time that passes until then.
    qint64 wokenAfter = -1;
};

class Paces : public Watch, public ::testing::WithParamInterface<qint32> {};

TEST_P(Paces, ExpansionKStartsNoEarlierThanKStepsAndAtMostTwentyMillisecondsLater)
{
    const qint32 perSecond = GetParam();
    Choose(walledSeven);
    form->pace().setPerSecond(perSecond);
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    ASSERT_EQ(Expansions(), 124);
    ASSERT_EQ(starts.size(), 124u);
    // Expansion k, counted from 0 at the first.
    const qint64 first = starts.at(1);
    for (const auto& [count, start] : starts) {
        const qint64 due = (count - 1) * Second / perSecond;
        EXPECT_GE(start - first, due) << "expansion " << count - 1;
        EXPECT_LE(start - first, due + 20 * Millisecond) << "expansion " << count - 1;
    }
    EXPECT_EQ(TestFiles::read(solution), "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");
}

INSTANTIATE_TEST_SUITE_P(PerSecond, Paces, ::testing::Values(1, 100, 7'000, 100'000));

// A pace changed during a search counts from the expansion that started last: at 1 a second, changed to 100
// a second 5 ms into the wait of the 11th, the 11th starts 10 ms after the 10th, and later ones follow at
// the new pace.
TEST_F(Watch, APaceChangedDuringASearchTakesEffectFromTheNextExpansion)
{
    Choose(walledSeven);
    form->pace().setPerSecond(1);
    onWait = [&] {
        if (Expansions() == 11 && form->pace().perSecond() == 1) {
            now += 5 * Millisecond;
            form->watchActions().paces.at(3)->trigger();
            wokenAfter = 0;
        }
    };
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    ASSERT_EQ(form->pace().perSecond(), 100);
    ASSERT_EQ(starts.size(), 124u);
    const qint64 changed = starts.at(10);
    EXPECT_GE(changed - starts.at(1), 9 * Second);
    EXPECT_LE(changed - starts.at(1), 9 * Second + 20 * Millisecond);
    for (const auto& [count, start] : starts) {
        if (count <= 10)
            continue;
        const qint64 due = (count - 10) * Second / 100;
        EXPECT_GE(start - changed, due) << "expansion " << count - 1;
        EXPECT_LE(start - changed, due + 20 * Millisecond) << "expansion " << count - 1;
    }
}

TEST_F(Watch, APauseHoldsTheExpansionsWhileEventsAreHandledAndAStepExpandsOne)
{
    Choose(walledSeven);
    const QString other = files.path("other.txt");
    ASSERT_TRUE(Activate());
    QTest::keyClick(form.get(), Qt::Key_F5);
    ASSERT_TRUE(form->pace().paused());
    int handled = 0;
    std::vector<qint64> seen;
    bool greyedOut = true;
    onWait = [&] {
        seen.push_back(Expansions());
        greyedOut = greyedOut && !form->Button1->isEnabled() && form->Button2->isEnabled() &&
                    !form->Button3->isEnabled();
        if (waits <= 5) {
            // Events are handled while the search is held: a typed note, and one that the test posts.
            QTimer::singleShot(0, form.get(), [&] { ++handled; });
            QTest::keyClicks(form->Memo1, "a");
            // "Vyber vystup" and its dialog work, and so does a resize.
            if (waits == 3) {
                driver.expect(ModalDriver::AcceptFile(other));
                Click(form->Button2);
            } else if (waits == 4) {
                ResizeClient(QSize(900, 640));
            } else if (waits == 5) {
                // The keys go to the active window, which the dialog was for a while.
                EXPECT_TRUE(Activate());
            }
        } else if (waits == 6 || waits == 8) {
            QTest::keyClick(form.get(), Qt::Key_F6);
        } else if (waits == 10) {
            QTest::keyClick(form.get(), Qt::Key_F7);
        } else if (waits > 10) {
            form->pace().stop();
        }
    };
    form->Memo1->setFocus();
    Click(form->Button3);
    EXPECT_EQ(seen, (std::vector<qint64>{1, 1, 1, 1, 1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(greyedOut);
    EXPECT_EQ(form->Label2->text(), other);
    EXPECT_EQ(form->Image1->size(), QSize(900 - 349, 640 - 100));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_GE(handled, 4);
    EXPECT_TRUE(form->Memo1->toPlainText().startsWith("aaaa"));
    EXPECT_EQ(Expansions(), 3);
    EXPECT_FALSE(form->routeSearch().isRunning());
    EXPECT_FALSE(QFileInfo::exists(solution));
    // The window goes on: a search at full speed afterwards runs to its end.
    form->SaveDialog1->FileName = solution;
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_FALSE(form->pace().paused());
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_EQ(Expansions(), 124);
    EXPECT_EQ(TestFiles::read(solution), "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");
}

// The context menu opens on the map area with the right button and, wherever the focus is but in Memo1, with
// the menu key; each of its items that a key does names it.
TEST_F(Watch, TheMenuOpensOnTheMapAreaAndNamesItsKeys)
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                            form->Image1->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(form->Image1, &click);
    EXPECT_TRUE(form->watchMenu()->isVisible());
    form->watchMenu()->hide();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                          form->Button2->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(form->Button2, &key);
    EXPECT_TRUE(form->watchMenu()->isVisible());
    form->watchMenu()->hide();
    const TForm1::WatchActions& items = form->watchActions();
    std::vector<QString> keys;
    for (const QAction* item :
         {items.details, items.slower, items.faster, items.pause, items.step, items.stop}) {
        EXPECT_TRUE(form->watchMenu()->actions().contains(item));
        keys.push_back(item->shortcut().toString());
    }
    EXPECT_EQ(keys, (std::vector<QString>{"F2", "F3", "F4", "F5", "F6", "F7"}));
    EXPECT_EQ(items.paces.size(), 7);
    // `trasa --help` names each of them with its key, and the menu.
    const QString help = HelpText();
    EXPECT_TRUE(help.contains(QStringLiteral("context menu"))) << help.toStdString();
    for (const QAction* item :
         {items.details, items.slower, items.faster, items.pause, items.step, items.stop}) {
        const QString line = QStringLiteral("  %1  %2 ").arg(item->shortcut().toString(), item->text());
        EXPECT_TRUE(help.contains(line)) << line.toStdString();
    }
}

// Paused during a search at full speed, the search holds at its next ask of the window, which after the
// first expansion is the second; from then on it is asked at every expansion, so a step expands one.
TEST_F(Watch, APauseDuringASearchAtFullSpeedHoldsItAtItsNextAsk)
{
    Choose(roomWithoutGoal);
    QTimer::singleShot(0, form.get(), [&] { form->watchActions().pause->trigger(); });
    std::vector<qint64> seen;
    onWait = [&] {
        seen.push_back(Expansions());
        if (seen.size() == 2)
            form->pace().step();
        else if (seen.size() == 4)
            form->pace().stop();
    };
    Click(form->Button3);
    EXPECT_EQ(seen, (std::vector<qint64>{2, 2, 3, 3}));
    EXPECT_EQ(Expansions(), 3);
    EXPECT_TRUE(form->pace().paused());
}

TEST_F(Watch, StopEndsAPacedSearchWithNothingWritten)
{
    Choose(walledSeven);
    form->pace().setPerSecond(10);
    onWait = [&] {
        if (Expansions() == 20)
            form->watchActions().stop->trigger();
    };
    Click(form->Button3);
    EXPECT_EQ(Expansions(), 20);
    EXPECT_FALSE(form->routeSearch().isRunning());
    EXPECT_FALSE(QFileInfo::exists(solution));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Button3->isEnabled());
}

// The paintings of "Zpracovat" while it is greyed out, and once it is back.
class ButtonPaints : public QObject {
public:
    explicit ButtonPaints(QPushButton* button) : m_button(button) { button->installEventFilter(this); }
    int greyedOut = 0;
    int enabled = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::Paint)
            ++(m_button->isEnabled() ? enabled : greyedOut);
        return false;
    }

private:
    QPushButton* m_button;
};

struct FrameCase {
    const char* name;
    QByteArrayList map;
    qint32 perSecond; // 0 for full speed
    bool endsWithBox;
    bool greyedOutDrawn;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class Frames : public Watch, public ::testing::WithParamInterface<FrameCase> {};

// At full speed the window draws no frame within a frame's time of the search's start: a search that ends
// sooner never shows its commands greyed out, one that runs on shows them; at a pace every processing
// draws. Whichever way, the commands are drawn back once it has ended.
TEST_P(Frames, TheCommandsGreyedOutAreDrawnWhereTheSearchOutlastsAFrame)
{
    const FrameCase& c = GetParam();
    Choose(c.map);
    form->pace().setPerSecond(c.perSecond);
    // The frames that the window shown has asked for come first: a compositor answers them late.
    QTest::qWait(100);
    ButtonPaints paints(form->Button3);
    if (c.perSecond > 0) {
        onWait = [&] {
            if (waits == 3)
                form->pace().stop();
        };
    }
    if (c.endsWithBox)
        driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_EQ(paints.greyedOut > 0, c.greyedOutDrawn) << paints.greyedOut;
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.enabled > 0; }, 2000));
}

// "C" at the top left of a map without "S": every expansion paints its route over the goal, and the search
// runs for a tenth of a second or more until the route is too long.
const QByteArrayList goalStart = {"C..", "XX.", "..."};

INSTANTIATE_TEST_SUITE_P(Searches, Frames,
                         ::testing::Values(FrameCase{"within_a_frame", walledIn, 0, false, false},
                                           FrameCase{"outlasting_a_frame", goalStart, 0, true, true},
                                           FrameCase{"at_a_pace", walledSeven, 10, false, true}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

// A box opened at the first processing of a search at full speed, which draws no frame: the window is drawn
// under the box all the same, with its commands greyed out.
TEST_F(Watch, ABoxOpenedWhileTheFrameIsHeldHasTheWindowDrawnUnderIt)
{
    Choose(walledSeven);
    QCoreApplication::processEvents();
    ButtonPaints paints(form->Button3);
    int greyedOutUnderTheBox = -1;
    const QString other = files.path("other.txt");
    driver.expect([&](QWidget* modal) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.greyedOut > 0; }, 2000));
        greyedOutUnderTheBox = paints.greyedOut;
        ModalDriver::AcceptFile(other)(modal);
    });
    driver.expect(ModalDriver::PressOk());
    // Handled at the search's first processing, as a key would do it: a button pressed with the mouse draws
    // the window itself.
    QTimer::singleShot(0, form.get(), [&] { form->Button2->click(); });
    Click(form->Button3);
    EXPECT_GT(greyedOutUnderTheBox, 0);
    EXPECT_EQ(form->Label2->text(), other);
}

// Closing the window during a paused or a paced search ends the event loop at once: no more waiting, no more
// expansions, nothing written.
class CloseDuring : public Watch, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseDuring, APauseOrAPaceEndsTheProgramAtOnce)
{
    const bool paused = GetParam();
    Choose(walledSeven);
    form->pace().setPerSecond(10);
    form->pace().setPaused(paused);
    qint64 expandedAtClose = -1;
    onWait = [&] {
        if (waits == 5) {
            expandedAtClose = Expansions();
            closed = true;
            form->close();
        }
    };
    QTimer::singleShot(0, form.get(), [&] { Click(form->Button3); });
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(waitsAfterClose, 0);
    EXPECT_EQ(Expansions(), expandedAtClose);
    EXPECT_EQ(expandedAtClose == 1, paused);
    EXPECT_FALSE(form->routeSearch().isRunning());
    EXPECT_FALSE(QFileInfo::exists(solution));
}

INSTANTIATE_TEST_SUITE_P(Searches, CloseDuring, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "paused" : "paced");
                         });

TEST_F(Watch, TheSurfaceIsTheSameWithTheDetailsOnAndOff)
{
    Choose(walledSeven);
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    const PixelSurface off = form->Image1->surface();

    form->setDetailsShown(true);
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_EQ(form->Image1->surface(), off);
    EXPECT_NE(Rendered(), form->Image1->surfaceImage().copy(form->Image1->rect()));

    // And in the middle of a paused search, with the head drawn.
    form->pace().setPaused(true);
    PixelSurface on;
    onWait = [&] {
        if (waits == 2) {
            on = form->Image1->surface();
            form->setDetailsShown(false);
            QCoreApplication::processEvents();
            EXPECT_EQ(form->Image1->surface(), on);
            form->pace().stop();
        }
    };
    Click(form->Button3);
    EXPECT_FALSE(on.isNull());
}

class Details : public Watch {
protected:
    void SetUp() override
    {
        Watch::SetUp();
        if (!PlatformReadsScreenBack())
            GTEST_SKIP() << "the platform does not let a client read the screen back";
        form->setDetailsShown(true);
    }
    // Where the text lies in the image, drawn as the readout draws it; (-1, -1) when it does not.
    QPoint Find(const QImage& shown, const QString& text) const
    {
        const QFont font = DetailsOverlay::ReadoutFont(form->font());
        const QFontMetrics metrics(font);
        QImage line(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
        line.fill(DetailsOverlay::ReadoutBackground);
        {
            QPainter painter(&line);
            painter.setFont(font);
            painter.setPen(QColor::fromRgb(DetailsOverlay::ReadoutText));
            painter.drawText(QPoint(0, metrics.ascent()), text);
        }
        for (int y = 0; y + line.height() <= shown.height(); ++y)
            for (int x = 0; x + line.width() <= shown.width(); ++x)
                if (Matches(shown, line, x, y))
                    return {x, y};
        return {-1, -1};
    }
    // The readout's box in the image: the part in its background colour.
    static QRect ReadoutBox(const QImage& shown)
    {
        QRect box;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == DetailsOverlay::ReadoutBackground)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    // The queue of the search as it is shown: its cells and their counts.
    QueuedCells Queued() const
    {
        QueuedCells cells;
        cells.reset(form->mapData().MaxCol + 1, form->mapData().MaxRow + 1);
        if (form->eachState())
            form->stateSearch().countQueued(cells);
        else
            form->routeSearch().countQueued(cells);
        return cells;
    }
    // How many cells of the map show the mark of queued states, outside `skip` and the readout; each
    // shows the shade of its count, and a cell that holds none shows no shade. A mark is read at its
    // top-left corner, which a line through the cells' centres leaves alone.
    int ExpectQueuedMarks(const QImage& shown, const QueuedCells& queued, const QRegion& skip = {})
    {
        const int side = CellSide();
        const QRect readout = ReadoutBox(shown);
        std::vector<QRgb> shades;
        for (int count = 1; count <= QueuedCells::MaxCount; ++count)
            shades.push_back(DetailsOverlay::QueuedColour(count));
        int marked = 0;
        const MapData& map = form->mapData();
        for (qint32 row = 0; row <= map.MaxRow; ++row) {
            for (qint32 col = 0; col <= map.MaxCol; ++col) {
                const QRect cell(col * side, row * side, side, side);
                if (cell.intersects(readout) || skip.intersects(cell) || !shown.rect().contains(cell))
                    continue;
                const QRgb pixel = shown.pixel(DetailsOverlay::QueuedMark({col, row}, side).topLeft());
                const int count = queued.count({col, row});
                if (count > 0) {
                    EXPECT_EQ(pixel, DetailsOverlay::QueuedColour(count)) << col << ',' << row;
                    ++marked;
                } else {
                    EXPECT_EQ(std::count(shades.begin(), shades.end(), pixel), 0) << col << ',' << row;
                }
            }
        }
        return marked;
    }
    static bool Matches(const QImage& shown, const QImage& part, int x, int y)
    {
        for (int row = 0; row < part.height(); ++row) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y + row)) + x;
            const auto* b = reinterpret_cast<const QRgb*>(part.constScanLine(row));
            if (!std::equal(b, b + part.width(), a))
                return false;
        }
        return true;
    }
};

TEST_F(Details, APausedSearchFramesItsHead)
{
    Choose(walledSeven);
    form->pace().setPaused(true);
    QImage shown;
    onWait = [&] {
        // The third expansion's head: a child of the start, on the start cell.
        if (Expansions() < 3) {
            form->pace().step();
        } else if (shown.isNull()) {
            shown = Shown();
            form->pace().stop();
        }
    };
    Click(form->Button3);
    ASSERT_FALSE(shown.isNull());
    const int side = CellSide();
    const int width = DetailsOverlay::LineWidth(side);
    const QRect cell(1 * side, 3 * side, side, side);
    const QRgb frame = DetailsOverlay::HeadColour;
    for (int i = 0; i < width; ++i) {
        EXPECT_EQ(shown.pixel(cell.left() - 1 - i, cell.center().y()), frame) << i;
        EXPECT_EQ(shown.pixel(cell.right() + 1 + i, cell.center().y()), frame) << i;
        EXPECT_EQ(shown.pixel(cell.center().x(), cell.top() - 1 - i), frame) << i;
        EXPECT_EQ(shown.pixel(cell.center().x(), cell.bottom() + 1 + i), frame) << i;
    }
    // The head itself shows as the surface has it, purple, within the start's outline.
    const int inside = DetailsOverlay::OutlineWidth(side) + 2;
    EXPECT_EQ(shown.pixel(cell.left() + inside, cell.top() + inside),
              form->Image1->surfaceImage().pixel(cell.left() + inside, cell.top() + inside));
    EXPECT_EQ(shown.pixel(cell.left(), cell.top() + inside), DetailsOverlay::StartColour);
}

TEST_F(Details, AFoundRouteIsDrawnAsThePathThroughItsLastTwoMoves)
{
    Choose(walledSeven);
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    const QImage shown = Shown();
    // The route's last recorded position (2,3), the cell of its own move (3,3) and the goal (5,3).
    const QPoint from = Centre({2, 3});
    const QPoint to = Centre({5, 3});
    for (int x = from.x(); x <= to.x(); ++x)
        EXPECT_EQ(shown.pixel(x, from.y()), DetailsOverlay::PathColour) << x;
    // Its earlier moves: (1,3) to (2,3).
    for (int x = Centre({1, 3}).x(); x <= from.x(); ++x)
        EXPECT_EQ(shown.pixel(x, from.y()), DetailsOverlay::PathColour) << x;
    // And nothing past the goal.
    EXPECT_NE(shown.pixel(to.x() + CellSide(), from.y()), DetailsOverlay::PathColour);
}

// A map dropped on the window is loaded as with "Nacist mapu": the route found on the map before is
// forgotten.
TEST_F(Details, AMapDroppedOnTheWindowForgetsTheRouteFoundBefore)
{
    Choose(walledSeven);
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    const QPoint on = Centre({3, 3});
    ASSERT_EQ(Shown().pixel(on), DetailsOverlay::PathColour);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(form->OpenDialog1->FileName)});
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown().pixel(on) != DetailsOverlay::PathColour; }, 5000));
}

struct PausedCase {
    const char* name;
    QByteArrayList map; // or, where empty, the sample map of this name
    qint64 expansion;   // the expansion at which the search is paused
    bool eachState = false;
};

void PrintTo(const PausedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PausedQueue : public Details, public ::testing::WithParamInterface<PausedCase> {
protected:
    // The case's map and search chosen, the search to be paused at its start.
    void ChoosePaused(const PausedCase& c)
    {
        if (c.map.isEmpty()) {
            form->OpenDialog1->FileName = QStringLiteral(TRASA_SOURCE_DIR "/maps/%1.txt").arg(c.name);
            form->SaveDialog1->FileName = solution;
        } else {
            Choose(c.map);
        }
        form->setEachState(c.eachState);
        form->pace().setPaused(true);
    }
};

// Paused at an expansion, every cell that holds queued states shows their mark in the shade of their count,
// and no other cell shows one, but where the head, its move and its look-ahead are drawn.
TEST_P(PausedQueue, EveryCellWithQueuedStatesIsMarkedByItsCount)
{
    const PausedCase& c = GetParam();
    ChoosePaused(c);
    int marked = -1;
    const auto expansions = [&] {
        return c.eachState ? form->stateSearch().expansions() : form->routeSearch().expansions();
    };
    onWait = [&] {
        if (expansions() < c.expansion) {
            form->pace().step();
            return;
        }
        if (marked < 0) {
            const QImage shown = Shown();
            const QueuedCells queued = Queued();
            SearchDetails::Head head;
            if (c.eachState) {
                EXPECT_EQ(queued.total(), form->stateSearch().queuedStates());
                const StateSearch::Head state = form->stateSearch().head();
                head = HeadDetails(state.x, state.y, state.vx, state.vy,
                                   form->stateSearch().headWorkingVelocity());
            } else {
                EXPECT_EQ(queued.total(), form->routeSearch().queuedStates());
                const TSearchState& state = form->routeSearch().headState();
                head = HeadDetails(state.X, state.Y, state.VX, state.VY,
                                   form->routeSearch().headWorkingVelocity());
            }
            // What the head's frame, its arrow and its cross cover.
            const int side = CellSide();
            const int frame = DetailsOverlay::LineWidth(side);
            const int arrow = 4 * DetailsOverlay::LineWidth(side);
            QRegion skip = DetailsOverlay::FrameHole(head.cell, side).adjusted(-frame, -frame, frame, frame);
            skip |= QRect(Centre(head.cell), Centre(head.moveTo))
                        .normalized()
                        .adjusted(-arrow, -arrow, arrow, arrow);
            if (head.brakesAt)
                skip |= QRect(head.brakesAt->col * side, head.brakesAt->row * side, side, side);
            marked = ExpectQueuedMarks(shown, queued, skip);
        }
        form->pace().stop();
    };
    Click(form->Button3);
    EXPECT_GT(marked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, PausedQueue,
    ::testing::Values(PausedCase{"chicane-track", {}, 300}, PausedCase{"chicane-track", {}, 699},
                      PausedCase{"grand-circuit", {}, 200}, PausedCase{"hairpin-track", {}, 150},
                      PausedCase{"chicane-track", {}, 30, true}, PausedCase{"grand-circuit", {}, 40, true}),
    [](const ::testing::TestParamInfo<PausedCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name + (info.param.eachState ? "_states" : "") + "_at_" + std::to_string(info.param.expansion);
    });

class SteppedFrames : public PausedQueue {};

// Stepped an expansion at a time, the screen shows at each step what a repaint of the whole image area
// draws, though each frame repaints only the cells painted and the details where they changed.
TEST_P(SteppedFrames, EachFrameShowsWhatAWholeRepaintDraws)
{
    const PausedCase& c = GetParam();
    ChoosePaused(c);
    const auto expansions = [&] {
        return c.eachState ? form->stateSearch().expansions() : form->routeSearch().expansions();
    };
    int frames = 0;
    onWait = [&] {
        // Shown() waits until the screen and the whole repaint agree, and fails where they never do.
        if (!Shown().isNull())
            ++frames;
        if (expansions() < c.expansion && !HasFailure())
            form->pace().step();
        else
            form->pace().stop();
    };
    Click(form->Button3);
    EXPECT_GE(frames, c.expansion);
    // And once stopped, with the queue kept and the readout's end.
    EXPECT_FALSE(Shown().isNull());
    EXPECT_FALSE(HasFailure());
}

INSTANTIATE_TEST_SUITE_P(Searches, SteppedFrames,
                         ::testing::Values(PausedCase{"chicane-track", {}, 40},
                                           PausedCase{"chicane-track", {}, 40, true},
                                           PausedCase{"dead-end-lane", {}, 30},
                                           // Cells so large that the children land apart from the head's
                                           // marks; stopped at the expansion that reaches the goal.
                                           PausedCase{"walled-seven", walledSeven, 124},
                                           PausedCase{"walled-seven", walledSeven, 18, true}),
                         [](const ::testing::TestParamInfo<PausedCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + (info.param.eachState ? "_states" : "");
                         });

struct HeadCase {
    const char* name;
    QByteArrayList map;
    qint64 expansion;
    Cell head;
    std::optional<Cell> moveTo; // none where it brakes and stands still
    std::optional<Cell> brakesAt;
    const char* level;
    bool eachState = false;
};

void PrintTo(const HeadCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadMoves : public Details, public ::testing::WithParamInterface<HeadCase> {};

// The arrow goes where the head's move lands after its look-ahead: a head that brakes stands still and
// shows a dot, and the cross on the cell that made it brake; the readout gives its level.
TEST_P(HeadMoves, TheArrowShowsTheMoveAfterTheLookAhead)
{
    const HeadCase& c = GetParam();
    Choose(c.map);
    form->setEachState(c.eachState);
    form->pace().setPaused(true);
    QImage shown;
    onWait = [&] {
        if ((c.eachState ? form->stateSearch().expansions() : Expansions()) < c.expansion) {
            form->pace().step();
            return;
        }
        if (shown.isNull())
            shown = Shown();
        form->pace().stop();
    };
    Click(form->Button3);
    ASSERT_FALSE(shown.isNull());
    const int side = CellSide();
    const QPoint from = Centre(c.head);
    const QRgb head = DetailsOverlay::HeadColour;
    // The head's own velocity leads one cell to the right; past its dot, the line to there is drawn only
    // where the move goes there.
    const QPoint right = from + QPoint(side * 3 / 4, 0);
    EXPECT_EQ(shown.pixel(right) == head, c.moveTo.has_value());
    if (c.moveTo) {
        EXPECT_EQ(shown.pixel((Centre(*c.moveTo) + from) / 2), head);
    } else {
        EXPECT_EQ(shown.pixel(from), head);
    }
    if (c.brakesAt) {
        EXPECT_EQ(shown.pixel(Centre(*c.brakesAt)), head);
    }
    EXPECT_NE(Find(shown, QString::fromLatin1(c.level)), QPoint(-1, -1)) << c.level;
}

INSTANTIATE_TEST_SUITE_P(
    Searches, HeadMoves,
    ::testing::Values(
        // The start's child with the velocity (1,0) looks at the wall (4,1) and brakes.
        HeadCase{"braking",
                 corridor,
                 2,
                 {1, 1},
                 std::nullopt,
                 Cell{4, 1},
                 "level: 1 (0 of it expanded before the head)"},
        // The start's fourth child, with the velocity (1,0), looks at the free (4,3) and moves to (2,3).
        HeadCase{"moving",
                 walledSeven,
                 5,
                 {1, 3},
                 Cell{2, 3},
                 std::nullopt,
                 "level: 1 (3 of it expanded before the head)"},
        // The state search's head (2,3) with the velocity (1,0), of the third level, which the states of
        // the second level that it has seen already leave short: three of it before it, where the route
        // search has eleven.
        HeadCase{"states_moving",
                 walledSeven,
                 18,
                 {2, 3},
                 Cell{3, 3},
                 std::nullopt,
                 "level: 3 (3 of it expanded before the head)",
                 true}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

struct Ending {
    const char* name;
    QByteArrayList map;
    bool withSolution;
    const char* box; // the text of the box that the search ends with; nullptr for none
    const char* readout;
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

class Endings : public Details, public ::testing::WithParamInterface<Ending> {};

TEST_P(Endings, TheReadoutSaysHowTheSearchEnded)
{
    const Ending& ending = GetParam();
    Choose(ending.map, ending.withSolution);
    SeenBox box;
    if (ending.box)
        driver.expect(ModalDriver::PressOk(&box));
    if (QByteArray(ending.name) == "stopped") {
        form->pace().setPaused(true);
        onWait = [&] { form->pace().stop(); };
    }
    Click(form->Button3);
    EXPECT_EQ(box.text, ending.box ? QString::fromLatin1(ending.box) : QString());
    const QString expected =
        QString::fromLatin1(ending.readout).replace("SOLUTION", QFileInfo(solution).fileName());
    const QImage shown = Shown();
    EXPECT_NE(Find(shown, expected), QPoint(-1, -1)) << expected.toStdString();
    EXPECT_NE(Find(shown, QStringLiteral("expansions: %1").arg(Expansions())), QPoint(-1, -1));
}

class EndCounts : public Details, public ::testing::WithParamInterface<Ending> {};

// The readout's counts and the marks of the queue are those of the search's last expansion, under its box,
// once the box is closed and after a resize, until a map is loaded.
TEST_P(EndCounts, TheLastCountsStayUntilAMapIsLoaded)
{
    const Ending& ending = GetParam();
    Choose(ending.map, ending.withSolution);
    qint32 underBox = -1;
    driver.expect([&](QWidget* modal) {
        underBox = form->routeSearch().isRunning() ? form->routeSearch().queuedStates()
                                                   : form->routeSearch().queuedAtEnd();
        EXPECT_NE(Find(Rendered(), QStringLiteral("in the queue: %1").arg(underBox)), QPoint(-1, -1));
        ModalDriver::PressOk()(modal);
    });
    Click(form->Button3);
    const qint32 queued = form->routeSearch().queuedAtEnd();
    EXPECT_GT(queued, 0);
    EXPECT_EQ(underBox, queued);
    const QString counts = QStringLiteral("in the queue: %1").arg(queued);
    const QString expansions = QStringLiteral("expansions: %1").arg(Expansions());
    QImage shown = Shown();
    EXPECT_NE(Find(shown, counts), QPoint(-1, -1));
    EXPECT_GT(ExpectQueuedMarks(shown, Queued()), 0);

    ResizeClient(form->size() - QSize(30, 20));
    shown = Shown();
    EXPECT_NE(Find(shown, counts), QPoint(-1, -1));
    EXPECT_NE(Find(shown, expansions), QPoint(-1, -1));
    EXPECT_GT(ExpectQueuedMarks(shown, Queued()), 0);

    driver.expect(ModalDriver::CancelFile());
    Click(form->Button1);
    shown = Shown();
    EXPECT_NE(Find(shown, QStringLiteral("in the queue: 0")), QPoint(-1, -1));
    EXPECT_NE(Find(shown, QStringLiteral("expansions: 0")), QPoint(-1, -1));
    EXPECT_EQ(ExpectQueuedMarks(shown, QueuedCells()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, EndCounts,
    ::testing::Values(Ending{"written", walledSeven, true, "Ulozeno", ""},
                      Ending{"queue_full", roomWithoutGoal, true, "Search queue is full (10000 states)", ""},
                      Ending{"route_too_long", corridor, true, "Route is too long (2551 positions)", ""}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Searches, Endings,
    ::testing::Values(Ending{"written", walledSeven, true, "Ulozeno", "4 lines written to SOLUTION"},
                      Ending{"not_created", walledSeven, false, "Cannot create file ",
                             "route found, the file could not be created"},
                      Ending{"queue_empty", walledIn, true, nullptr, "no route: the queue ran empty"},
                      Ending{"queue_full", roomWithoutGoal, true, "Search queue is full (10000 states)",
                             "ended: the queue is full"},
                      Ending{"route_too_long", corridor, true, "Route is too long (2551 positions)",
                             "ended: the route is too long"},
                      Ending{"stopped", walledSeven, true, nullptr, "stopped"}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

} // namespace
