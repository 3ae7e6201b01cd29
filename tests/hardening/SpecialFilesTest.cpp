#include "BoxCloser.h"
#include "ErrorReport.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TRASA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRASA_ADDRESS_SANITIZER 1
#endif
#endif

using namespace trasa;

// Special files, write errors, limits and unbounded input through the solver, run as a shell would run it
// (file names as bytes, limits set, stdin and stdout given), and the window on a pipe without a writer.
namespace {

const QByteArray oldSolution = "7,7\r\n0,0\r\n";
// Solved by the first expansion with the line 1,0.
const QByteArray goalBesideStart = "XXXXX\r\nX...X\r\nX.SCX\r\nX...X\r\nXXXXX\r\n";
constexpr uid_t nobody = 65534;

// An address-space limit well above what the solver needs for a map of 20 MB, far below what it used to
// take for one of short lines. The sanitizers reserve terabytes of address space, so there is no limit then.
#ifdef TRASA_ADDRESS_SANITIZER
constexpr bool canLimitMemory = false;
#else
constexpr bool canLimitMemory = true;
#endif
constexpr rlim_t memoryLimit = 600ull << 20;

struct Launch {
    std::vector<QByteArray> arguments;
    QByteArray standardOutput; // a file of the folder when empty
    int standardInput = -1;    // /dev/null when -1
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    bool asNobody = false;
};

struct Ended {
    int status = -1; // the exit status, or -1 when a signal ended the solver
    int signal = 0;
    QByteArray out;
    QByteArray err;
};

// The files' names are bytes here, which Qt's file classes would change.
QByteArray ReadAll(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return "<cannot open>";
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

bool WriteAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// The solver started with fork and exec, so that names are passed as bytes and limits are its own.
class Solver {
public:
    Solver(const Launch& launch, const QByteArray& folder)
        : m_out(launch.standardOutput.isEmpty() ? folder + "/.stdout" : launch.standardOutput),
          m_readOut(launch.standardOutput.isEmpty())
    {
        // stderr is a pipe, so that a file-size limit does not cut it short; it holds far less than the
        // pipe's buffer, which is read once the solver has ended.
        if (::pipe2(m_err, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe");
        std::vector<QByteArray> words{QByteArray(TRASA_SOLVE)};
        words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        // Only calls that are safe after fork in a program with threads.
        const int in = launch.standardInput >= 0 ? launch.standardInput : ::open("/dev/null", O_RDONLY);
        const int out = ::open(m_out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(m_err[1], 2) < 0)
            ::_exit(125);
        const rlimit fileSize{launch.fileSizeLimit, launch.fileSizeLimit};
        const rlimit addressSpace{launch.addressSpaceLimit, launch.addressSpaceLimit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || ::setrlimit(RLIMIT_AS, &addressSpace) != 0)
            ::_exit(125);
        if (launch.asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }

    // True while the solver runs.
    bool running() const
    {
        int status = 0;
        return ::waitpid(m_pid, &status, WNOHANG) == 0;
    }

    Ended wait()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        Ended ended;
        if (WIFEXITED(status))
            ended.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            ended.signal = WTERMSIG(status);
        if (m_readOut)
            ended.out = ReadAll(m_out);
        ::close(m_err[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(m_err[0], buffer, sizeof buffer)) > 0)
            ended.err.append(buffer, got);
        ::close(m_err[0]);
        return ended;
    }

private:
    QByteArray m_out;
    bool m_readOut;
    int m_err[2] = {-1, -1};
    pid_t m_pid = -1;
};

// The folder of one case, with whatever feeds the solver or reads from it meanwhile.
struct Scratch {
    Scratch()
        : folder(QFile::encodeName(QDir(files.path(QString())).absolutePath())), map(folder + "/map.txt"),
          solution(folder + "/solution.txt")
    {
        // Readable for a solver that runs as another user.
        ::chmod(folder.constData(), 0755);
    }
    ~Scratch()
    {
        // With the last read end closed, a writer still feeding the solver's stdin fails and ends.
        for (const int fd : fds)
            ::close(fd);
        if (writer.joinable())
            writer.join();
        ::chmod((folder + "/locked").constData(), 0755);
        if (!removeAfter.isEmpty())
            ::unlink(removeAfter.constData());
    }

    void write(const QByteArray& path, const QByteArray& bytes) const
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && WriteAll(fd, bytes);
        if (fd < 0 || ::close(fd) != 0 || !written)
            throw std::runtime_error("cannot write a test file");
    }
    // A pipe whose read end is the solver's stdin; feed writes to the other end on a thread of its own.
    int pipeIn(std::function<void(int)> feed)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe");
        fds.push_back(ends[0]);
        writer = std::thread([feed, fd = ends[1]] {
            feed(fd);
            ::close(fd);
        });
        return ends[0];
    }
    // The names in the folder as bytes, so that a temporary file left behind shows.
    QByteArrayList listing() const
    {
        QByteArrayList names;
        if (DIR* dir = ::opendir(folder.constData())) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != ".." && name != ".stdout")
                    names << name;
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TestFiles files;
    QByteArray folder;
    QByteArray map;
    QByteArray solution;
    std::vector<int> fds;
    std::thread writer;
    ino_t inode = 0;
    // A file made outside the folder.
    QByteArray removeAfter;
};

struct SolverCase {
    const char* name;
    // Makes the files of the case and says how the solver is started.
    std::function<Launch(Scratch&)> setUp;
    int status;
    // What the solver says on stderr; %D stands for the folder.
    QByteArray err;
    // What must hold afterwards.
    std::function<void(Scratch&, const Ended&)> after;
    bool needsRoot = false;
    bool limitsMemory = false;
};

void PrintTo(const SolverCase& c, std::ostream* os)
{
    *os << c.name;
}

// The goal-beside-start map and the two names, with an old solution in place.
Launch Plain(Scratch& s)
{
    s.write(s.map, goalBesideStart);
    s.write(s.solution, oldSolution);
    Launch launch;
    launch.arguments = {s.map, s.solution};
    return launch;
}

mode_t ModeOf(const QByteArray& path)
{
    struct stat info {};
    ::lstat(path.constData(), &info);
    return info.st_mode;
}

ino_t InodeOf(const QByteArray& path)
{
    struct stat info {};
    ::stat(path.constData(), &info);
    return info.st_ino;
}

// A copy of the system's memory device of that minor number (3 /dev/null, 7 /dev/full) as the solution.
std::function<Launch(Scratch&)> DeviceAsSolution(const char* name, unsigned minor)
{
    return [name, minor](Scratch& s) {
        Launch launch = Plain(s);
        launch.arguments[1] = s.folder + '/' + name;
        if (::mknod(launch.arguments[1].constData(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            throw std::runtime_error("cannot make a device");
        return launch;
    };
}

std::function<void(Scratch&, const Ended&)> StaysADevice(const char* name)
{
    return [name](Scratch& s, const Ended&) { EXPECT_TRUE(S_ISCHR(ModeOf(s.folder + '/' + name))); };
}

const std::vector<SolverCase>& Cases()
{
    static const std::vector<SolverCase> cases = {
        {"solution_is_a_pipe",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[1] = s.folder + "/pipe";
             if (::mkfifo(launch.arguments[1].constData(), 0644) != 0)
                 throw std::runtime_error("cannot make a pipe");
             // The reader is there before the solver; what the solver writes waits in the pipe.
             s.fds.push_back(::open(launch.arguments[1].constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             return launch;
         },
         0, "",
         [](Scratch& s, const Ended&) {
             char buffer[64];
             const ssize_t got = ::read(s.fds.back(), buffer, sizeof buffer);
             EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(got, 0))), "1,0\r\n");
             EXPECT_TRUE(S_ISFIFO(ModeOf(s.folder + "/pipe")));
         }},
        {"solution_is_a_device", DeviceAsSolution("null", 3), 0, "", StaysADevice("null"), true},
        {"solution_is_a_full_device", DeviceAsSolution("full", 7), 2, "Cannot create file %D/full\n",
         StaysADevice("full"), true},
        // The shell's redirection stays the file that receives the solution, and is not replaced.
        {"solution_to_dev_stdout",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[1] = "/dev/stdout";
             launch.standardOutput = s.folder + "/redirected.txt";
             s.write(launch.standardOutput, "");
             s.inode = InodeOf(launch.standardOutput);
             return launch;
         },
         0, "",
         [](Scratch& s, const Ended&) {
             EXPECT_EQ(ReadAll(s.folder + "/redirected.txt"), "1,0\r\n");
             EXPECT_EQ(InodeOf(s.folder + "/redirected.txt"), s.inode);
         }},
        // A regular file in a folder under /dev is replaced like any other.
        {"regular_file_under_dev",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[1] =
                 "/dev/shm/" + QFileInfo(QFile::decodeName(s.folder)).fileName().toUtf8() + ".txt";
             s.write(launch.arguments[1], oldSolution);
             s.removeAfter = launch.arguments[1];
             return launch;
         },
         0, "", [](Scratch& s, const Ended&) { EXPECT_EQ(ReadAll(s.removeAfter), "1,0\r\n"); }},
        {"replaced_file_keeps_mode_and_owner",
         [](Scratch& s) {
             Launch launch = Plain(s);
             // Root may write a file of mode 444, and may give it to another owner.
             ::chmod(s.solution.constData(), ::geteuid() == 0 ? 0444 : 0604);
             if (::geteuid() == 0 && ::chown(s.solution.constData(), nobody, nobody) != 0)
                 throw std::runtime_error("cannot change the owner");
             return launch;
         },
         0, "",
         [](Scratch& s, const Ended&) {
             EXPECT_EQ(ReadAll(s.solution), "1,0\r\n");
             struct stat info {};
             ASSERT_EQ(::stat(s.solution.constData(), &info), 0);
             EXPECT_EQ(info.st_mode & 07777, ::geteuid() == 0 ? 0444u : 0604u);
             if (::geteuid() == 0) {
                 EXPECT_EQ(info.st_uid, nobody);
                 EXPECT_EQ(info.st_gid, nobody);
             }
         }},
        {"file_size_limit",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.fileSizeLimit = 3;
             return launch;
         },
         2, "Cannot create file %D/solution.txt\n",
         [](Scratch& s, const Ended&) {
             EXPECT_EQ(ReadAll(s.solution), oldSolution);
             EXPECT_EQ(s.listing(), QByteArrayList({"map.txt", "solution.txt"}));
         }},
        {"trace_to_a_full_device",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments.insert(launch.arguments.begin(), "--trace");
             launch.standardOutput = "/dev/full";
             return launch;
         },
         2, "Cannot write the trace\n", nullptr},
        {"version_to_a_full_device",
         [](Scratch&) {
             Launch launch;
             launch.arguments = {"--version"};
             launch.standardOutput = "/dev/full";
             return launch;
         },
         2, "Cannot write the version\n", nullptr},
        {"solution_name_not_utf8",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[1] = s.folder + "/sol\xff.txt";
             return launch;
         },
         0, "",
         [](Scratch& s, const Ended&) {
             EXPECT_EQ(ReadAll(s.folder + "/sol\xff.txt"), "1,0\r\n");
             EXPECT_EQ(s.listing(), QByteArrayList({"map.txt", "solution.txt", "sol\xff.txt"}));
         }},
        {"map_name_not_utf8",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[0] = s.folder + "/map\xff.txt";
             s.write(launch.arguments[0], goalBesideStart);
             return launch;
         },
         0, "", [](Scratch& s, const Ended&) { EXPECT_EQ(ReadAll(s.solution), "1,0\r\n"); }},
        {"missing_map_name_not_utf8",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[0] = s.folder + "/none\xff.txt";
             return launch;
         },
         2, "Cannot open file %D/none\xff.txt\n", nullptr},
        {"line_breaks_of_20_MB",
         [](Scratch& s) {
             Launch launch = Plain(s);
             s.write(s.map, QByteArray(20 << 20, '\n'));
             launch.addressSpaceLimit = memoryLimit;
             return launch;
         },
         2, "Division by zero\n", nullptr, false, true},
        {"endless_map_on_stdin",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[0] = "/dev/stdin";
             launch.standardInput = s.pipeIn([](int fd) {
                 const QByteArray lines = QByteArray(".........\n").repeated(6554);
                 while (WriteAll(fd, lines)) {
                 }
             });
             launch.addressSpaceLimit = memoryLimit;
             return launch;
         },
         2, "Out of memory.\n", [](Scratch& s, const Ended&) { EXPECT_EQ(ReadAll(s.solution), oldSolution); },
         false, true},
        {"zeros_as_the_map",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[0] = "/dev/zero";
             if (canLimitMemory)
                 launch.addressSpaceLimit = memoryLimit;
             return launch;
         },
         2, "List index out of bounds (0)\n", nullptr},
        {"map_from_a_slow_pipe",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.arguments[0] = "/dev/stdin";
             launch.standardInput = s.pipeIn([](int fd) {
                 WriteAll(fd, goalBesideStart.first(10));
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                 WriteAll(fd, goalBesideStart.sliced(10));
             });
             return launch;
         },
         0, "", [](Scratch& s, const Ended&) { EXPECT_EQ(ReadAll(s.solution), "1,0\r\n"); }},
    };
    return cases;
}

