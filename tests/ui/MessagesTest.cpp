/*
 * Checks the program's message boxes and the two text rules behind them, the title taken from the
 * executable's path and the full stop ending a report. The text rules are plain tables of input
 * and result. The box tests share a fixture whose driver must be told beforehand how to answer a
 * box, because the call that shows one returns only after it is closed. The answer runs while the
 * box is open and copies what it sees into the test's locals, which are checked afterwards.
 * Tear-down then requires that every expected box came and no other.
 */
#include "ErrorReport.h"
#include "Failure.h"
#include "ModalDriver.h"
#include "PlatformLimits.h"
#include "ProgramTitle.h"
#include "SavedMessage.h"
#include "ScreenCentredBox.h"
#include "ScreenTools.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>

using namespace trasa;

namespace {

struct TitleCase {
    const char* executable;
    const char* title;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.executable;
}

class ProgramTitleTable : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ProgramTitleTable, FollowsTheExecutableName)
{
    EXPECT_EQ(ProgramTitle(QString::fromUtf8(GetParam().executable)), QString::fromUtf8(GetParam().title));
}

// The rows fix the rule: both kinds of slash end the directory, the name is cut at its first dot,
// the first letter is kept and the rest is lowered. So maps.old.exe gives maps, MixedCase gives
// Mixedcase, and .hidden gives an empty title because nothing stands before its dot. In the last
// row the escapes are the UTF-8 bytes of one non-ASCII capital, which as first letter stays a
// capital.
INSTANTIATE_TEST_SUITE_P(Table, ProgramTitleTable,
                         ::testing::Values(TitleCase{"MAPS.EXE", "Maps"}, TitleCase{"maps.old.exe", "maps"},
                                           TitleCase{"/usr/local/bin/trasa", "trasa"},
                                           TitleCase{"C:\\Program Files\\Trasa\\TRASA.EXE", "Trasa"},
                                           TitleCase{"/opt/a.b/MixedCase", "Mixedcase"},
                                           TitleCase{"/opt/app/.hidden", ""}, TitleCase{"x", "x"},
                                           TitleCase{"Q", "Q"}, TitleCase{"", ""},
                                           TitleCase{"/home/u/\xC5\xA0KODA.exe", "\xC5\xA0koda"}));

struct ReportCase {
    const char* message;
    const char* shown;
};

// The quotes make a trailing blank, a tab or an empty message visible in the test output.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << '"' << c.message << '"';
}

class ReportTextTable : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTextTable, AppendsAFullStopAboveIt)
{
    EXPECT_EQ(ReportText(QString::fromUtf8(GetParam().message)), QString::fromUtf8(GetParam().shown));
}

// The last character decides: a full stop is added only if its code is above that of the full stop
// itself, 0x2E. The rows sit on both sides of that limit: a slash is 0x2F and gets one, while the
// hyphen 0x2D, the comma 0x2C, the closing bracket, the blank and the tab do not. A message that
// already ends in a full stop is left alone, and an empty one stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportTextTable,
    ::testing::Values(ReportCase{"Cannot open file ", "Cannot open file "},
                      ReportCase{"Cannot open file /tmp/map", "Cannot open file /tmp/map."},
                      ReportCase{"Cannot open file /tmp/map7", "Cannot open file /tmp/map7."},
                      ReportCase{"List index out of bounds (0)", "List index out of bounds (0)"},
                      ReportCase{"Division by zero", "Division by zero."}, ReportCase{"Done.", "Done."},
                      ReportCase{"a-", "a-"}, ReportCase{"a,", "a,"}, ReportCase{"a/", "a/."},
                      ReportCase{"a\t", "a\t"}, ReportCase{"", ""},
                      ReportCase{"chyba \xC4\x8D", "chyba \xC4\x8D."}));

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { TakeProgramTitle(); }
    // These checks hold for every test of this fixture and of those derived from it. An
    // expectation still pending means that a box never came.
    void TearDown() override
    {
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("; ").toStdString();
    }
    ModalDriver driver;
};

