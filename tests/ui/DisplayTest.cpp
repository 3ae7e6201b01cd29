#include "PlatformChoice.h"
#include "ProgramTitle.h"
#include "ScreenFit.h"
#include "ScreenTools.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace trasa;

namespace {

// The X display that no server answers on.
constexpr const char* NoXServer = ":2147483646";

struct PreferenceCase {
    bool xAnswers;
    bool waylandAnswers;
    const char* platforms;
};

void PrintTo(const PreferenceCase& c, std::ostream* os)
{
    *os << "x " << c.xAnswers << ", wayland " << c.waylandAnswers;
}

class Preference : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(Preference, PutsXBeforeWaylandAndLeavesOutWhatDoesNotAnswer)
{
    EXPECT_EQ(PreferredPlatforms(GetParam().xAnswers, GetParam().waylandAnswers), GetParam().platforms);
}

INSTANTIATE_TEST_SUITE_P(Table, Preference,
                         ::testing::Values(PreferenceCase{true, true, "xcb;wayland"},
                                           PreferenceCase{true, false, "xcb"},
                                           PreferenceCase{false, true, "wayland"},
                                           PreferenceCase{false, false, ""}));

// A Unix socket in a folder of the test's own, listening as a compositor's would.
class Listener {
public:
    explicit Listener(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ok = m_socket >= 0 &&
               ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
               ::listen(m_socket, 4) == 0;
    }
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool ok() const { return m_ok; }
    // Stops listening and leaves the socket's file behind, as a compositor that died does.
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    bool m_ok = false;
};

class WaylandProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener.emplace(files.path("wayland-1"));
        if (!listener->ok())
            GTEST_SKIP() << "no socket can be made in the test's folder (its path may be too long)";
    }
    QByteArray runtimeDir() const { return QFile::encodeName(QFileInfo(files.path("x")).absolutePath()); }

    TestFiles files;
    std::optional<Listener> listener;
};

TEST_F(WaylandProbe, AnswersOnANameInTheRuntimeFolderAndOnAnAbsolutePath)
{
    EXPECT_TRUE(WaylandCompositorAnswers("wayland-1", runtimeDir()));
    EXPECT_TRUE(WaylandCompositorAnswers(QFile::encodeName(files.path("wayland-1")), ""));
}

TEST_F(WaylandProbe, DoesNotAnswerWhereNothingListens)
{
    EXPECT_FALSE(WaylandCompositorAnswers("", runtimeDir()));
    EXPECT_FALSE(WaylandCompositorAnswers("wayland-1", ""));
    EXPECT_FALSE(WaylandCompositorAnswers("wayland-2", runtimeDir()));
    files.write("plain-file", "");
    EXPECT_FALSE(WaylandCompositorAnswers("plain-file", runtimeDir()));
    EXPECT_FALSE(WaylandCompositorAnswers("/" + QByteArray(200, 'x'), ""));
    listener->close();
    ASSERT_TRUE(QFileInfo::exists(files.path("wayland-1")));
    EXPECT_FALSE(WaylandCompositorAnswers("wayland-1", runtimeDir()));
}

TEST(XProbe, NoServerAnswersOnAnUnusedDisplay)
{
    EXPECT_FALSE(XConnection("").answers());
    EXPECT_FALSE(XConnection(NoXServer).answers());
}

// The X server that the test runs on: Xvfb, on the xcb platform and under the Wayland compositor alike.
bool OnAPrivateXServer()
{
    const QString platform = QGuiApplication::platformName();
    return (platform == QStringLiteral("xcb") || platform == QStringLiteral("wayland")) &&
           !qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("XAUTHORITY");
}

