/*
 * Runs the built trasa-solve through RunSolve and checks its exit status, the exact bytes of its
 * two output streams and the files it leaves behind. Status 0 stands for a route found, 1 for a
 * search that ends without one and 2 for a failure or wrong usage. Many tests search walledRoom,
 * which gives 124 trace lines and a route of four lines, so these values recur as the sign that a
 * search ran to its end. The tables cover failures, usage errors, outputs that coincide with
 * another file, and outputs reached through links.
 */
#include "SolveRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Rows end in CRLF, and a position is column, then row, both from 0: the S of walledRoom stands at
// 1,3 and its C at 5,3. walledIn has walls on all eight sides of its start at 2,2. deadEndLane
// leaves one free cell, 2,1, beside its start at 1,1 and has no goal.
const QByteArray walledRoom = "XXXXXXX\r\nX.....X\r\nX.....X\r\nXS...CX\r\nX.....X\r\nX.....X\r\nXXXXXXX\r\n";
const QByteArray walledIn = "XXXXX\r\nXXXXX\r\nXXSXX\r\nXXXXX\r\nXXXXX\r\n";
const QByteArray deadEndLane = "XXXXX\r\nXS.XX\r\nXXXXX\r\nXXXXX\r\nXXXXX\r\n";

TEST(Solve, WritesTheSolutionAndPrintsNothing)
{
    // The solution goes to a named file and no trace is asked for, so both streams must stay
    // empty. The expected text also fixes the CRLF after the last row.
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
    // The count is asserted first because last() needs a list that isn't empty. Of the nine pairs
    // of -1, 0 and 1 that can follow the start, the three beginning with -1 lead into the wall and
    // 0,0 isn't listed again, which leaves the five children below.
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
    // The solution file exists beforehand, so the test can tell that a search without a route
    // leaves it alone instead of emptying it. The trace holds the start and nothing else, since
    // each neighbour is a wall.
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
    // The trace has one line more than the 2551 positions named in the message. Its last line is
    // back on the start cell with speed 1,0, so the search was still at work in the lane when it
    // failed. No solution file may have been made by then.
    ASSERT_EQ(lines.size(), 2552);
    EXPECT_EQ(lines.first(), "1,1,0,0");
    EXPECT_EQ(lines.last(), "1,1,1,0");
    EXPECT_FALSE(QFile::exists(solution));
}

// One way for a run to fail. The number of trace lines tells how far it came: 0 means that it
// failed before the first state was expanded, 124 that the whole search of walledRoom was done and
// writing the solution failed.
struct FailureCase {
    const char* name;
    QByteArray map;
    bool writeMap;        // false: the map file does not exist
    const char* solution; // relative to the test folder; "" for an empty name
    const char* error;    // with %map and %solution for the names
    int traceLines;
};

// GoogleTest finds this overload through the parameter's type and prints the case's name in
// messages in place of the bytes of the struct.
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
    // An empty name is passed on as an empty argument. Joining it to the test folder would give
    // the path of the folder, which is what the "." case is for.
    const QString solution = *c.solution ? files.path(c.solution) : QString();
    const SolveRun run = RunSolve({"--trace", map, solution});
    EXPECT_EQ(run.exitCode, 2);
    // The names are known once the test folder exists, so the table holds placeholders: "Cannot
    // open file %map: ..." becomes the message with the full path of map.txt. The comparison
    // covers the whole of stderr, including its one newline.
    QString expected = QString::fromUtf8(c.error);
    expected.replace("%map", map).replace("%solution", solution);
    EXPECT_EQ(QString::fromLocal8Bit(run.err), expected + "\n");
    EXPECT_EQ(run.traceLines().size(), c.traceLines);
}