class SolverFiles : public ::testing::TestWithParam<SolverCase> {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

TEST_P(SolverFiles, EndsAsTheFileAllows)
{
    const SolverCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root makes device nodes";
    if (c.limitsMemory && !canLimitMemory)
        GTEST_SKIP() << "the sanitizers take more address space than any limit would allow";
    Scratch scratch;
    const Launch launch = c.setUp(scratch);
    Solver solver(launch, scratch.folder);
    const Ended ended = solver.wait();
    ASSERT_EQ(ended.signal, 0) << "ended by signal " << ended.signal << ": " << ended.err.toStdString();
    EXPECT_EQ(ended.status, c.status) << ended.err.toStdString();
    QByteArray err = c.err;
    EXPECT_EQ(ended.err, err.replace("%D", scratch.folder));
    if (c.after)
        c.after(scratch, ended);
}

INSTANTIATE_TEST_SUITE_P(Files, SolverFiles, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SolverCase>& info) {
                             return std::string(info.param.name);
                         });

// Where the folder allows no new file the solution is written in place, and only while the solver holds the
// file's lock: a writer that holds it keeps the solver waiting, and the file whole.
TEST(InPlaceWrite, WaitsForTheLockOfAnotherWriter)
{
    Scratch s;
    s.write(s.map, goalBesideStart);
    const QByteArray locked = s.folder + "/locked";
    const QByteArray solution = locked + "/solution.txt";
    ASSERT_EQ(::mkdir(locked.constData(), 0755), 0);
    s.write(solution, oldSolution);
    ASSERT_EQ(::chmod(solution.constData(), 0666), 0);
    ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
    // Root may make new files in any folder: the solver runs as a user whom the folder's mode binds.
    Launch launch;
    launch.arguments = {s.map, solution};
    launch.asNobody = ::geteuid() == 0;

    const int holder = ::open(solution.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Solver solver(launch, s.folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(solver.running());
    EXPECT_EQ(ReadAll(solution), oldSolution);
    ::close(holder);

    const Ended ended = solver.wait();
    EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
    EXPECT_EQ(ReadAll(solution), "1,0\r\n");
}

// A named pipe that no program writes to, chosen as the map, has no lines at the moment: the window says so
// and goes on. Should the load wait for a writer instead, a writer comes after a while to end the wait, and
// the test fails on that.
TEST(WindowMapFile, PipeWithoutAWriterDoesNotHang)
{
    Scratch s;
    const QByteArray pipe = s.folder + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
    TForm1 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OpenDialog1->FileName = QFile::decodeName(pipe);

    std::atomic<bool> loaded{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !loaded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (loaded)
            return;
        released = true;
        const int fd = ::open(pipe.constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    BoxCloser boxes;
    window.Button3->click();
    loaded = true;
    QApplication::processEvents();
    watchdog.join();

    EXPECT_FALSE(released) << "the window waited for a writer";
    EXPECT_EQ(boxes.texts, QStringList{ReportText("List index out of bounds (0)")});
    EXPECT_TRUE(window.Button3->isEnabled());
}

} // namespace
