#include "TestFiles.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends "TEST<TAB>REASON" for every skipped test to the file that TRASA_SKIP_LOG names, so that the run
// of the whole suite can say what was skipped and why.
class SkipLog : public ::testing::EmptyTestEventListener {
public:
    explicit SkipLog(QByteArray path) : m_path(std::move(path)) {}

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const ::testing::TestResult& result = *test.result();
        if (!result.Skipped())
            return;
        QByteArray reason;
        for (int i = 0; i < result.total_part_count(); ++i) {
            if (result.GetTestPartResult(i).skipped()) {
                reason = result.GetTestPartResult(i).message();
                break;
            }
        }
        reason = reason.simplified();
        if (reason.isEmpty())
            reason = "no reason given";
        const QByteArray line = QByteArray(test.test_suite_name()) + '.' + test.name() + '\t' + reason + '\n';
        const int fd = ::open(m_path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write of a short line with O_APPEND: lines of tests that run at once never mix.
            (void)!::write(fd, line.constData(), size_t(line.size()));
            ::close(fd);
        }
    }

private:
    QByteArray m_path;
};

// The test's own settings and runtime folder, removed when the test ends: Qt's file dialogs remember the
// folders that they showed in the user's configuration, and Qt makes a runtime folder in /tmp when the
// session has none.
class OwnEnvironment {
public:
    explicit OwnEnvironment(const char* program)
    {
        const char* slash = std::strrchr(program, '/');
        m_folder = MakeTemporaryFolder(QByteArray(slash ? slash + 1 : program) + "-environment");
        const QByteArray config = m_folder + "/config";
        ::mkdir(config.constData(), 0700);
        qputenv("XDG_CONFIG_HOME", config);
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QByteArray runtime = m_folder + "/runtime";
            ::mkdir(runtime.constData(), 0700);
            qputenv("XDG_RUNTIME_DIR", runtime);
        }
    }
    ~OwnEnvironment() { Remove(); }
    void Remove()
    {
        if (!m_folder.isEmpty())
            RemoveTree(m_folder);
        m_folder.clear();
    }

private:
    QByteArray m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register each with CTest) needs no window system.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    OwnEnvironment environment(argv[0]);
    if (const QByteArray log = qgetenv("TRASA_SKIP_LOG"); !log.isEmpty())
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(log));
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt's Wayland platform (Qt 6.4) now and then never returns from its teardown: the display waits
        // for its event thread, which waits in libwayland for a read that never comes. The cases have run
        // and their results are out, so the test ends here, without that teardown.
        std::fflush(stdout);
        std::fflush(stderr);
        environment.Remove();
        std::_Exit(status);
    }
    return status;
}