TEST(XProbe, TheServerAnswersAClientWithItsCookieAndNoOther)
{
    if (!OnAPrivateXServer())
        GTEST_SKIP() << "needs the private X server of scripts/with-xvfb";
    const QByteArray display = qgetenv("DISPLAY");
    EXPECT_TRUE(XConnection(display).answers());
    const QByteArray cookies = qgetenv("XAUTHORITY");
    TestFiles files;
    qputenv("XAUTHORITY", QFile::encodeName(files.write("no-cookies", "")));
    EXPECT_FALSE(XConnection(display).answers());
    qputenv("XAUTHORITY", cookies);
    EXPECT_TRUE(XConnection(display).answers());
}

// The window program, started with the environment of this test changed as given.
struct ProgramRun {
    int exitCode = -1;
    QByteArray error;
};

QProcessEnvironment Environment(const QStringList& removed, const QStringList& set)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : removed)
        environment.remove(name);
    for (const QString& assignment : set)
        environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return environment;
}

struct HangUpCase {
    const char* name;
    bool resets;     // the server resets when its last client leaves, as an X server started bare does
    bool choiceHeld; // the platform choice for the server, with its connection, stands meanwhile
};

void PrintTo(const HangUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class HangUps : public ::testing::TestWithParam<HangUpCase> {};

// A server of scripts/with-xvfb, running until this goes.
class PrivateXServer {
public:
    explicit PrivateXServer(bool resets)
    {
        m_server.setProcessEnvironment(
            Environment({"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TRASA_XVFB_RESET"},
                        resets ? QStringList{"TRASA_XVFB_RESET=1"} : QStringList{}));
        // The server's display and cookies; then it runs until its input ends.
        m_server.start(QStringLiteral(TRASA_SOURCE_DIR "/scripts/with-xvfb"),
                       {"bash", "-c", "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\"; cat >/dev/null"});
        QByteArrayList lines;
        while (lines.size() < 2 && m_server.waitForReadyRead(30000))
            while (m_server.canReadLine())
                lines.append(m_server.readLine().chopped(1));
        if (lines.size() == 2) {
            display = lines[0];
            cookies = lines[1];
        }
    }
    ~PrivateXServer()
    {
        m_server.closeWriteChannel();
        m_server.waitForFinished(30000);
    }
    QByteArray error() { return m_server.readAllStandardError(); }

    QByteArray display; // empty where the server did not come up
    QByteArray cookies;

private:
    QProcess m_server;
};

// A private X server of scripts/with-xvfb with no other client: clients that connect and hang up at once, as
// the window program's question whether the server answers does, leave every other client's connection
// whole. A server that resets when its last client leaves drops those still connecting at that moment,
// unless a client stays connected: the window program's choice of platform holds its connection open.
TEST_P(HangUps, DropNoClientThatConnectsBesideThem)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs with the xcb tests: it starts X servers of its own";
    PrivateXServer server(GetParam().resets);
    ASSERT_FALSE(server.display.isEmpty()) << server.error().toStdString();
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray cookies = qgetenv("XAUTHORITY");
    qputenv("DISPLAY", server.display);
    qputenv("XAUTHORITY", server.cookies);
    std::optional<PlatformChoice> choice;
    if (GetParam().choiceHeld) {
        choice = ChoosePlatform({"trasa"});
        EXPECT_TRUE(choice->failure.isEmpty()) << choice->failure.toStdString();
        EXPECT_TRUE(choice->x.answers());
    }
    // A connection that the server drops is written to once more, which would end the test by SIGPIPE
    // before it can say how many were dropped.
    const auto pipeHandler = std::signal(SIGPIPE, SIG_IGN);
    std::atomic<int> failed = 0;
    {
        std::vector<std::jthread> clients;
        for (int client = 0; client < 4; ++client)
            clients.emplace_back([&] {
                for (int i = 0; i < 200; ++i)
                    if (!XConnection(server.display).answers())
                        ++failed;
            });
    }
    std::signal(SIGPIPE, pipeHandler);
    choice.reset();
    qputenv("DISPLAY", display);
    qputenv("XAUTHORITY", cookies);
    EXPECT_EQ(failed, 0) << "of 800 connections";
}