// The last four cases share walledRoom and its 124 trace lines, and differ in the reason the
// system gives for not creating the file. In queue_full the room has no goal, and 1429 states are
// expanded before the queue holds its 10000. The function at the end turns a case's name into part
// of the test's name, so names must differ and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SolveFailures,
    ::testing::Values(
        FailureCase{"missing_map", "", false, "solution.txt",
                    "Cannot open file %map: No such file or directory", 0},
        FailureCase{"empty_map", "", true, "solution.txt", "List index out of bounds (0)", 0},
        FailureCase{"empty_first_line_then_wall", "\r\nX\r\n", true, "solution.txt", "Division by zero", 0},
        // The load paints nothing, so the search's painting of its first state fails.
        FailureCase{"empty_first_line_unpainted", "\r\nab\r\n", true, "solution.txt", "Division by zero", 1},
        FailureCase{"queue_full", "XXXXX\r\nX...X\r\nX.S.X\r\nX...X\r\nXXXXX\r\n", true, "solution.txt",
                    "Search queue is full (10000 states)", 1429},
        FailureCase{"empty_solution_name", walledRoom, true, "",
                    "Cannot create file : No such file or directory", 124},
        FailureCase{"solution_folder_missing", walledRoom, true, "missing/solution.txt",
                    "Cannot create file %solution: No such file or directory", 124},
        // A path through a file: a reason that binds root too.
        FailureCase{"solution_through_a_file", walledRoom, true, "map.txt/solution.txt",
                    "Cannot create file %solution: Not a directory", 124},
        FailureCase{"solution_is_a_folder", walledRoom, true, ".",
                    "Cannot create file %solution: Is a directory", 124}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Stands outside the table because its map name runs through an existing file, which writeMap
// can't express. Without a solution name the route would go to standard output, so the empty out
// shows that nothing was written there before the failure.
TEST(SolveFailures, AMapThroughAFileSaysNotADirectory)
{
    TestFiles files;
    const QString map = files.write("file.txt", walledRoom) + "/map.txt";
    const SolveRun run = RunSolve({map});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(QString::fromLocal8Bit(run.err), "Cannot open file " + map + ": Not a directory\n");
    EXPECT_EQ(run.out, "");
}

TEST(SolveUsage, HelpOnStdout)
{
    const SolveRun run = RunSolve({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Usage: trasa-solve [options] MAP [SOLUTION]\n")) << run.out.constData();
    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the help text wraps. The space after "--picture " keeps --picture-size from
    // passing for it.
    for (const char* text : {"--trace", "--picture ", "--picture-size", "--stats", "--json", "0 route found",
                             "no solution is written"})
        EXPECT_TRUE(run.out.simplified().contains(text)) << text;
    EXPECT_FALSE(run.out.contains("--help-all"));
    EXPECT_EQ(run.err, "");
}

TEST(SolveUsage, VersionOnStdout)
{
    const SolveRun run = RunSolve({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // TRASA_VERSION has to be a string literal, as it is joined with its neighbours at compile
    // time.
    EXPECT_EQ(run.out, "trasa-solve " TRASA_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// The parameter is the whole argument list of one run.
class SolveWrongUsage : public ::testing::TestWithParam<QStringList> {};

// One line saying what is wrong, one saying where to look.
TEST_P(SolveWrongUsage, Exit2WithTwoLinesOnStderr)
{
    const SolveRun run = RunSolve(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    const QByteArrayList lines = run.err.split('\n');
    // Two lines that each end in a newline split into three pieces, the last of them empty. The
    // assertion stops the test before the indexing below if there are fewer.
    ASSERT_EQ(lines.size(), 3) << run.err.constData();
    EXPECT_TRUE(lines[0].startsWith("trasa-solve: ")) << run.err.constData();
    EXPECT_EQ(lines[1], "Try 'trasa-solve --help' for more information.");
    EXPECT_EQ(lines[2], "");
}

// Names such as "a" and "b" stand for files that aren't made: the arguments must be refused before
// a file is opened, or stderr would hold one line about the file in place of the two usage lines.
// The first three rows are no map at all, one name too many and an option that isn't offered. In
// the row with "--search" and "a", the option takes "a" as its value and no map is left.
INSTANTIATE_TEST_SUITE_P(
    Table, SolveWrongUsage,
    ::testing::Values(
        QStringList(), QStringList({"a", "b", "c"}), QStringList({"--help-all"}),
        QStringList({"--bogus", "a", "b"}), QStringList({"--trace"}),
        // Picture sizes outside 1 to 8192, or not plain decimal numbers.
        QStringList({"--picture-size", "0", "a", "b"}), QStringList({"--picture-size", "8193", "a", "b"}),
        QStringList({"--picture-size", "99999", "a", "b"}), QStringList({"--picture-size", "-5", "a", "b"}),
        QStringList({"--picture-size", "+5", "a", "b"}), QStringList({"--picture-size", " 5", "a", "b"}),
        QStringList({"--picture-size", "5x", "a", "b"}), QStringList({"--picture-size", "", "a", "b"}),
        QStringList({"--picture", "p.png", "--picture-size"}),
        // A picture size without a picture.
        QStringList({"--picture-size", "100", "a"}), QStringList({"--picture-size", "513", "a", "b"}),
        // Two things at once for standard output.
        QStringList({"--trace", "a", "-"}), QStringList({"--trace", "--picture", "-", "a", "b"}),
        QStringList({"--picture", "-", "a", "-"}), QStringList({"--json", "-", "--trace", "a"}),
        QStringList({"--json", "-", "a", "-"}), QStringList({"--json", "-", "--picture", "-", "a", "b"}),
        // Standard output by another name.
        QStringList({"--picture", "/dev/stdout", "a", "-"}),
        QStringList({"--json", "/dev/fd/1", "--trace", "a"}),
        QStringList({"--trace", "a", "/proc/self/fd/1"}),
        // A search by another name.
        QStringList({"--search", "state", "a"}), QStringList({"--search", "", "a"}),
        QStringList({"--search", "a"}),
        // The most states without the state search.
        QStringList({"--max-states", "5", "a"}),
        QStringList({"--search", "routes", "--max-states", "5", "a"}),
        // The most states outside 1 to 2147483647, or not plain decimal numbers.
        QStringList({"--search", "states", "--max-states", "0", "a"}),
        QStringList({"--search", "states", "--max-states", "2147483648", "a"}),
        QStringList({"--search", "states", "--max-states", "99999999999", "a"}),
        QStringList({"--search", "states", "--max-states", "-1", "a"}),
        QStringList({"--search", "states", "--max-states", "+5", "a"}),
        QStringList({"--search", "states", "--max-states", "5x", "a"}),
        QStringList({"--search", "states", "--max-states", "", "a"})));

// "-" stands for a standard stream; a file of that name is "./-".
TEST(SolveStreams, MapFromStandardInput)
{
    TestFiles files;
    const QString solution = files.path("solution.txt");
    SolveSetting setting;
    // RunSolve closes the input right after these bytes, which is how the program learns that the
    // map is complete.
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
    // The eight bytes are the signature that begins a PNG file. Comparing out with the route alone
    // also shows that no picture bytes are mixed into it.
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

    // The solution has a file of its own here, so standard output carries the picture and nothing
    // else and can be compared byte for byte with the file.
    const SolveRun toStdout = RunSolve({"--picture", "-", map, files.path("b.txt")});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.constData();
    EXPECT_EQ(toStdout.out, bytes);

    const QString traced = files.path("traced.png");
    // The trace now goes to standard output while the picture goes to a file. Equal bytes show
    // that tracing changes nothing in the picture, and 124 lines that the trace is whole.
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
    // The program runs inside the test folder because "./-" has to be given as a relative name.
    // The same name is used once for reading and once for writing.
    inFolder.workingDirectory = files.path(".");
    const SolveRun fromFile = RunSolve({"./-", "solution.txt"}, inFolder);
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.constData();
    EXPECT_EQ(TestFiles::read(files.path("solution.txt")), "0,0\r\n1,0\r\n0,0\r\n2,0\r\n");

    // The second run needs the map under another name, as its picture replaces the contents of
    // "-". Empty standard output shows that "./-" wasn't taken for the stream.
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
    // The whole of stderr with its newlines, since after_no_route expects two messages in a row.
    const char* err; // with %picture for the picture's name
    // Whether the solution file must exist afterwards, which depends on the search and not on the
    // picture.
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
    // Both are made for each case, though a case uses one of them at most: old.png is the earlier
    // file that must survive, folder.png a folder that stands where the picture should go.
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
    // Hidden entries are listed too, so a temporary file left behind under a name with a leading
    // dot would show up. QDir sorts by name unless told otherwise, and the expected list is
    // written in that order, with solution.txt last.
    const QStringList left =
        QDir(files.path(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList expected = {"folder.png", "map.txt", "old.png"};
    if (c.solved)
        expected << "solution.txt";
    EXPECT_EQ(left, expected);
}

// In file_size_limit the solution takes 20 bytes, four rows of five, and fits into 1024. Writing
// past such a limit raises SIGXFSZ, which by default ends the process; RunSolve would then report
// -1, so status 2 also requires that the program outlives the signal. In after_no_route the failed
// picture turns the search's status 1 into 2, and the search's message comes first.
INSTANTIATE_TEST_SUITE_P(
    Table, SolvePictureFailures,
    ::testing::Values(PictureFailureCase{"folder_missing", walledRoom, "missing/picture.png", RLIM_INFINITY,
                                         "Cannot create file %picture: No such file or directory\n", true},
                      PictureFailureCase{"a_folder", walledRoom, "folder.png", RLIM_INFINITY,
                                         "Cannot create file %picture: Is a directory\n", true},
                      PictureFailureCase{
                          "after_no_route", walledIn, "missing/picture.png", RLIM_INFINITY,
                          "No route found\nCannot create file %picture: No such file or directory\n", false},
                      // The solution is smaller than the limit, the picture is not.
                      PictureFailureCase{"file_size_limit", walledRoom, "old.png", 1024,
                                         "Cannot create file %picture: File too large\n", true}),
    [](const ::testing::TestParamInfo<PictureFailureCase>& info) { return std::string(info.param.name); });

// Without SOLUTION the route goes to standard output, unless something else goes there: then no solution is
// written at all.
TEST(SolveWithoutSolution, TheRouteOnStandardOutputIsTheFilesBytes)
{
    // A map from the maps folder gives a longer, real route here. Both runs must agree to the
    // byte, line ends included.
    TestFiles files;
    const QString map = QDir(TRASA_MAPS_DIR).filePath("hairpin-track.txt");
    const QString solution = files.path("solution.txt");
    const SolveRun toFile = RunSolve({map, solution});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.constData();
    const SolveRun toStdout = RunSolve({map});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.err, "");
    EXPECT_EQ(toStdout.out, TestFiles::read(solution));
}

// An option that takes standard output for itself, and the first bytes that prove it did.
struct StdoutTakenCase {
    const char* name;
    QStringList options;
    const char* outStart; // how standard output begins
};

void PrintTo(const StdoutTakenCase& c, std::ostream* os)
{
    *os << c.name;
}

class SolveWithoutSolutionStdoutTaken : public ::testing::TestWithParam<StdoutTakenCase> {};

TEST_P(SolveWithoutSolutionStdoutTaken, WritesNoSolution)
{
    const StdoutTakenCase& c = GetParam();
    TestFiles files;
    const QString map = files.write("map.txt", walledRoom);
    SolveSetting inFolder;
    // Running in the test folder makes a solution written under a relative default name visible in
    // the listing below, where map.txt must be the single entry.
    inFolder.workingDirectory = files.path(".");
    const SolveRun run = RunSolve(c.options + QStringList{map}, inFolder);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.startsWith(c.outStart)) << run.out.left(40).constData();
    // The route must not be appended to the other output either, which the check of the first
    // bytes alone would miss.
    EXPECT_FALSE(run.out.contains("0,0\r\n1,0\r\n0,0\r\n2,0\r\n"));
    EXPECT_EQ(QDir(files.path(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"map.txt"});
}

// "/dev/stdout" must count as standard output just as "-" does. Taken for an ordinary file, it
// would let the route follow the picture on the same stream.
INSTANTIATE_TEST_SUITE_P(
    Table, SolveWithoutSolutionStdoutTaken,
    ::testing::Values(StdoutTakenCase{"trace", {"--trace"}, "1,3,0,0\n"},
                      StdoutTakenCase{"picture", {"--picture", "-"}, "\x89PNG\r\n\x1a\n"},
                      StdoutTakenCase{
                          "picture_as_dev_stdout", {"--picture", "/dev/stdout"}, "\x89PNG\r\n\x1a\n"},
                      StdoutTakenCase{"json", {"--json", "-"}, "{"}),
    [](const ::testing::TestParamInfo<StdoutTakenCase>& info) { return std::string(info.param.name); });

// An output that is the map, or the other output, by any name: refused before anything is written.
struct SameFileCase {
    // The arguments are relative names, so the program has to run in the test folder for them to
    // meet map.txt and the links.
    const char* name;
    QStringList arguments; // in the test folder, which holds map.txt
    // Made in the folder first: "link" -> its target (a symbolic link), "hard" (a hard link to map.txt).
    QStringList links;
};

void PrintTo(const SameFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SolveSameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SolveSameFile, IsAUsageErrorNamingBoth)
{
    const SameFileCase& c = GetParam();
    TestFiles files;
    files.write("map.txt", walledRoom);
    SolveSetting inFolder;
    inFolder.workingDirectory = files.path(".");
    for (const QString& link : c.links) {
        // "link->map.txt" splits into the link's name and its target. The target is stored as
        // written and is resolved from the link's own folder. "hard" has no arrow and gives a
        // single part, so it needs the branch of its own, with link() from the system.
        const QStringList parts = link.split("->");
        if (parts[0] == "hard")
            ASSERT_EQ(::link(QFile::encodeName(files.path("map.txt")).constData(),
                             QFile::encodeName(files.path("hard")).constData()),
                      0);
        else
            ASSERT_TRUE(QFile::link(parts[1], files.path(parts[0])));
    }
    // QDir counts a link whose target is missing as a system entry, so without QDir::System the
    // dangling link of picture_links_to_the_solution would be left out. The listing is taken after
    // the links are made and compared again after the run, which shows that nothing was added or
    // removed.
    const QStringList before =
        QDir(files.path("."))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const SolveRun run = RunSolve(c.arguments, inFolder);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    const QByteArrayList lines = run.err.split('\n');
    ASSERT_EQ(lines.size(), 3) << run.err.constData();
    EXPECT_TRUE(lines[0].startsWith("trasa-solve: ") && lines[0].endsWith(" are the same file"))
        << run.err.constData();
    EXPECT_EQ(lines[1], "Try 'trasa-solve --help' for more information.");
    // An output opened for writing before the check would already have emptied the map.
    EXPECT_EQ(TestFiles::read(files.path("map.txt")), walledRoom);
    EXPECT_EQ(QDir(files.path("."))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              before);
}

// The rows go from equal names to names that look different: "./map.txt" differs in spelling, a
// symbolic link has to be followed, and a hard link can't be told by its path at all, just by the
// file's identity. The rows without a map among the matching names pair two outputs with each
// other.
INSTANTIATE_TEST_SUITE_P(
    Table, SolveSameFile,
    ::testing::Values(
        SameFileCase{"picture_is_the_map", {"--picture", "map.txt", "map.txt", "s.txt"}, {}},
        SameFileCase{"solution_is_the_map", {"map.txt", "./map.txt"}, {}},
        SameFileCase{"json_is_the_map", {"--json", "map.txt", "map.txt", "s.txt"}, {}},
        SameFileCase{
            "picture_links_to_the_map", {"--picture", "link", "map.txt", "s.txt"}, {"link->map.txt"}},
        SameFileCase{"solution_is_a_hard_link_of_the_map", {"map.txt", "hard"}, {"hard"}},
        SameFileCase{"map_through_a_link", {"link", "map.txt"}, {"link->map.txt"}},
        SameFileCase{"picture_is_the_solution", {"--picture", "s.txt", "map.txt", "s.txt"}, {}},
        SameFileCase{"json_is_the_picture", {"--json", "p.png", "--picture", "./p.png", "map.txt"}, {}},
        // Neither exists yet: a dangling link leads to the other's name.
        SameFileCase{
            "picture_links_to_the_solution", {"--picture", "link", "map.txt", "s.txt"}, {"link->s.txt"}}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });

// A symbolic link given as an output is written through: the file it leads to is made or replaced, and the
// link stays a link.
struct LinkCase {
    // The link to write through is called "link" in each case; further entries in links build the
    // chain behind it.
    const char* name;
    const char* option;  // "" for the solution, else the option whose FILE is the link
    QStringList links;   // "name->target", made in order
    const char* written; // the file that receives the output; "" when none is made
    int exitCode;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class SolveThroughLinks : public ::testing::TestWithParam<LinkCase> {};

// Replacing a file by renaming a new one over it would put a plain file in the place of the link,
// so the test checks the links as well as the contents.
TEST_P(SolveThroughLinks, WritesTheTargetAndKeepsTheLink)
{
    const LinkCase& c = GetParam();
    TestFiles files;
    const QString map = files.write("map.txt", walledRoom);
    files.write("old.txt", "earlier\r\n");
    // Made before the links because one of them is created inside it.
    QDir().mkdir(files.path("sub"));
    for (const QString& link : c.links) {
        const QStringList parts = link.split("->");
        ASSERT_TRUE(QFile::link(parts[1], files.path(parts[0])));
    }
    const QString link = files.path("link");
    QStringList arguments{map};
    // With an option, the link becomes that option's file and the solution gets a plain name.
    // Without one, the link itself is the solution.
    if (*c.option)
        arguments = QStringList{c.option, link, map, files.path("solution.txt")};
    else
        arguments << link;
    const SolveRun run = RunSolve(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The links further down a chain must survive too, not just the one named on the command line.
    for (const QString& made : c.links)
        EXPECT_TRUE(QFileInfo(files.path(made.split("->")[0])).isSymLink()) << made.toStdString();
    if (*c.written) {
        EXPECT_EQ(run.err, "");
        const QByteArray bytes = TestFiles::read(files.path(c.written));
        // The route's bytes are known and are compared in full. For a picture or JSON it is enough
        // here that the target received something.
        EXPECT_TRUE(*c.option ? !bytes.isEmpty() : bytes == "0,0\r\n1,0\r\n0,0\r\n2,0\r\n")
            << bytes.left(20).constData();
    } else {
        // The message must name the link as it was given, not the target it leads to.
        EXPECT_EQ(QString::fromLocal8Bit(run.err),
                  "Cannot create file " + link + ": No such file or directory\n");
    }
}

// In chain_of_dangling_links, "link" leads to sub/next, and "../target.txt" is read from sub, so
// the output lands in target.txt of the test folder. Resolving it from the test folder instead
// would point one level too high. existing_target must lose its earlier text entirely, while
// into_a_missing_folder shows that a missing folder isn't made.
INSTANTIATE_TEST_SUITE_P(
    Table, SolveThroughLinks,
    ::testing::Values(
        LinkCase{"dangling_solution", "", {"link->target.txt"}, "target.txt", 0},
        LinkCase{"dangling_picture", "--picture", {"link->target.png"}, "target.png", 0},
        LinkCase{"dangling_json", "--json", {"link->target.json"}, "target.json", 0},
        LinkCase{"dangling_into_a_folder", "", {"link->sub/target.txt"}, "sub/target.txt", 0},
        LinkCase{
            "chain_of_dangling_links", "", {"link->sub/next", "sub/next->../target.txt"}, "target.txt", 0},
        LinkCase{"existing_target", "", {"link->old.txt"}, "old.txt", 0},
        LinkCase{"into_a_missing_folder", "", {"link->missing/target.txt"}, "", 2}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

} // namespace
