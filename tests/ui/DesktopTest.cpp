#include "Colours.h"
#include "WindowTesting.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace trasa;

namespace {

// The environment of this test without anything that names a display or a platform.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

TEST(StartUp, WithoutADisplayTheProgramSaysSoInOneLineAndEndsWithStatusOne)
{
    QProcess program;
    program.setProcessEnvironment(WithoutDisplay());
    program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray error = program.readAllStandardError();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.endsWith('\n'));
    EXPECT_TRUE(error.contains("display")) << error.toStdString();
    EXPECT_EQ(program.readAllStandardOutput(), "");
}

TEST(StartUp, AChosenPlatformNeedsNoDisplay)
{
    QProcess program;
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The window runs until it is closed; a refused start would have ended by now.
    EXPECT_FALSE(program.waitForFinished(1500)) << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished(30000);
}

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    int status;
    const char* output; // what standard output starts with
    const char* error;  // what standard error starts with
};

void PrintTo(const ArgumentsCase& c, std::ostream* os)
{
    *os << c.name;
}

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

// Help, the version and a wrong usage need no display and open no window: the program runs on a platform
// that needs none and would keep its window open, and ends at once.
TEST_P(Arguments, AreAnsweredWithoutAWindow)
{
    const ArgumentsCase& c = GetParam();
    QProcess program;
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), c.arguments);
    const bool finished = program.waitForFinished(10000);
    if (!finished) {
        program.kill();
        program.waitForFinished(30000);
    }
    ASSERT_TRUE(finished) << "a window opened";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status);
    const QByteArray output = program.readAllStandardOutput();
    const QByteArray error = program.readAllStandardError();
    EXPECT_TRUE(output.startsWith(c.output)) << output.toStdString();
    EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    if (c.status == 2) {
        EXPECT_EQ(output, "");
        EXPECT_EQ(error.count('\n'), 2) << error.toStdString();
        EXPECT_TRUE(error.endsWith("\nTry 'trasa --help' for more information.\n")) << error.toStdString();
    } else {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(output.endsWith('\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Arguments,
    ::testing::Values(
        ArgumentsCase{"help", {"--help"}, 0, "Usage: trasa [OPTIONS] [MAP [SOLUTION]]\n", ""},
        ArgumentsCase{"version", {"--version"}, 0, "trasa " TRASA_VERSION "\n", ""},
        ArgumentsCase{"help_with_a_map", {"map.txt", "-h"}, 0, "Usage: trasa", ""},
        ArgumentsCase{
            "unknown_option", {"--no-such-option"}, 2, "", "trasa: unrecognized option '--no-such-option'\n"},
        ArgumentsCase{"third_file",
                      {"map.txt", "solution.txt", "more.txt"},
                      2,
                      "",
                      "trasa: extra operand 'more.txt'\n"},
        ArgumentsCase{"qt_option_without_its_value",
                      {"-platform"},
                      2,
                      "",
                      "trasa: option '-platform' requires an argument\n"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

using Desktop = WindowTest;

TEST_F(Desktop, TheApplicationNamesItsDesktopEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), "trasa");
}

TEST_F(Desktop, MapAndMemoHaveAccessibleNames)
{
    EXPECT_EQ(form->Image1->accessibleName(), "Map");
    EXPECT_EQ(form->Memo1->accessibleName(), "Notes");
    // The captions stay as the layout has them.
    EXPECT_EQ(form->Memo1->toPlainText(), "");
    EXPECT_EQ(form->GroupBox1->title(), "Mapa");
}

// On a screen of two device pixels per pixel every pixel of the surface shows as a 2x2 block of its own
// colour: no cell edge is blended with its neighbour.
TEST_F(Desktop, AtDevicePixelRatioTwoTheMapShowsEveryPixelAsASharpBlock)
{
    // Cells of 51 pixels on the 513-pixel area, so that cell edges fall on odd pixels as well as even ones.
    form->OpenDialog1->FileName = files.write(
        "map.txt", MapText({"XXXXXXXXXX", "XS.:....CX", "X.X.X.X..X", "X::::::::X", "X.XXXXX..X",
                            "X........X", "X:X:X:X:XX", "X........X", "X.......CX", "XXXXXXXXXX"}));
    ResizeClient(form->size() + QSize(1, 0));
    const auto& surface = form->Image1->surface();
    ASSERT_FALSE(surface.isNull());
    QImage shown(form->Image1->size() * 2, QImage::Format_RGB32);
    shown.setDevicePixelRatio(2);
    shown.fill(Qt::magenta);
    form->Image1->render(&shown);
    int blended = 0;
    for (int y = 0; y < surface.height() * 2; ++y)
        for (int x = 0; x < surface.width() * 2; ++x)
            if (shown.pixel(x, y) != surface.pixel(x / 2, y / 2))
                ++blended;
    EXPECT_EQ(blended, 0);
    // The map itself is there: a wall at the top left, a free cell beside the start.
    EXPECT_EQ(shown.pixel(10, 10), ToQRgb(clBlack));
    EXPECT_EQ(shown.pixel(2 * (2 * 51 + 25), 2 * (51 + 25)), ToQRgb(clWhite));
}

// Enter on the main keys and on the keypad press the focused button as Space does.
class ButtonKeys : public WindowTest,
                   public ::testing::WithParamInterface<std::pair<Qt::Key, Qt::KeyboardModifiers>> {};

TEST_P(ButtonKeys, PressTheFocusedButton)
{
    SeenFileDialog seen;
    driver.expect(ModalDriver::CancelFile(&seen));
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, GetParam().first, GetParam().second);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(form->Label2->text(), "-");
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeys,
                         ::testing::Values(std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                           std::pair{Qt::Key_Enter,
                                                     Qt::KeyboardModifiers(Qt::KeypadModifier)},
                                           std::pair{Qt::Key_Space, Qt::KeyboardModifiers()}));

TEST_F(Desktop, EnterOnZpracovatRunsTheCommand)
{
    SeenBox report;
    driver.expect(ModalDriver::PressOk(&report));
    form->Button3->setFocus();
    QTest::keyClick(form->Button3, Qt::Key_Return);
    EXPECT_EQ(report.text, "Cannot open file ");
}

TEST_F(Desktop, EnterInTheMemoBreaksTheLineAndPressesNoButton)
{
    form->Memo1->setFocus();
    QTest::keyClicks(form->Memo1, "ahoj");
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClick(form->Memo1, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(form->Memo1, "svete");
    EXPECT_EQ(form->Memo1->toPlainText(), "ahoj\n\nsvete");
    // The driver's end check: no dialog and no box came.
}

TEST_F(Desktop, AltWithALetterTypesNothingIntoTheMemo)
{
    form->Memo1->setFocus();
    for (char letter : {'n', 'v', 'z', 'N', '1'})
        QTest::keyClick(form->Memo1, letter, Qt::AltModifier);
    QTest::keyClick(form->Memo1, 'n', Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Memo1->toPlainText(), "");
    QTest::keyClicks(form->Memo1, "nvz");
    EXPECT_EQ(form->Memo1->toPlainText(), "nvz");
}

TEST_F(Desktop, CharactersTypedWithAltGrStillArrive)
{
    form->Memo1->setFocus();
    // X and Wayland report AltGr as a group switch; Windows reports it as Control with Alt.
    QTest::keyClick(form->Memo1, '@', Qt::GroupSwitchModifier);
    QTest::keyClick(form->Memo1, '{', Qt::GroupSwitchModifier | Qt::ShiftModifier);
    QTest::keyClick(form->Memo1, '#', Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(form->Memo1->toPlainText(), "@{#");
}

// The same keys typed on a real X server, through its test extension (xdotool), as a keyboard would; with
// the German layout, whose AltGr+Q gives "@" and AltGr+E gives the euro sign.
class RealKeys : public WindowTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs a real X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
            GTEST_SKIP() << "needs xdotool and setxkbmap";
        WindowTest::SetUp();
        ASSERT_TRUE(Run("setxkbmap", {"-layout", "de"}));
        ASSERT_TRUE(Activate());
        form->Memo1->setFocus();
        QTest::qWait(200);
    }
    // Runs the tool while the window goes on processing its events.
    static bool Run(const char* tool, const QStringList& arguments)
    {
        QProcess process;
        process.start(QString::fromLatin1(tool), arguments);
        if (!process.waitForStarted(10000))
            return false;
        const bool finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
        // Let the server's key events arrive.
        QTest::qWait(200);
        return finished && process.exitCode() == 0;
    }
};

TEST_F(RealKeys, AltLettersTypeNothingAndAltGrCharactersArrive)
{
    ASSERT_TRUE(
        Run("xdotool", {"key", "alt+n", "alt+v", "alt+z", "n", "ISO_Level3_Shift+q", "ISO_Level3_Shift+e"}));
    // The keys arrive when the server has sent them; what Alt+letter would wrongly type comes before them.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->Memo1->toPlainText().endsWith(QStringLiteral("@\u20AC")); }, 5000));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("n@\u20AC"));
}

TEST_F(RealKeys, EnterOnTheFocusedButtonPressesItAndBreaksTheLineInTheMemo)
{
    ASSERT_TRUE(Run("xdotool", {"key", "a", "Return", "b"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Memo1->toPlainText().endsWith(QLatin1Char('b')); }, 5000));
    EXPECT_EQ(form->Memo1->toPlainText(), "a\nb");
    SeenFileDialog seen;
    driver.expect(ModalDriver::CancelFile(&seen));
    form->Button2->setFocus();
    ASSERT_TRUE(Run("xdotool", {"key", "Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.shown; }, 5000));
}

} // namespace