INSTANTIATE_TEST_SUITE_P(Table, HangUps,
                         ::testing::Values(HangUpCase{"on_a_server_that_does_not_reset", false, false},
                                           HangUpCase{"while_the_platform_choice_stands", true, true}),
                         [](const ::testing::TestParamInfo<HangUpCase>& info) {
                             return std::string(info.param.name);
                         });

struct UnreachableCase {
    const char* name;
    QStringList set;
    QStringList named; // what the line names
    QStringList arguments = {};
};

void PrintTo(const UnreachableCase& c, std::ostream* os)
{
    *os << c.name;
}

class Unreachable : public ::testing::TestWithParam<UnreachableCase> {};

// Run on the platform's environment of the test, with the display variables replaced.
TEST_P(Unreachable, DisplaysThatDoNotAnswerEndTheProgramWithOneLineAndStatusOne)
{
    TestFiles files;
    QStringList set = GetParam().set;
    set.append(QStringLiteral("XDG_RUNTIME_DIR=") + QFileInfo(files.path("x")).absolutePath());
    QProcess program;
    program.setProcessEnvironment(Environment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, set));
    program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), GetParam().arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray error = program.readAllStandardError();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.startsWith("trasa: ")) << error.toStdString();
    for (const QString& named : GetParam().named)
        EXPECT_TRUE(error.contains(named.toLocal8Bit())) << error.toStdString();
    EXPECT_EQ(program.readAllStandardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Unreachable,
    ::testing::Values(
        UnreachableCase{"x_only", {QStringLiteral("DISPLAY=") + NoXServer}, {"DISPLAY", NoXServer}},
        UnreachableCase{"wayland_only",
                        {QStringLiteral("WAYLAND_DISPLAY=wayland-none")},
                        {"WAYLAND_DISPLAY", "wayland-none"}},
        UnreachableCase{
            "both",
            {QStringLiteral("DISPLAY=") + NoXServer, QStringLiteral("WAYLAND_DISPLAY=wayland-none")},
            {"DISPLAY", NoXServer, "WAYLAND_DISPLAY", "wayland-none"}},
        // Platforms that the user names, each of which needs a display that does not answer.
        UnreachableCase{"xcb_named",
                        {"QT_QPA_PLATFORM=xcb", QStringLiteral("DISPLAY=") + NoXServer},
                        {"xcb", "DISPLAY", NoXServer}},
        UnreachableCase{
            "wayland_named", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=none"}, {"wayland", "none"}},
        UnreachableCase{
            "wayland_named_without_a_display", {"QT_QPA_PLATFORM=wayland"}, {"wayland", "wayland-0"}},
        UnreachableCase{"a_list_named",
                        {"QT_QPA_PLATFORM=wayland;xcb", QStringLiteral("DISPLAY=") + NoXServer,
                         "WAYLAND_DISPLAY=wayland-none"},
                        {"wayland", "wayland-none", "xcb", NoXServer}},
        // -platform goes before QT_QPA_PLATFORM, and -display before DISPLAY, as Qt takes them.
        UnreachableCase{"named_on_the_command_line",
                        {"QT_QPA_PLATFORM=offscreen", QStringLiteral("DISPLAY=") + NoXServer},
                        {"xcb", NoXServer},
                        {"-platform", "xcb"}},
        UnreachableCase{"display_named_on_the_command_line",
                        {"DISPLAY=:2147483645"},
                        {"xcb", NoXServer},
                        {"-platform", "xcb", "-display", NoXServer}}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

// Whether an X window of this title is there.
bool HasXWindow(const char* title)
{
    return RunTool(QStringLiteral("xdotool"), {"search", "--name", QStringLiteral("^%1$").arg(title)}) == 0;
}

// The tests of the window program on the screen: under the compositor nested in the X server, which both
// answer, with xdotool and ImageMagick's import to look at the screen.
class OnTheScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("wayland") || !OnAPrivateXServer())
            GTEST_SKIP() << "needs the compositor nested in the X server of scripts/with-weston";
        for (const char* tool : {"xdotool", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        desktop = Screen(files);
        ASSERT_FALSE(desktop.isNull());
    }
    void TearDown() override
    {
        program.kill();
        program.waitForFinished(30000);
    }
    void Start(const QStringList& removed, const QStringList& set, const QStringList& arguments = {})
    {
        program.setProcessEnvironment(Environment(removed, set));
        program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted(30000));
    }
    // Whether the screen comes to differ from what it showed before.
    bool WaitForChange(const QImage& before)
    {
        return QTest::qWaitFor(
            [&] {
                const QImage now = Screen(files);
                return !now.isNull() && now != before;
            },
            20000);
    }

    // The screen once it has stopped changing: the same in two looks a fifth of a second apart.
    QImage Settled()
    {
        QImage last = Screen(files);
        const bool settled = QTest::qWaitFor(
            [&] {
                QTest::qWait(200);
                const QImage now = Screen(files);
                const bool same = now == last;
                last = now;
                return same;
            },
            20000);
        if (!settled)
            ADD_FAILURE() << "the screen never stopped changing";
        return last;
    }

    TestFiles files;
    QImage desktop;
    QProcess program;
};

struct ChoiceCase {
    const char* name;
    QStringList removed;
    QStringList set;
    QStringList arguments;
    bool onX; // else on Wayland
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlatformChoices : public OnTheScreen, public ::testing::WithParamInterface<ChoiceCase> {};

// On X the program's window is an X window of its own; on Wayland it is drawn by the compositor into its
// one X window, and the program has none.
TEST_P(PlatformChoices, OpenTheWindowOnThePreferredDisplay)
{
    const ChoiceCase& c = GetParam();
    QStringList removed = c.removed;
    if (!c.set.join(u' ').contains(QStringLiteral("QT_QPA_PLATFORM")))
        removed.append(QStringLiteral("QT_QPA_PLATFORM"));
    Start(removed, c.set, c.arguments);
    if (c.onX) {
        EXPECT_TRUE(QTest::qWaitFor([] { return HasXWindow("Form1"); }, 20000));
    } else {
        EXPECT_TRUE(WaitForChange(desktop)) << "the window never showed";
        EXPECT_FALSE(HasXWindow("Form1"));
    }
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlatformChoices,
    ::testing::Values(
        ChoiceCase{"both_answer", {}, {}, {}, true},
        ChoiceCase{"both_answer_in_a_wayland_session", {}, {"XDG_SESSION_TYPE=wayland"}, {}, true},
        ChoiceCase{"only_wayland", {"DISPLAY"}, {}, {}, false},
        ChoiceCase{"x_does_not_answer", {}, {QStringLiteral("DISPLAY=") + NoXServer}, {}, false},
        ChoiceCase{"wayland_named_in_the_environment", {}, {"QT_QPA_PLATFORM=wayland"}, {}, false},
        ChoiceCase{"wayland_named_on_the_command_line", {}, {}, {"-platform", "wayland"}, false},
        ChoiceCase{"xcb_named_without_wayland", {"WAYLAND_DISPLAY"}, {"QT_QPA_PLATFORM=xcb"}, {}, true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The rectangle of the strongly red pixels of a screen: the stop icon of the error report.
QRect RedPixels(const QImage& screen)
{
    QRect red;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            if (qRed(pixel) > 160 && qGreen(pixel) < 90 && qBlue(pixel) < 90)
                red |= QRect(x, y, 1, 1);
        }
    return red;
}

// Moves the pointer to a point of a screen of this size, and clicks there if asked.
bool PointAt(QPoint point, QSize screen, bool click)
{
    QStringList steps = PointerSteps(point, screen);
    if (click)
        steps << "click"
              << "1";
    return RunTool(QStringLiteral("xdotool"), steps) == 0;
}

using Stacking = OnTheScreen;

// A click on the main window while its error report is open leaves the report above it, where the user
// can see and answer it.
TEST_F(Stacking, TheErrorReportStaysAboveTheMainWindowClickedBesideIt)
{
    // The pointer out of the way, at the screen's far corner, where no window is ever placed.
    const QSize size = desktop.size();
    ASSERT_TRUE(PointAt(QPoint(size.width() - 1, size.height() - 1), size, false));
    desktop = Settled();
    Start({}, {});
    ASSERT_TRUE(WaitForChange(desktop)) << "the window never showed";
    const QImage shown = Settled();
    const QRect frame = Changed(desktop, shown);
    ASSERT_FALSE(frame.isEmpty());
    // The window's client area lies in its frame with equal borders left, right and below.
    const int border = (frame.width() - 862) / 2;
    const QPoint client(frame.left() + border, frame.bottom() + 1 - border - 613);
    ASSERT_GE(border, 0) << frame.width();
    ASSERT_GE(client.y(), frame.top()) << frame.height();

    // "Zpracovat" without a map: the error report.
    ASSERT_TRUE(PointAt(client + QPoint(552 + 8 + 84, 8 + 112 + 12), size, true));
    QImage withReport;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            withReport = Screen(files);
            return !RedPixels(withReport).isEmpty();
        },
        20000))
        << "no error report came";
    withReport = Settled();
    const QRect placed = RedPixels(withReport);
    ASSERT_FALSE(placed.isEmpty());

    // The report moved, as the compositor lets a user move any window (Super and a drag), over the map area
    // of the main window: the report is the window on top, as the last one shown.
    const QPoint target = client + QPoint(200, 300);
    ASSERT_TRUE(PointAt(placed.center(), size, false));
    ASSERT_TRUE(
        RunTool(QStringLiteral("xdotool"), {"keydown", "super", "mousedown", "1", "sleep", "0.2", "mousemove",
                                            QString::number(target.x()), QString::number(target.y()), "sleep",
                                            "0.2", "mouseup", "1", "keyup", "super"}) == 0);
    QImage moved;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            moved = Screen(files);
            return frame.contains(RedPixels(moved));
        },
        20000))
        << "the report could not be moved over its window";
    // And the pointer out of the picture.
    ASSERT_TRUE(PointAt(QPoint(size.width() - 1, size.height() - 1), size, false));
    moved = Settled();
    const QRect icon = RedPixels(moved);

    // A click on the map area of the main window, well away from the report around its icon.
    const QRect report(icon.left() - 60, icon.top() - 80, 520, icon.height() + 180);
    QPoint beside;
    for (QPoint candidate : {QPoint(30, 60), QPoint(500, 60), QPoint(30, 500), QPoint(500, 500)})
        if (beside.isNull() && !report.contains(client + candidate))
            beside = client + candidate;
    ASSERT_FALSE(beside.isNull());
    ASSERT_TRUE(PointAt(beside, size, true));
    // Time for the compositor to raise the window and for the program to answer the click.
    QTest::qWait(1000);
    const QImage after = Settled();
    EXPECT_EQ(after.copy(icon), moved.copy(icon)) << "the main window came over its report";
    EXPECT_EQ(program.state(), QProcess::Running);
}

