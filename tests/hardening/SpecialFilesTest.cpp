#include "BoxCloser.h"
#include "ErrorReport.h"
#include "Failure.h"
#include "NativeFile.h"
#include "SolverEnvironment.h"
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
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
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

// An address-space limit well above what the solver needs for a map of 20 MB, of long lines or of short ones.
// The sanitizers reserve terabytes of address space, so there is no limit then.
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
    QByteArray program = TRASA_SOLVE;
    // Variables of the environment besides or in place of the test's own, as NAME=VALUE.
    std::vector<QByteArray> environment;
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
        std::vector<QByteArray> words{launch.program};
        words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        QProcessEnvironment environment = SolverEnvironment();
        for (const QByteArray& variable : launch.environment) {
            const qsizetype equals = variable.indexOf('=');
            environment.insert(QFile::decodeName(variable.left(equals)),
                               QFile::decodeName(variable.sliced(equals + 1)));
        }
        std::vector<QByteArray> variables;
        for (const QString& variable : environment.toStringList())
            variables.push_back(QFile::encodeName(variable));
        std::vector<char*> envp;
        for (QByteArray& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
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
        ::execve(argv[0], argv.data(), envp.data());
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
        {"solution_is_a_full_device", DeviceAsSolution("full", 7), 2,
         "Cannot create file %D/full: No space left on device\n", StaysADevice("full"), true},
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
        // Standard output redirected to the file that another output names: refused before anything is
        // written, the file as the shell made it.
        {"picture_is_the_redirected_solution",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.standardOutput = s.folder + "/out";
             launch.arguments = {"--picture", launch.standardOutput, s.map};
             return launch;
         },
         2,
         "trasa-solve: the solution '-' and the picture '%D/out' are the same file\n"
         "Try 'trasa-solve --help' for more information.\n",
         [](Scratch& s, const Ended&) { EXPECT_EQ(ReadAll(s.folder + "/out"), ""); }},
        {"json_is_the_redirected_trace",
         [](Scratch& s) {
             Launch launch = Plain(s);
             launch.standardOutput = s.folder + "/out";
             launch.arguments = {"--trace", "--json", launch.standardOutput, s.map, s.solution};
             return launch;
         },
         2,
         "trasa-solve: the trace '-' and the JSON '%D/out' are the same file\n"
         "Try 'trasa-solve --help' for more information.\n",
         [](Scratch& s, const Ended&) {
             EXPECT_EQ(ReadAll(s.folder + "/out"), "");
             EXPECT_EQ(ReadAll(s.solution), oldSolution);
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
         2, "Cannot create file %D/solution.txt: File too large\n",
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
         2, "Cannot open file %D/none\xff.txt: No such file or directory\n", nullptr},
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

// The value of the sanitizer option "suppressions" in the options, quoted or not, or an empty array; from and
// to get where the option begins and ends.
QByteArray SuppressionsOf(const QByteArray& options, qsizetype& from, qsizetype& to)
{
    const QByteArray key = "suppressions=";
    from = options.indexOf(key);
    if (from < 0)
        return {};
    const qsizetype begin = from + key.size();
    if (options.mid(begin, 1) == "\"") {
        const qsizetype close = options.indexOf('"', begin + 1);
        if (close < 0)
            return {};
        to = close + 1;
        return options.mid(begin + 1, close - begin - 1);
    }
    to = options.indexOf(':', begin);
    if (to < 0)
        to = options.size();
    return options.mid(begin, to - begin);
}

bool CopyFile(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    const QByteArray bytes = ReadAll(from);
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    const bool written = fd >= 0 && WriteAll(fd, bytes);
    return fd >= 0 && ::close(fd) == 0 && written && ::chmod(to.constData(), mode) == 0;
}

// A folder where the solution file's folder allows no new file, so that the solution is written in place.
// Root may make new files in any folder: as root the solver runs as nobody, from a copy of its own in a
// folder that nobody can reach (the build and the temporary folder may lie in a private folder), with
// copies of the sanitizers' suppression files that its options name.
class InPlaceFolder {
public:
    InPlaceFolder()
    {
        if (::geteuid() != 0) {
            folder = MakeTemporaryFolder("trasa-in-place");
            return;
        }
        asNobody = true;
        QByteArrayList tried;
        for (const QByteArray& base : {QFile::encodeName(QDir::tempPath()), QByteArray("/tmp"),
                                       QByteArray("/var/tmp"), QByteArray("/dev/shm")}) {
            if (tried.contains(base))
                continue;
            tried << base;
            QByteArray pattern = base + "/trasa-in-place-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                continue;
            folder = pattern;
            if (Prepare())
                return;
            RestoreOptions();
            RemoveTree(folder);
            folder.clear();
        }
        skipReason =
            "the user nobody can reach no folder to run the solver from (tried " + tried.join(", ") + ")";
    }
    ~InPlaceFolder()
    {
        RestoreOptions();
        if (!folder.isEmpty())
            RemoveTree(folder);
    }
    InPlaceFolder(const InPlaceFolder&) = delete;
    InPlaceFolder& operator=(const InPlaceFolder&) = delete;

    // A file of that content in the folder locked/, which allows no new file, and the map beside it.
    QByteArray LockedFile(const QByteArray& content) const
    {
        const QByteArray locked = folder + "/locked";
        const QByteArray file = locked + "/solution.txt";
        if (::mkdir(locked.constData(), 0755) != 0 || !CopyFile("/dev/null", file, 0666))
            throw std::runtime_error("cannot make the locked folder");
        const int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && WriteAll(fd, content);
        if (fd < 0 || ::close(fd) != 0 || !written || ::chmod(locked.constData(), 0555) != 0)
            throw std::runtime_error("cannot write the locked file");
        return file;
    }
    QByteArray WriteMap(const QByteArray& map) const
    {
        const QByteArray path = folder + "/map.txt";
        if (!CopyFile("/dev/null", path, 0644))
            throw std::runtime_error("cannot make the map");
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && WriteAll(fd, map);
        if (fd < 0 || ::close(fd) != 0 || !written)
            throw std::runtime_error("cannot write the map");
        return path;
    }
    Launch Solve(const QByteArray& map, const QByteArray& solution) const
    {
        Launch launch;
        launch.arguments = {map, solution};
        launch.asNobody = asNobody;
        launch.program = solver;
        return launch;
    }

    QByteArray skipReason;
    QByteArray folder;
    QByteArray solver = TRASA_SOLVE;
    bool asNobody = false;

private:
    // Copies the solver and the suppression files into the folder and checks that nobody can run it there.
    bool Prepare()
    {
        if (::chmod(folder.constData(), 0755) != 0)
            return false;
        solver = folder + "/trasa-solve";
        if (!CopyFile(TRASA_SOLVE, solver, 0755))
            return false;
        for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
            const QByteArray options = qgetenv(variable);
            qsizetype from = 0, to = 0;
            const QByteArray suppressions = SuppressionsOf(options, from, to);
            if (suppressions.isEmpty())
                continue;
            const QByteArray copy = folder + '/' + QByteArray(variable).toLower() + ".supp";
            if (!CopyFile(suppressions, copy, 0644))
                return false;
            m_saved.emplace_back(variable, options);
            qputenv(variable, options.left(from) + "suppressions=\"" + copy + '"' + options.mid(to));
        }
        Launch launch;
        launch.arguments = {"--version"};
        launch.asNobody = true;
        launch.program = solver;
        return Solver(launch, folder).wait().status == 0;
    }
    void RestoreOptions()
    {
        for (const auto& [variable, options] : m_saved)
            qputenv(variable.constData(), options);
        m_saved.clear();
    }

    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// Where the folder allows no new file the solution is written in place, and only while the solver holds the
// file's lock: a writer that holds it keeps the solver waiting, and the file whole.
TEST(InPlaceWrite, WaitsForTheLockOfAnotherWriter)
{
    InPlaceFolder place;
    if (!place.skipReason.isEmpty())
        GTEST_SKIP() << place.skipReason.toStdString();
    const QByteArray solution = place.LockedFile(oldSolution);
    const Launch launch = place.Solve(place.WriteMap(goalBesideStart), solution);

    const int holder = ::open(solution.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Solver solver(launch, place.folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(solver.running());
    EXPECT_EQ(ReadAll(solution), oldSolution);
    ::close(holder);

    const Ended ended = solver.wait();
    EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
    EXPECT_EQ(ReadAll(solution), "1,0\r\n");
}

// Standard output that the solver may not open again, a file of root's while it runs as nobody: the route is
// written through the descriptor that it was given.
TEST(StandardOutput, OfAnotherUserIsWrittenThroughTheGivenDescriptor)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root starts the solver as another user";
    InPlaceFolder place;
    if (!place.skipReason.isEmpty())
        GTEST_SKIP() << place.skipReason.toStdString();
    for (const QByteArray& name : {QByteArray("-"), QByteArray("/dev/stdout")}) {
        Launch launch = place.Solve(place.WriteMap(goalBesideStart), name);
        const Ended ended = Solver(launch, place.folder).wait();
        EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
        EXPECT_EQ(ended.out, "1,0\r\n") << name.toStdString();
        ::unlink((place.folder + "/map.txt").constData());
    }
}

struct SizeLimitCase {
    const char* name;
    QByteArray old;
};

void PrintTo(const SizeLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Under a file-size limit that the new solution (1,0 and its line break, 5 bytes) exceeds, the write in
// place fails before it has overwritten a byte: whether the old file is longer or shorter than the new text.
class InPlaceSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(InPlaceSizeLimit, KeepsTheOldFile)
{
    InPlaceFolder place;
    if (!place.skipReason.isEmpty())
        GTEST_SKIP() << place.skipReason.toStdString();
    const QByteArray solution = place.LockedFile(GetParam().old);
    Launch launch = place.Solve(place.WriteMap(goalBesideStart), solution);
    launch.fileSizeLimit = 3;

    const Ended ended = Solver(launch, place.folder).wait();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "Cannot create file " + solution + ": File too large\n");
    EXPECT_EQ(ReadAll(solution), GetParam().old);
}

INSTANTIATE_TEST_SUITE_P(OldFiles, InPlaceSizeLimit,
                         ::testing::Values(SizeLimitCase{"longer_than_the_new", oldSolution},
                                           SizeLimitCase{"shorter_than_the_new", "0\n"}),
                         [](const ::testing::TestParamInfo<SizeLimitCase>& info) {
                             return std::string(info.param.name);
                         });

// On a full disk the write in place fails before it has overwritten a byte, also where the old file's own
// room would take the first part of the new text: a small tmpfs, filled up, with the solution file in a
// folder that allows no new file, written by nobody. The text is three pages long, the old file one page.
TEST(InPlaceWrite, AFullDiskKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a file system to fill";
    InPlaceFolder place;
    if (!place.skipReason.isEmpty())
        GTEST_SKIP() << place.skipReason.toStdString();
    const QByteArray disk = place.folder + "/disk";
    ASSERT_EQ(::mkdir(disk.constData(), 0755), 0);
    const QByteArray solution = disk + "/locked/solution.txt";
    const QByteArray text = QByteArray("12,-3\r\n").repeated(3 * 4096 / 7 + 1);

    // The file system lives in a mount namespace of a child of its own, and goes with it. The child
    // reports how the write ended (0 written, 1 failed, other codes: the set-up failed) and then the file.
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto fail = [&](char code) {
            const QByteArray why = QByteArray(1, code) + ::strerror(errno);
            WriteAll(report[1], why);
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail('n');
        if (::mount("trasa", disk.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            fail('m');
        const QByteArray locked = disk + "/locked";
        const QByteArray filler = disk + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (::mkdir(locked.constData(), 0755) != 0 || !CopyFile("/dev/null", solution, 0666) || fd < 0)
            fail('s');
        const int old = ::open(solution.constData(), O_WRONLY | O_CLOEXEC);
        if (old < 0 || !WriteAll(old, oldSolution) || ::close(old) != 0)
            fail('s');
        const QByteArray page(4096, 'f');
        while (WriteAll(fd, page)) {
        }
        ::close(fd);
        if (::chmod(locked.constData(), 0555) != 0)
            fail('s');
        const pid_t writer = ::fork();
        if (writer == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
            try {
                WriteText(NameFromNative(solution), text);
            } catch (const Failure&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
        }
        const char ended = WIFEXITED(status) ? char('0' + WEXITSTATUS(status)) : 's';
        WriteAll(report[1], QByteArray(1, ended) + ReadAll(solution));
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray got;
    char buffer[4096];
    ssize_t length;
    while ((length = ::read(report[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, length);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_FALSE(got.isEmpty());
    if (got[0] == 'n' || got[0] == 'm')
        GTEST_SKIP() << "cannot mount a small file system to fill (" << got.mid(1).toStdString() << ")";
    ASSERT_TRUE(got[0] == '0' || got[0] == '1') << "the set-up failed: " << got.toStdString();
    EXPECT_EQ(got[0], '1') << "the write on the full disk did not fail";
    EXPECT_EQ(got.mid(1), oldSolution);
}

// A test's folder goes with it whatever its names hold: bytes that are not UTF-8, and folders that their
// own user may not write to.
struct EndingSignalCase {
    const char* name;
    int signal;
    // The output that the signal comes in the middle of: "solution", "picture" or "json"; the solution goes
    // to standard output in the other two.
    const char* output;
};

void PrintTo(const EndingSignalCase& c, std::ostream* os)
{
    *os << c.name;
}

// A signal that ends the solver while an output's temporary file is written: the temporary file is removed,
// the old file stays whole, and the solver still ends by the signal.
class EndingSignal : public ::testing::TestWithParam<EndingSignalCase> {};

TEST_P(EndingSignal, LeavesTheOldFileAndNothingBesideIt)
{
    const EndingSignalCase& c = GetParam();
    const QByteArray preload(TRASA_RAISE_AT_FSYNC);
    const QByteArray preloadFolder = preload.left(preload.lastIndexOf('/'));
    // The loader splits its library path at colons and semicolons.
    if (preloadFolder.contains(':') || preloadFolder.contains(';'))
        GTEST_SKIP() << "the build folder's path holds a colon or a semicolon";
    Scratch s;
    s.write(s.map, goalBesideStart);
    const QByteArray old = QByteArray("earlier ") + c.output;
    const QByteArray output = s.folder + "/out." + c.output;
    s.write(output, old);
    Launch launch;
    launch.arguments = {s.map, "-"};
    if (QByteArray(c.output) == "solution")
        launch.arguments[1] = output;
    else
        launch.arguments.insert(launch.arguments.begin(), {QByteArray("--") + c.output, output});
    launch.environment = {"LD_LIBRARY_PATH=" + preloadFolder,
                          "LD_PRELOAD=" + preload.sliced(preload.lastIndexOf('/') + 1),
                          "TRASA_RAISE_AT_FSYNC=" + QByteArray::number(c.signal),
                          "ASAN_OPTIONS=" + qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0"};
    const QByteArrayList before = s.listing();

    const Ended ended = Solver(launch, s.folder).wait();
    EXPECT_EQ(ended.signal, c.signal) << "status " << ended.status << ": " << ended.err.toStdString();
    EXPECT_EQ(ReadAll(output), old);
    EXPECT_EQ(s.listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(EndingSignalCase{"term_in_the_picture", SIGTERM, "picture"},
                                           EndingSignalCase{"int_in_the_solution", SIGINT, "solution"},
                                           EndingSignalCase{"hup_in_the_json", SIGHUP, "json"},
                                           EndingSignalCase{"term_in_the_solution", SIGTERM, "solution"}),
                         [](const ::testing::TestParamInfo<EndingSignalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TestFolders, AreRemovedWhateverTheirNamesAndModes)
{
    QByteArray folder;
    {
        Scratch s;
        folder = s.folder;
        s.write(s.folder + "/sol\xff.txt", oldSolution);
        const QByteArray locked = s.folder + "/locked\xfe";
        ASSERT_EQ(::mkdir(locked.constData(), 0755), 0);
        s.write(locked + "/map\xff.txt", goalBesideStart);
        ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
    }
    struct stat info {};
    EXPECT_NE(::lstat(folder.constData(), &info), 0) << folder.toStdString() << " is left behind";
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
