#include "PlatformChoice.h"
#include "TestFiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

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
    EXPECT_FALSE(XDisplayAnswers(""));
    EXPECT_FALSE(XDisplayAnswers(NoXServer));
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
    EXPECT_TRUE(XDisplayAnswers(display));
    const QByteArray cookies = qgetenv("XAUTHORITY");
    TestFiles files;
    qputenv("XAUTHORITY", QFile::encodeName(files.write("no-cookies", "")));
    EXPECT_FALSE(XDisplayAnswers(display));
    qputenv("XAUTHORITY", cookies);
    EXPECT_TRUE(XDisplayAnswers(display));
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

struct UnreachableCase {
    const char* name;
    QStringList set;
    QStringList named; // what the line names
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
    program.start(QStringLiteral(TRASA_WINDOW_PROGRAM), {});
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
            {"DISPLAY", NoXServer, "WAYLAND_DISPLAY", "wayland-none"}}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

// Runs a tool to its end and gives its exit code, or -1.
int RunTool(const QString& tool, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

// What the X server's screen shows; under the compositor, the compositor's whole output.
QImage Screen(const TestFiles& files)
{
    const QString shot = files.path("screen.png");
    if (RunTool(QStringLiteral("import"), {"-window", "root", shot}) != 0)
        return {};
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
}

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
    // Waits until the screen differs from the empty desktop, and gives it.
    QImage WaitForChange(const QImage& before)
    {
        QImage now;
        QTest::qWaitFor(
            [&] {
                now = Screen(files);
                return !now.isNull() && now != before;
            },
            20000);
        return now;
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
        WaitForChange(desktop);
        EXPECT_NE(Screen(files), desktop) << "the window never showed";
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

} // namespace