using ProgramEnd = OnTheScreen;

// Closed by the close button of its title bar, which Qt draws on Wayland, the window program ends with
// status 0, however busy the machine.
TEST_F(ProgramEnd, ClosingTheWindowEndsTheProgram)
{
    const QSize size = desktop.size();
    ASSERT_TRUE(PointAt(QPoint(size.width() - 1, size.height() - 1), size, false));
    desktop = Settled();
    Start({}, {});
    ASSERT_TRUE(WaitForChange(desktop)) << "the window never showed";
    const QRect frame = Changed(desktop, Settled());
    ASSERT_FALSE(frame.isEmpty());
    // The close button is the last one at the right end of the title bar.
    ASSERT_TRUE(PointAt(QPoint(frame.right() - 16, frame.top() + 14), size, true));
    ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

struct FitCase {
    const char* name;
    QRect frame;
    QRect available;
    QRect fitted;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, PutsTheWholeFrameOnTheAvailableArea)
{
    EXPECT_EQ(FitOnScreen(GetParam().frame, GetParam().available), GetParam().fitted);
}

// The window's layout: its client area of 862 x 613 at 192, 107, here with a frame of 4 pixels and a title
// bar of 24.
const QRect Framed(188, 83, 870, 641);

INSTANTIATE_TEST_SUITE_P(
    Table, Fit,
    ::testing::Values(FitCase{"fits", Framed, {0, 0, 1920, 1200}, Framed},
                      FitCase{"fits_exactly", {0, 0, 870, 641}, {0, 0, 870, 641}, {0, 0, 870, 641}},
                      FitCase{"moved_left_and_up", Framed, {0, 0, 1024, 700}, {154, 59, 870, 641}},
                      FitCase{"below_a_panel", {188, 0, 870, 641}, {0, 32, 1280, 992}, {188, 32, 870, 641}},
                      FitCase{"made_smaller", Framed, {0, 0, 640, 512}, {0, 0, 640, 512}},
                      FitCase{"narrower_only", Framed, {0, 0, 800, 1200}, {0, 83, 800, 641}},
                      FitCase{
                          "onto_a_screen_on_the_right", Framed, {1920, 0, 1280, 1024}, {1920, 83, 870, 641}},
                      FitCase{"no_area", Framed, {}, Framed}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// On the screen of the platform that the test runs on: a window larger than the screen comes whole onto it;
// the layout's place and size hold where they fit.
TEST(WholeOnTheScreen, AWindowLargerThanItsScreenIsMadeToFit)
{
    IdentifyApplication();
    TForm1 form;
    KeepWholeOnScreen(&form);
    ASSERT_NE(form.screen(), nullptr);
    const QRect available = form.screen()->availableGeometry();
    form.resize(available.size() + QSize(300, 200));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(100);
    const QRect frame = form.frameGeometry();
    EXPECT_LE(frame.width(), available.width());
    EXPECT_LE(frame.height(), available.height());
    // Wayland leaves the place of a window to the compositor, and tells the program nothing of it.
    if (QGuiApplication::platformName() != QStringLiteral("wayland")) {
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
    }
}

TEST(WholeOnTheScreen, TheLayoutsPlaceAndSizeHoldWhereTheyFit)
{
    IdentifyApplication();
    TForm1 form;
    KeepWholeOnScreen(&form);
    ASSERT_NE(form.screen(), nullptr);
    if (!form.screen()->availableGeometry().contains(QRect(192, 107, 862, 613)))
        GTEST_SKIP() << "the screen of this platform is smaller than the layout";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(100);
    EXPECT_EQ(form.size(), QSize(862, 613));
    if (QGuiApplication::platformName() != QStringLiteral("wayland")) {
        EXPECT_EQ(form.pos(), QPoint(192, 107));
    }
}

struct ScreenCase {
    const char* name;
    const char* screen; // for Xvfb
    const char* scale;  // QT_SCALE_FACTOR
    QSize screenSize;
    QRect expected; // the window's X geometry where the layout's place and size hold; else empty
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScreenSizes : public ::testing::TestWithParam<ScreenCase> {};

// The window program on X servers of its own, of several screen sizes, at several scale factors: where its
// window lies on the X screen, in the screen's pixels.
TEST_P(ScreenSizes, PutTheWholeWindowOnTheScreen)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs with the xcb tests: it starts X servers of its own";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    const ScreenCase& c = GetParam();
    QProcessEnvironment environment = Environment({"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {});
    environment.insert(QStringLiteral("TRASA_XVFB_SCREEN"), QString::fromLatin1(c.screen));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
    QProcess run;
    run.setProcessEnvironment(environment);
    // The program, until its window shows; then the window's geometry.
    const QString probe = QStringLiteral(
        "\"$1\" & program=$!\n"
        "window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)\n"
        "xdotool getwindowgeometry --shell \"$window\"; status=$?\n"
        "kill $program; wait $program 2>/dev/null\n"
        "exit $status\n");
    run.start(QStringLiteral(TRASA_SOURCE_DIR "/scripts/with-xvfb"),
              {"bash", "-c", probe, "probe", QStringLiteral(TRASA_WINDOW_PROGRAM)});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QByteArray output = run.readAllStandardOutput();
    ASSERT_EQ(run.exitCode(), 0) << output.toStdString() << run.readAllStandardError().toStdString();
    QHash<QByteArray, int> values;
    for (const QByteArray& line : output.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    const QRect window(values.value("X", -1), values.value("Y", -1), values.value("WIDTH"),
                       values.value("HEIGHT"));
    EXPECT_TRUE(QRect(QPoint(0, 0), c.screenSize).contains(window))
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    if (!c.expected.isEmpty()) {
        EXPECT_EQ(window, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenSizes,
    ::testing::Values(
        ScreenCase{"scale_2_on_1280x1024", "1280x1024x24", "2", {1280, 1024}, {}},
        ScreenCase{"scale_1_on_1280x1024", "1280x1024x24", "1", {1280, 1024}, {192, 107, 862, 613}},
        ScreenCase{"scale_1_5_on_1920x1200", "1920x1200x24", "1.5", {1920, 1200}, {288, 161, 1293, 920}},
        ScreenCase{"scale_1_on_1024x768", "1024x768x24", "1", {1024, 768}, {}},
        ScreenCase{"scale_1_on_800x600", "800x600x24", "1", {800, 600}, {}}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// The window program started with a map and a solution file, on the X server of the test: a key press on
// "Zpracovat" writes the solution that the solver writes for the same map.
TEST(GivenFiles, ZpracovatWritesTheSolutionThatTheSolverWrites)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !OnAPrivateXServer())
        GTEST_SKIP() << "needs the private X server of scripts/with-xvfb";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    TestFiles files;
    QFile map(QStringLiteral(TRASA_SOURCE_DIR "/maps/walled-room.txt"));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    files.write("walled-room.txt", map.readAll());
    const QString expected = files.path("expected.txt");
    ASSERT_EQ(RunTool(QStringLiteral(TRASA_SOLVER_PROGRAM), {files.path("walled-room.txt"), expected}), 0);

    // Named relative to the program's working folder, as in a terminal.
    QProcess program;
    const QString home = QFileInfo(files.path("x")).absolutePath();
    program.setProcessEnvironment(
        Environment({"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {"HOME=" + home, "XDG_CONFIG_HOME=" + home}));
    program.setWorkingDirectory(home);
    program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), {"walled-room.txt", "solution.txt"});
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray window;
    EXPECT_EQ(RunTool(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Form1$"},
                      &window),
              0);
    window = window.split('\n').constFirst();
    // The focus starts on "Nacist mapu"; two steps on, "Zpracovat".
    EXPECT_EQ(RunTool(QStringLiteral("xdotool"),
                      {"windowfocus", "--sync", QString::fromLatin1(window), "key", "Tab", "Tab", "Return"}),
              0);
    const QString solution = files.path("solution.txt");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo(solution).size() >= QFileInfo(expected).size(); }, 20000));
    program.kill();
    program.waitForFinished(30000);
    EXPECT_EQ(TestFiles::read(solution), TestFiles::read(expected));
}

} // namespace
