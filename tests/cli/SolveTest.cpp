#include "SolveRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QByteArray walledRoom = "XXXXXXX\r\nX.....X\r\nX.....X\r\nXS...CX\r\nX.....X\r\nX.....X\r\nXXXXXXX\r\n";
const QByteArray walledIn = "XXXXX\r\nXXXXX\r\nXXSXX\r\nXXXXX\r\nXXXXX\r\n";
const QByteArray deadEndLane = "XXXXX\r\nXS.XX\r\nXXXXX\r\nXXXXX\r\nXXXXX\r\n";

TEST(Solve, WritesTheSolutionAndPrintsNothing)
{
    TestFiles files;
    const QString map = files.write("map.txt", walledRoom);
    const QString solution = files.path("solution.txt");
    const SolveRun run = RunSolve({map, solution});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(TestFiles::read(solution), "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");
}

TEST(Solve, TraceGivesEveryExpandedStateInOrder)
{
    TestFiles files;
    const QString map = files.write("map.txt", walledRoom);
    const SolveRun run = RunSolve({"--trace", map, files.path("solution.txt")});
    EXPECT_EQ(run.exitCode, 0);
    const QByteArrayList lines = run.traceLines();
    ASSERT_EQ(lines.size(), 124);
    // The start, then its children in the order of the accelerations, those into the wall on its left left
    // out; all stand on the start cell.
    EXPECT_EQ(lines.mid(0, 6),
              QByteArrayList({"1,3,0,0", "1,3,0,-1", "1,3,0,1", "1,3,1,-1", "1,3,1,0", "1,3,1,1"}));
    EXPECT_EQ(lines.last(), "2,3,1,0");
}

TEST(Solve, NoRouteFound)
{
    TestFiles files;
    const QString map = files.write("map.txt", walledIn);
    const QString solution = files.write("solution.txt", "earlier\r\n");
    const SolveRun run = RunSolve({"--trace", map, solution});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "No route found\n");
    EXPECT_EQ(run.out, "2,2,0,0\n");
    EXPECT_EQ(TestFiles::read(solution), "earlier\r\n");
}

// The lines printed before a failure stay printed; the failure's text goes to stderr.
TEST(Solve, TraceUpToTheFailingExpansion)
{
    TestFiles files;
    const QString map = files.write("map.txt", deadEndLane);
    const QString solution = files.path("solution.txt");
    const SolveRun run = RunSolve({"--trace", map, solution});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Route is too long (2551 positions)\n");
    const QByteArrayList lines = run.traceLines();
    ASSERT_EQ(lines.size(), 2552);
    EXPECT_EQ(lines.first(), "1,1,0,0");
    EXPECT_EQ(lines.last(), "1,1,1,0");
    EXPECT_FALSE(QFile::exists(solution));
}

