#include "Colours.h"
#include "SavedMessage.h"
#include "ScreenTools.h"
#include "SurfaceColour.h"
#include "WindowTesting.h"

#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

using namespace trasa;

namespace {

// Counts the resize events of a widget.
class ResizeCounter : public QObject {
public:
    explicit ResizeCounter(QWidget* watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~ResizeCounter() override { m_watched->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == QEvent::Resize)
            ++m_count;
        return false;
    }

private:
    QWidget* m_watched;
    int m_count = 0;
};

// How many pixels of the image are in none of the map's colours: those that the search painted.
int SearchPixels(const QImage& image)
{
    std::set<QRgb> mapColours;
    for (const TColor colour : {clBlack, clRed, clGreen, clWhite, clGray})
        mapColours.insert(ToQRgb(colour));
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!mapColours.count(image.pixel(x, y)))
                ++count;
    return count;
}

class Modals : public WindowTest {
protected:
    // Time for the platform to tell the window what the coming or going of another window did to it: on
    // Wayland the compositor's configure events, which follow a change of the active window.
    static void Settle()
    {
        QTest::qWait(300);
        QCoreApplication::processEvents();
    }

    // The window as it was before the modal came, compared with how it is now.
    void ExpectUnchanged(const char* when, int round)
    {
        EXPECT_EQ(Text(form->size()), Text(size)) << when << ", round " << round;
        EXPECT_TRUE(form->Image1->surfaceImage() == routed)
            << "the map was painted anew: " << when << ", round " << round;
        EXPECT_EQ(resizes->count(), 0) << when << ", round " << round;
    }
    static std::string Text(QSize size)
    {
        return std::to_string(size.width()) + "x" + std::to_string(size.height());
    }
    // A step that looks at the window while the modal is shown, then lets the next step close it.
    ModalDriver::Step LookingWhileShown(const char* when, int round, ModalDriver::Step close)
    {
        return [this, when, round, close](QWidget* modal) {
            Settle();
            ExpectUnchanged(when, round);
            close(modal);
        };
    }

    QSize size;
    QImage routed;
    std::unique_ptr<ResizeCounter> resizes;
};

// A user who has solved a track opens and closes "Ulozeno" and both dialogs, one after another: the window
// keeps its size, is told of no resize, and the map keeps what the search painted on it, its route included.
TEST_F(Modals, ComingAndGoingNeitherResizeTheWindowNorRepaintTheMap)
{
    form->OpenDialog1->FileName = QStringLiteral(TRASA_SOURCE_DIR "/maps/hairpin-track.txt");
    form->SaveDialog1->FileName = files.path("solution.txt");
    Settle();
    size = form->size();
    // The window opens at its designed size where the screen has room for it.
    if (form->screen()->availableSize().expandedTo(form->frameSize()) == form->screen()->availableSize()) {
        EXPECT_EQ(Text(size), "862x613");
    }
    resizes = std::make_unique<ResizeCounter>(form.get());
    driver.expect([&](QWidget* modal) {
        // The route is painted before "Ulozeno" is shown.
        routed = form->Image1->surfaceImage().copy();
        LookingWhileShown("the search's Ulozeno", 0, ModalDriver::PressOk())(modal);
    });
    Click(form->Button3);
    ASSERT_FALSE(routed.isNull());
    ASSERT_GT(SearchPixels(routed), 0);
    Settle();
    ExpectUnchanged("after the search's Ulozeno", 0);

    for (int round = 1; round <= 3; ++round) {
        driver.expect(LookingWhileShown("Ulozeno", round, ModalDriver::PressOk()));
        ShowSaved(form.get());
        Settle();
        ExpectUnchanged("after Ulozeno", round);
        // The open dialog alone: the command "Nacist mapu" would read and paint the map after it.
        driver.expect(LookingWhileShown("the open dialog", round, ModalDriver::CancelFile()));
        form->OpenDialog1->Execute();
        Settle();
        ExpectUnchanged("after the open dialog", round);
        driver.expect(LookingWhileShown("the save dialog", round, ModalDriver::CancelFile()));
        Click(form->Button2);
        Settle();
        ExpectUnchanged("after the save dialog", round);
    }
    EXPECT_EQ(SearchPixels(form->Image1->surfaceImage()), SearchPixels(routed));
}