TEST_F(MessageBoxes, TheTitleIsTheRunningExecutables)
{
    EXPECT_EQ(QCoreApplication::applicationName(), ProgramTitle(QCoreApplication::applicationFilePath()));
    // The literal is the name of the test executable, so renaming that target breaks this test and
    // the title checks below.
    EXPECT_EQ(QCoreApplication::applicationName(), "trasa_ui_message_tests");
}

TEST_F(MessageBoxes, AFailureLeavingACommandIsReportedAndGoesNoFurther)
{
    SeenBox seen;
    // Has to come before the command, since RunCommand does not return while the box is waiting
    // for its answer.
    driver.expect(ModalDriver::PressOk(&seen));
    bool after = false;
    RunCommand([&] {
        throw Failure(QStringLiteral("Cannot open file /no/such/map"));
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "trasa_ui_message_tests");
    // The message ends in a letter, so the report adds a full stop to it.
    EXPECT_EQ(seen.text, "Cannot open file /no/such/map.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

TEST_F(MessageBoxes, OtherExceptionsAreReportedToo)
{
    SeenBox runtime;
    SeenBox memory;
    // Expectations are used up in the order given, so the first box fills runtime and the second
    // fills memory.
    driver.expect(ModalDriver::PressOk(&runtime)).expect(ModalDriver::PressOk(&memory));
    RunCommand([] { throw std::runtime_error("broken pipe"); });
    RunCommand([] { throw std::bad_alloc(); });
    EXPECT_EQ(runtime.text, "broken pipe.");
    EXPECT_EQ(runtime.icon, QMessageBox::Critical);
    // The text is fixed here, not taken from the exception, whose own wording depends on the
    // standard library.
    EXPECT_EQ(memory.text, "Out of memory.");
}

TEST_F(MessageBoxes, ACommandWithoutFailureShowsNothing)
{
    bool ran = false;
    // That no box appears is checked in TearDown, not here.
    RunCommand([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// Takes only the parameter interface, because MessageBoxes already derives from the test class and
// TestWithParam would bring in a second copy of it.
class SavedKeys : public MessageBoxes, public ::testing::WithParamInterface<int> {};

TEST_P(SavedKeys, UlozenoIsClosedByItsKey)
{
    SeenBox seen;
    bool closedByKey = false;
    driver.expect(ModalDriver::PressKey(GetParam(), &seen, &closedByKey));
    ShowSaved();
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(closedByKey);
    EXPECT_EQ(seen.title, "trasa_ui_message_tests");
    EXPECT_EQ(seen.text, "Ulozeno");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    // Where the platform lets the program place it.
    if (PlatformPlacesWindows()) {
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The sum of both offsets may be 2 pixels, which leaves room for the rounding of centres:
        // 1 across and 1 down passes, 2 across and 1 down fails.
        EXPECT_LE((seen.frame.center() - screenCentre).manhattanLength(), 2)
            << seen.frame.center().x() << "," << seen.frame.center().y();
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SavedKeys,
                         ::testing::Values(int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest needs a different name for each case. A key added to the
                             // values needs its own branch here, or it would be named Return a
                             // second time.
                             return info.param == Qt::Key_Escape  ? std::string("Escape")
                                    : info.param == Qt::Key_Enter ? std::string("Enter")
                                                                  : std::string("Return");
                         });

struct OwnedBox {
    const char* name;
    // A plain function pointer, so the lambdas assigned to it cannot capture anything.
    void (*show)(QWidget* owner);
};

void PrintTo(const OwnedBox& box, std::ostream* os)
{
    *os << box.name;
}

class OwnedBoxes : public MessageBoxes, public ::testing::WithParamInterface<OwnedBox> {};

// Shown for a window at the screen's top left: the box belongs to that window, so that the platform keeps
// it above it, and still comes in the middle of the screen, not over the window.
TEST_P(OwnedBoxes, BelongToTheirWindowComeInTheMiddleOfTheScreenAndShowTheirTitleWhole)
{
    QWidget owner;
    // The window's centre is at about (159, 139), far from the middle of any usual screen, so a
    // box centred over its owner would fail the check below.
    owner.setGeometry(10, 40, 300, 200);
    owner.show();
    // The owner needs its native window before the box opens, as the box's transient parent is
    // compared with it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    SeenBox seen;
    driver.expect(ModalDriver::PressOk(&seen));
    GetParam().show(&owner);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.transientParent, owner.windowHandle());
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    // The title bar centres the title between the room of its buttons on both sides.
    EXPECT_GE(seen.frame.width(), ScreenCentredBox::WidthForTitle(seen.title));
    // Makes sure the width asked for above is a real demand: even a title of five letters needs
    // the buttons' room twice and more than 25 pixels besides.
    EXPECT_GT(ScreenCentredBox::WidthForTitle(QStringLiteral("trasa")), 2 * TitleBarButtonsWidth + 25);
    if (PlatformPlacesWindows()) {
        const QPoint screenCentre = owner.screen()->availableGeometry().center();
        EXPECT_LE((seen.frame.center() - screenCentre).manhattanLength(), 2)
            << seen.frame.center().x() << "," << seen.frame.center().y();
    }
}

// The window property _MOTIF_WM_HINTS of an X window, as xprop shows it: flags, functions, decorations, ...;
// empty where it cannot be read.
QList<uint> MotifHints(WId window)
{
    // A failing xprop gives an empty list. The values follow the equals sign, separated by commas
    // and in hexadecimal, so "= 0x3, 0x24" becomes 3 and 36. Text without that sign is taken whole
    // and gives zeros, too few of them for the caller's size check when it has no commas.
    QByteArray output;
    if (RunTool(QStringLiteral("xprop"), {"-id", QString::number(window), "_MOTIF_WM_HINTS"}, &output) != 0)
        return {};
    const QByteArray line = output.trimmed();
    QList<uint> hints;
    for (const QByteArray& field : line.mid(line.indexOf('=') + 1).split(','))
        hints.append(field.trimmed().toUInt(nullptr, 16));
    return hints;
}

// The window hints that the box gives the platform: a title bar with a title and a close button, and no
// buttons that would minimise or maximise it. On X the window manager reads them from the Motif hints.
TEST_P(OwnedBoxes, HaveATitleAndACloseButtonOnly)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    Qt::WindowFlags flags;
    QList<uint> motif;
    const bool onX = QGuiApplication::platformName() == QStringLiteral("xcb");
    // Flags and hints are read while the box is open, because its native window is needed for
    // both. OK is pressed last, as that lets the call to show return.
    driver.expect([&](QWidget* modal) {
        flags = modal->windowHandle()->flags();
        if (onX)
            motif = MotifHints(modal->winId());
        ModalDriver::PressOk()(modal);
    });
    GetParam().show(&owner);
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    // CustomizeWindowHint turns off the default title bar hints, so that only those named
    // explicitly apply.
    for (const Qt::WindowType hint :
         {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    for (const Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                      Qt::WindowFullscreenButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    if (onX) {
        // An assertion that stops the test, since the lines below index the first three values.
        ASSERT_GE(motif.size(), 3) << "no Motif hints read (needs xprop)";
        // Functions and decorations are both given; neither lists all with exceptions.
        EXPECT_EQ(motif[0] & 0x3u, 0x3u);
        // Bit 0x1 stands for all, and with it set the other bits would name what is left out. It
        // has to be clear for the checks below to mean what they say: a set 0x20 would otherwise
        // take the close function away.
        EXPECT_EQ(motif[1] & 0x1u, 0u);
        EXPECT_EQ(motif[2] & 0x1u, 0u);
        EXPECT_EQ(motif[1] & 0x20u, 0x20u) << "no close function";
        EXPECT_EQ(motif[1] & (0x08u | 0x10u), 0u) << "a minimise or maximise function";
        EXPECT_EQ(motif[2] & (0x20u | 0x40u), 0u) << "a minimise or maximise button";
    }
}

// Where a title bar offers the buttons all the same (Qt's own on Wayland), the box asked to be minimised or
// maximised, as those buttons ask, is shown again at once in its normal state and at its size, and it stays
// the modal box. On Wayland a maximised box of fixed size would end the program at its next frame.
class BoxStates : public MessageBoxes,
                  public ::testing::WithParamInterface<std::tuple<OwnedBox, Qt::WindowState>> {};

TEST_P(BoxStates, AreRefusedAndTheBoxComesBackAsItWas)
{
    // The state is copied into the first lambda under its own name, because a structured binding
    // cannot be captured directly before C++20.
    const auto [box, state] = GetParam();
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QSize size;
    bool hidden = false;
    bool shownAgain = false;
    QSize sizeAgain;
    bool modalAgain = false;
    driver
        .expect([&, state = state](QWidget* modal) {
            size = modal->size();
            // The exclusive or toggles the state as a title bar button does: from the normal
            // state, which is 0, it gives just the state asked for.
            modal->windowHandle()->setWindowStates(modal->windowHandle()->windowStates() ^ state);
            // Waiting runs the event loop, in which the box can react to the change. The box is
            // not answered here, so the same box is left for the second expectation.
            hidden = QTest::qWaitFor([&] { return !modal->isVisible(); }, 5000);
            ModalDriver::AnswerAgain(modal);
        })
        .expect([&](QWidget* modal) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
            // Time for a platform's word of any state.
            QTest::qWait(300);
            // The native window and the widget each keep a state of their own, and both must be
            // back to normal.
            shownAgain = modal->isVisible() && modal->windowHandle()->windowStates() == Qt::WindowNoState &&
                         modal->windowState() == Qt::WindowNoState;
            sizeAgain = modal->size();
            // Hiding a modal widget ends its modality, so this shows that the box has taken it up
            // again.
            modalAgain = QApplication::activeModalWidget() == modal;
            // A frame painted in the normal state.
            modal->repaint();
            QTest::qWait(100);
            ModalDriver::PressOk()(modal);
        });
    // Both expectations run inside this one call, which is why the locals they fill can be checked
    // right after it.
    box.show(&owner);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(sizeAgain, size);
    EXPECT_TRUE(modalAgain);
    // The program is still there to tell: on Wayland a protocol error would have ended it.
    QTest::qWait(200);
    EXPECT_TRUE(owner.isVisible());
}

// The names become parts of test names, so they must be distinct and hold only letters, digits and
// underscores.
const OwnedBox BothBoxes[] = {
    {"Ulozeno", [](QWidget* owner) { ShowSaved(owner); }},
    {"ErrorReport", [](QWidget* owner) { ShowErrorReport(QStringLiteral("Division by zero"), owner); }}};

// Two boxes with three states each make six tests, with names such as Ulozeno_minimised.
INSTANTIATE_TEST_SUITE_P(Both, BoxStates,
                         ::testing::Combine(::testing::ValuesIn(BothBoxes),
                                            ::testing::Values(Qt::WindowMinimized, Qt::WindowMaximized,
                                                              Qt::WindowFullScreen)),
                         [](const ::testing::TestParamInfo<std::tuple<OwnedBox, Qt::WindowState>>& info) {
                             const Qt::WindowState state = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (state == Qt::WindowMinimized   ? "_minimised"
                                     : state == Qt::WindowMaximized ? "_maximised"
                                                                    : "_full_screen");
                         });

INSTANTIATE_TEST_SUITE_P(Both, OwnedBoxes, ::testing::ValuesIn(BothBoxes),
                         [](const ::testing::TestParamInfo<OwnedBox>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