struct FailureCase {
    const char* name;
    QByteArray map;
    bool writeMap;        // false: the map file does not exist
    const char* solution; // relative to the test folder; "" for an empty name
    const char* error;    // with %map and %solution for the names
    int traceLines;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SolveFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SolveFailures, Exit2WithTheText)
{
    const FailureCase& c = GetParam();
    TestFiles files;
    const QString map = c.writeMap ? files.write("map.txt", c.map) : files.path("map.txt");
    const QString solution = *c.solution ? files.path(c.solution) : QString();
    const SolveRun run = RunSolve({"--trace", map, solution});
    EXPECT_EQ(run.exitCode, 2);
    QString expected = QString::fromUtf8(c.error);
    expected.replace("%map", map).replace("%solution", solution);
    EXPECT_EQ(QString::fromLocal8Bit(run.err), expected + "\n");
    EXPECT_EQ(run.traceLines().size(), c.traceLines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SolveFailures,
    ::testing::Values(
        FailureCase{"missing_map", "", false, "solution.txt", "Cannot open file %map", 0},
        FailureCase{"empty_map", "", true, "solution.txt", "List index out of bounds (0)", 0},
        FailureCase{"empty_first_line_then_wall", "\r\nX\r\n", true, "solution.txt", "Division by zero", 0},
        // The load paints nothing, so the search's painting of its first state fails.
        FailureCase{"empty_first_line_unpainted", "\r\nab\r\n", true, "solution.txt", "Division by zero", 1},
        FailureCase{"queue_full", "XXXXX\r\nX...X\r\nX.S.X\r\nX...X\r\nXXXXX\r\n", true, "solution.txt",
                    "Search queue is full (10000 states)", 1429},
        FailureCase{"empty_solution_name", walledRoom, true, "", "Cannot create file ", 124},
        FailureCase{"solution_folder_missing", walledRoom, true, "missing/solution.txt",
                    "Cannot create file %solution", 124}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(SolveUsage, HelpOnStdout)
{
    const SolveRun run = RunSolve({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("MAP")) << run.out.constData();
    EXPECT_TRUE(run.out.contains("SOLUTION"));
    EXPECT_TRUE(run.out.contains("--trace"));
    EXPECT_TRUE(run.out.startsWith("Usage: trasa-solve [options] MAP SOLUTION\n")) << run.out.constData();
    EXPECT_EQ(run.err, "");
}

TEST(SolveUsage, VersionOnStdout)
{
    const SolveRun run = RunSolve({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "trasa-solve " TRASA_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

class SolveWrongUsage : public ::testing::TestWithParam<QStringList> {};

TEST_P(SolveWrongUsage, Exit2WithUsageOnStderr)
{
    const SolveRun run = RunSolve(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.contains("Usage: trasa-solve [options] MAP SOLUTION\n")) << run.err.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SolveWrongUsage,
    ::testing::Values(
        QStringList(), QStringList({"map.txt"}), QStringList({"a", "b", "c"}),
        QStringList({"--bogus", "a", "b"}), QStringList({"--trace"}),
        // Picture sizes outside 1 to 8192, or not plain decimal numbers.
        QStringList({"--picture-size", "0", "a", "b"}), QStringList({"--picture-size", "8193", "a", "b"}),
        QStringList({"--picture-size", "99999", "a", "b"}), QStringList({"--picture-size", "-5", "a", "b"}),
        QStringList({"--picture-size", "+5", "a", "b"}), QStringList({"--picture-size", " 5", "a", "b"}),
        QStringList({"--picture-size", "5x", "a", "b"}), QStringList({"--picture-size", "", "a", "b"}),
        QStringList({"--picture", "p.png", "--picture-size"}),
        // Two things at once for standard output.
        QStringList({"--trace", "a", "-"}), QStringList({"--trace", "--picture", "-", "a", "b"}),
        QStringList({"--picture", "-", "a", "-"})));

// "-" stands for a standard stream; a file of that name is "./-".
TEST(SolveStreams, MapFromStandardInput)
{
    TestFiles files;
    const QString solution = files.path("solution.txt");
    SolveSetting setting;
    setting.input = walledRoom;
    const SolveRun run = RunSolve({"-", solution}, setting);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(TestFiles::read(solution), "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");
}

TEST(SolveStreams, SolutionToStandardOutputWithThePictureToAFile)
{
    TestFiles files;
    const QString map = files.write("map.txt", walledRoom);
    const SolveRun run = RunSolve({"--picture", files.path("picture.png"), map, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");
    EXPECT_TRUE(TestFiles::read(files.path("picture.png")).startsWith("\x89PNG\r\n\x1a\n"));
}

// The same picture however it is written: to a file, to standard output, beside a trace.
TEST(SolveStreams, PictureToStandardOutputIsTheFilesBytes)
{
    TestFiles files;
    const QString map = files.write("map.txt", walledRoom);
    const QString picture = files.path("picture.png");
    const SolveRun toFile = RunSolve({"--picture", picture, map, files.path("a.txt")});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.constData();
    const QByteArray bytes = TestFiles::read(picture);
    ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));

    const SolveRun toStdout = RunSolve({"--picture", "-", map, files.path("b.txt")});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.constData();
    EXPECT_EQ(toStdout.out, bytes);

    const QString traced = files.path("traced.png");
    const SolveRun withTrace = RunSolve({"--trace", "--picture", traced, map, files.path("c.txt")});
    EXPECT_EQ(withTrace.exitCode, 0) << withTrace.err.constData();
    EXPECT_EQ(withTrace.traceLines().size(), 124);
    EXPECT_EQ(TestFiles::read(traced), bytes);
}

TEST(SolveStreams, AFileNamedDashIsReachedAsDotSlashDash)
{
    TestFiles files;
    files.write("-", walledRoom);
    SolveSetting inFolder;
    inFolder.workingDirectory = files.path(".");
    const SolveRun fromFile = RunSolve({"./-", "solution.txt"}, inFolder);
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.constData();
    EXPECT_EQ(TestFiles::read(files.path("solution.txt")), "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");

    files.write("map.txt", walledRoom);
    const SolveRun toFile = RunSolve({"--picture", "./-", "map.txt", "solution.txt"}, inFolder);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err.constData();
    EXPECT_EQ(toFile.out, "");
    EXPECT_TRUE(TestFiles::read(files.path("-")).startsWith("\x89PNG\r\n\x1a\n"));
}

// A picture that cannot be written whole: status 2 after the search's own outcome, the solution as the
// search left it, and an earlier file of the picture's name whole, with nothing half-written beside it.
struct PictureFailureCase {
    const char* name;
    QByteArray map;
    const char* picture; // relative to the test folder
    rlim_t fileSizeLimit;
    const char* err; // with %picture for the picture's name
    bool solved;
};

void PrintTo(const PictureFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SolvePictureFailures : public ::testing::TestWithParam<PictureFailureCase> {};

TEST_P(SolvePictureFailures, Exit2AndTheOldFileWhole)
{
    const PictureFailureCase& c = GetParam();
    TestFiles files;
    const QString map = files.write("map.txt", c.map);
    files.write("old.png", "earlier picture");
    QDir().mkdir(files.path("folder.png"));
    const QString picture = files.path(c.picture);
    SolveSetting setting;
    setting.fileSizeLimit = c.fileSizeLimit;
    const SolveRun run = RunSolve({"--picture", picture, map, files.path("solution.txt")}, setting);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(QString::fromLocal8Bit(run.err), QString::fromUtf8(c.err).replace("%picture", picture));
    EXPECT_EQ(QFile::exists(files.path("solution.txt")), c.solved);
    EXPECT_EQ(TestFiles::read(files.path("old.png")), "earlier picture");
    const QStringList left =
        QDir(files.path(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList expected = {"folder.png", "map.txt", "old.png"};
    if (c.solved)
        expected << "solution.txt";
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SolvePictureFailures,
    ::testing::Values(PictureFailureCase{"folder_missing", walledRoom, "missing/picture.png", RLIM_INFINITY,
                                         "Cannot create file %picture\n", true},
                      PictureFailureCase{"a_folder", walledRoom, "folder.png", RLIM_INFINITY,
                                         "Cannot create file %picture\n", true},
                      PictureFailureCase{"after_no_route", walledIn, "missing/picture.png", RLIM_INFINITY,
                                         "No route found\nCannot create file %picture\n", false},
                      // The solution is smaller than the limit, the picture is not.
                      PictureFailureCase{"file_size_limit", walledRoom, "old.png", 1024,
                                         "Cannot create file %picture\n", true}),
    [](const ::testing::TestParamInfo<PictureFailureCase>& info) { return std::string(info.param.name); });

} // namespace