// The rounding that the window is kept from is the platform's: a resize by the program is kept to the pixel.
TEST_F(Modals, AResizeByAPixelIsKept)
{
    Settle();
    for (const QSize step : {QSize(1, 0), QSize(0, 1), QSize(1, 1), QSize(-1, -1)}) {
        size = form->size() + step;
        ResizeClient(size);
        Settle();
        EXPECT_EQ(Text(form->size()), Text(size));
    }
}

// Maximised and back again, the window has the size it had before.
TEST_F(Modals, MaximisedAndBackTheWindowHasItsSizeAgain)
{
    Settle();
    size = form->size();
    form->showMaximized();
    if (!QTest::qWaitFor([&] { return form->size() != size; }, 3000))
        GTEST_SKIP() << "nothing maximises the window (on X, no window manager)";
    Settle();
    form->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == size; }, 5000)) << Text(form->size());
    Settle();
    EXPECT_EQ(Text(form->size()), Text(size));
}

// Qt's title bar on Wayland, as it is drawn at scale 1: 30 pixels high with the frame's top edge, and a
// frame of 3 pixels on the other sides.
constexpr int TitleBarHeight = 30;
constexpr int FrameBorder = 3;

using TitleBar = Modals;

// Under the compositor nested in the X server of scripts/with-weston, with the tools that look at its screen
// and drive its pointer.
bool OnTheNestedCompositor()
{
    if (QGuiApplication::platformName() != QStringLiteral("wayland") ||
        qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    for (const char* tool : {"import", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// The window's frame on the screen, in the screen's device pixels: what changes when the window is shown.
QRect FrameOnTheScreen(QWidget* window, const TestFiles& files)
{
    window->hide();
    QTest::qWait(300);
    const QImage desktop = Screen(files);
    window->show();
    if (desktop.isNull() || !QTest::qWaitForWindowExposed(window))
        return {};
    QTest::qWait(300);
    return Changed(desktop, Screen(files));
}

// On Wayland Qt draws the window's title bar itself, at the compositor's scale: an output of scale 2
// doubles it with the window. Qt's own scale factor does not: Qt 6.4 draws its title bars at the scale of
// the buffers it hands the compositor, which is the output's.
TEST_F(TitleBar, IsDrawnAtTheCompositorsScale)
{
    if (!OnTheNestedCompositor())
        GTEST_SKIP()
            << "needs the compositor nested in the X server of scripts/with-weston, import and xdotool";
    const int outputScale = std::max(qEnvironmentVariableIntValue("TRASA_WESTON_SCALE"), 1);
    const QRect frame = FrameOnTheScreen(form.get(), files);
    const QSize client = form->size() * form->devicePixelRatio();
    EXPECT_EQ(frame.width(), client.width() + 2 * FrameBorder * outputScale);
    EXPECT_EQ(frame.height(), client.height() + (TitleBarHeight + FrameBorder) * outputScale);
}

// The size that the window keeps is the platform's rounding only: a border that the user drags slowly, a
// pixel at a time, takes the window along to where the pointer lets go, give or take a logical pixel.
TEST_F(TitleBar, ItsRightBorderDraggedSlowlyResizesTheWindow)
{
    if (!OnTheNestedCompositor())
        GTEST_SKIP()
            << "needs the compositor nested in the X server of scripts/with-weston, import and xdotool";
    const QRect frame = FrameOnTheScreen(form.get(), files);
    ASSERT_FALSE(frame.isEmpty());
    size = form->size();
    const int steps = 41;
    // On the right border, below the title bar, whose corner would resize it both ways.
    QStringList drag =
        PointerSteps(QPoint(frame.right(), frame.top() + frame.height() / 3), Screen(files).size());
    drag << "mousedown"
         << "1";
    for (int i = 0; i < steps; ++i)
        drag << "mousemove_relative"
             << "--"
             << "-1"
             << "0"
             << "sleep"
             << "0.02";
    drag << "sleep"
         << "0.2"
         << "mouseup"
         << "1";
    // The window answers the compositor while the pointer moves.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), drag);
    ASSERT_TRUE(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(xdotool.exitCode(), 0);
    Settle();
    const double moved = steps / form->devicePixelRatio();
    EXPECT_LE(std::abs(form->width() - (size.width() - moved)), 1.0)
        << form->width() << " wide after a drag of " << moved << " from " << size.width();
    EXPECT_EQ(form->height(), size.height());
}

} // namespace
