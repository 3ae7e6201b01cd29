/*
 * Runs whole route searches on small maps and compares the way they end, their counts, their trace
 * and the bytes of the solution file with fixed expectations. Rows of text go through LoadRows,
 * which yields a map and a start; a RecordingHost supplies the options and records the trace, the
 * processing of events and the saves; RunSearch then returns an outcome or throws. The tables hold
 * exact expansion counts and end states, so a change to the order in which states are expanded
 * shows up here even where the route stays valid. Other tests use one search object again after
 * success, stop or failure, call it from inside itself, or make its write fail.
 */
#include "RecordingHost.h"
#include "SmallMaps.h"

#include "FailureText.h"
#include "RouteSearch.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <sys/resource.h>

using namespace trasa;

namespace {

// Cells are named (x,y) as column and row, both from 0: here the start is (1,3) and the goal
// (5,3), inside a closed wall.
const QByteArrayList walledRoom = {"XXXXXXX", "X.....X", "X.....X", "XS...CX",
                                   "X.....X", "X.....X", "XXXXXXX"};
// The start (0,3) and the goal (6,3) lie on the edge with no wall anywhere, so moves that leave
// the map have to be refused by the bounds alone.
const QByteArrayList openField = {".......", ".......", ".......", "S.....C",
                                  ".......", ".......", "......."};

// One velocity "x,y" per line, each line ended by CR LF. These five lines are the five routeMoves
// that the outcome table expects for this map.
const QByteArray openFieldSolution = "0,0\r\n1,-1\r\n1,0\r\n1,1\r\n2,0\r\n";
const QByteArray walledRoomSolution = "0,0\r\n1,0\r\n0,0\r\n2,0\r\n";

// Where a case sends its solution: a file in the test folder, no file name at all, or a folder
// that does not exist. The last two make the creation of the file fail once a route is found.
enum class Output { Chosen, Empty, InMissingFolder };

// One row of the table: a map, where the output goes, and what the search must leave behind. The
// rows are filled by position, so the order of the fields matters.
struct EdgeCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    QByteArrayList rows;
    Output output;
    // "Solved", "QueueEmpty" or the failure text, with %1 for the solution file name.
    const char* end;
    // The exact number of expanded states, which must also be the length of the trace.
    qint64 expansions;
    QByteArray solution; // the file's bytes; empty when no file is written
    TraceEntry first;    // the first expanded state
    TraceEntry last;     // the last expanded state
};

// GoogleTest finds this through the namespace of its argument and uses it in messages; without it
// a failing case would be printed as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Folds the two ways a search can end, by returning and by throwing, into one text, so that a
// table can hold either in a single column.
QString EndText(const std::function<SearchOutcome()>& run)
{
    // Stays unset when the run throws, since the assignment is never reached; that is how a
    // failure is told from a returned end.
    std::optional<SearchEnd> end;
    const QString failure = FailureText([&] { end = run().end; });
    if (!end)
        return failure;
    switch (*end) {
    case SearchEnd::Solved:
        return QStringLiteral("Solved");
    case SearchEnd::QueueEmpty:
        return QStringLiteral("QueueEmpty");
    case SearchEnd::Stopped:
        return QStringLiteral("Stopped");
    case SearchEnd::LimitReached:
    case SearchEnd::Failed:
        break; // ends that a failure gives, which the search throws
    }
    // Reached only if a search returns one of the ends that should have been thrown. The empty
    // text equals none of the expected ends, so the calling test fails.
    return {};
}

class EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

// Runs one row from start to finish, then checks the host's record, the file system and the search
// object, in failing rows just as in solved ones.
TEST_P(EdgeCases, EndAsExpected)
{
    const EdgeCase& c = GetParam();
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, c.rows);
    QString fileName = files.path(QStringLiteral("solution.txt"));
    if (c.output == Output::Empty)
        fileName.clear();
    else if (c.output == Output::InMissingFolder)
        fileName = files.path(QStringLiteral("missing/solution.txt"));
    RecordingHost host(fileName);
    RouteSearch search;

    const QString end = EndText([&] { return search.RunSearch(loaded.map, loaded.start, host.options()); });

    const QString expected = QString::fromUtf8(c.end);
    // The file name is filled in only where a %1 stands, because QString::arg warns about a text
    // with no place for its argument. With no output chosen the name is empty and the expected
    // text ends in a space.
    EXPECT_EQ(end, expected.contains("%1") ? expected.arg(fileName) : expected);
    EXPECT_EQ(search.expansions(), c.expansions);
    // An assertion that stops the test, because front() and back() below are undefined on an empty
    // trace. Every row expects at least one expansion.
    ASSERT_EQ(qint64(host.trace().size()), c.expansions);
    EXPECT_EQ(host.trace().front(), c.first);
    EXPECT_EQ(host.trace().back(), c.last);
    // A save is reported once, and only for a solution that reached its file; a route whose file
    // could not be created counts as none.
    EXPECT_EQ(host.saved, c.solution.isEmpty() || c.output != Output::Chosen ? 0 : 1);
    if (c.solution.isEmpty()) {
        // With an empty name there is no path to look for, so the check applies only to rows that
        // named a file.
        EXPECT_FALSE(!fileName.isEmpty() && QFile::exists(fileName));
    } else {
        EXPECT_EQ(TestFiles::read(fileName), c.solution);
    }
    // A failed write must not create the folder it lacked; this also holds for the rows that never
    // mention it.
    EXPECT_FALSE(QFile::exists(files.path(QStringLiteral("missing"))));
    // The running mark has to be cleared when the search leaves by an exception too, or the object
    // would refuse every later search.
    EXPECT_FALSE(search.isRunning());
}

// The last state explains many of the ends. In walled_room it is (2,3) with velocity (1,0): three
// velocities ahead is 2 + 3*1 = 5, the goal's column, so the velocity is kept, and adding (1,0)
// gives the final line "2,0". The rows that cannot create their file have the same counts as their
// solved twins, 1 and 124, because the file is touched only after the route is found.
INSTANTIATE_TEST_SUITE_P(
    Table, EdgeCases,
    ::testing::Values(
        EdgeCase{"goal_beside_start",
                 goalBesideStart,
                 Output::Chosen,
                 "Solved",
                 1,
                 "1,0\r\n",
                 {2, 2, 0, 0},
                 {2, 2, 0, 0}},
        EdgeCase{"start_walled_in",
                 startWalledIn,
                 Output::Chosen,
                 "QueueEmpty",
                 1,
                 "",
                 {2, 2, 0, 0},
                 {2, 2, 0, 0}},
        EdgeCase{"queue_fills_in_fifth_level",
                 roomWithoutGoal,
                 Output::Chosen,
                 "Search queue is full (10000 states)",
                 1429,
                 "",
                 {2, 2, 0, 0},
                 {2, 2, 0, -1}},
        EdgeCase{"route_grows_until_too_long",
                 deadEndLane,
                 Output::Chosen,
                 "Route is too long (2551 positions)",
                 2552,
                 "",
                 {1, 1, 0, 0},
                 {1, 1, 1, 0}},
        EdgeCase{"start_on_wall_without_s",
                 startOnWall,
                 Output::Chosen,
                 "Solved",
                 1,
                 "0,1\r\n",
                 {0, 0, 0, 0},
                 {0, 0, 0, 0}},
        EdgeCase{"walled_room",
                 walledRoom,
                 Output::Chosen,
                 "Solved",
                 124,
                 walledRoomSolution,
                 {1, 3, 0, 0},
                 {2, 3, 1, 0}},
        EdgeCase{"open_field",
                 openField,
                 Output::Chosen,
                 "Solved",
                 793,
                 openFieldSolution,
                 {0, 3, 0, 0},
                 {3, 3, 1, 0}},
        // The last "S" in reading order is the start; from the first one (1,1) the goal is not one move away.
        EdgeCase{"two_starts",
                 {"XXXXX", "XS..X", "X...X", "X.SCX", "XXXXX"},
                 Output::Chosen,
                 "Solved",
                 1,
                 "1,0\r\n",
                 {2, 3, 0, 0},
                 {2, 3, 0, 0}},
        // (0,-1) and (1,0) both land on a goal: the first one in the order wins.
        EdgeCase{"first_of_two_goals_wins",
                 {".C.", ".SC", "..."},
                 Output::Chosen,
                 "Solved",
                 1,
                 "0,-1\r\n",
                 {1, 1, 0, 0},
                 {1, 1, 0, 0}},
        EdgeCase{"no_output_chosen",
                 goalBesideStart,
                 Output::Empty,
                 "Cannot create file %1",
                 1,
                 "",
                 {2, 2, 0, 0},
                 {2, 2, 0, 0}},
        EdgeCase{"output_folder_missing",
                 walledRoom,
                 Output::InMissingFolder,
                 "Cannot create file %1",
                 124,
                 "",
                 {1, 3, 0, 0},
                 {2, 3, 1, 0}},
        // The first line is empty, so the painting of the start state divides by zero.
        EdgeCase{"map_of_no_width",
                 {"", "ab"},
                 Output::Chosen,
                 "Division by zero",
                 1,
                 "",
                 {0, 0, 0, 0},
                 {0, 0, 0, 0}},
        // A lower-case x is a free cell: the start's one move lands on it, and the next expansion's
        // look-ahead falls on the goal and keeps the velocity.
        EdgeCase{"lower_case_x_is_free",
                 {"XXXXXX", "XSx.CX", "XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX"},
                 Output::Chosen,
                 "Solved",
                 2,
                 "0,0\r\n2,0\r\n",
                 {1, 1, 0, 0},
                 {1, 1, 1, 0}}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// How a search ended, as it returns it or, where a failure ended it, as it tells it afterwards.
struct OutcomeCase {
    const char* name;
    QByteArrayList rows;
    Output output;
    // Processings are numbered from 1, so 0 matches none of them.
    int stopAt; // the processing of events that stops the search; 0 for none
    SearchEnd end;
    qint64 expansions;
    // In positions, not moves: the start alone counts as 1, and 0 means that the search failed
    // before any route was counted.
    qint32 longestRoute;
    // The number of lines in the solution. It is 0 unless a goal was reached, but is kept when
    // only the writing of the file failed.
    qint32 routeMoves;
    // Set only with LimitReached, to tell which of the limits was hit.
    std::optional<SearchLimit> limit;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, AsReturnedOrAsToldAfterTheFailure)
{
    const OutcomeCase& c = GetParam();
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, c.rows);
    RecordingHost host(c.output == Output::Chosen ? files.path(QStringLiteral("solution.txt"))
                                                  : files.path(QStringLiteral("missing/solution.txt")));
    // Returning false asks the search to stop. With stopAt 5 the first four processings return
    // true and the fifth false, which gives the five expansions of the "stopped" row.
    host.onEvents = [&c](int processing) { return processing != c.stopAt; };
    RouteSearch search;
    std::optional<SearchOutcome> returned;
    const QString failure =
        FailureText([&] { returned = search.RunSearch(loaded.map, loaded.start, host.options()); });
    // These two ends are thrown, not returned, so after them outcome() is the only place to learn
    // the counts.
    const bool fails = c.end == SearchEnd::LimitReached || c.end == SearchEnd::Failed;
    EXPECT_EQ(returned.has_value(), !fails) << failure.toStdString();
    const SearchOutcome outcome = search.outcome();
    // A returned outcome and the one kept by the object must agree field by field; a field added
    // to SearchOutcome needs its own line here.
    if (returned) {
        EXPECT_EQ(returned->end, outcome.end);
        EXPECT_EQ(returned->expansions, outcome.expansions);
        EXPECT_EQ(returned->longestRoute, outcome.longestRoute);
        EXPECT_EQ(returned->routeMoves, outcome.routeMoves);
        EXPECT_EQ(returned->limit, outcome.limit);
        EXPECT_TRUE(returned->failure.isEmpty());
    }
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.expansions, c.expansions);
    EXPECT_EQ(outcome.longestRoute, c.longestRoute);
    EXPECT_EQ(outcome.routeMoves, c.routeMoves);
    EXPECT_EQ(outcome.limit, c.limit);
    // Holds for the failing rows as well: the text of a failure travels with the exception and is
    // not kept in the outcome.
    EXPECT_TRUE(outcome.failure.isEmpty());
}

// file_not_created matches solved in all three counts, 793, 5 and 5, and differs only in its end.
// In route_too_long the search makes 2552 expansions while the longest route counted is 2551
// positions. In map_of_no_width the division by zero comes after the expansion is counted but
// before any route is, hence 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Outcomes,
    ::testing::Values(
        OutcomeCase{"solved", openField, Output::Chosen, 0, SearchEnd::Solved, 793, 5, 5, std::nullopt},
        OutcomeCase{"queue_empty", startWalledIn, Output::Chosen, 0, SearchEnd::QueueEmpty, 1, 1, 0,
                    std::nullopt},
        OutcomeCase{"stopped", openField, Output::Chosen, 5, SearchEnd::Stopped, 5, 2, 0, std::nullopt},
        OutcomeCase{"queue_full", roomWithoutGoal, Output::Chosen, 0, SearchEnd::LimitReached, 1429, 5, 0,
                    SearchLimit::QueueFull},
        OutcomeCase{"route_too_long", deadEndLane, Output::Chosen, 0, SearchEnd::LimitReached, 2552, 2551, 0,
                    SearchLimit::RouteTooLong},
        OutcomeCase{"file_not_created", openField, Output::InMissingFolder, 0, SearchEnd::Failed, 793, 5, 5,
                    std::nullopt},
        OutcomeCase{
            "map_of_no_width", {"", "ab"}, Output::Chosen, 0, SearchEnd::Failed, 1, 0, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// One search object for many searches: each starts afresh with the start state alone, whatever the last one
// left behind.
TEST(RouteSearchReuse, EverySearchStartsAfresh)
{
    TestFiles files;
    RouteSearch search;
    // The map and the host live only for one call while the search object lives on, so a search
    // must keep no use of them once it has ended.
    const auto run = [&](const QByteArrayList& rows, const QString& name) {
        const LoadedMap loaded = LoadRows(files, rows);
        RecordingHost host(files.path(name));
        const QString end =
            EndText([&] { return search.RunSearch(loaded.map, loaded.start, host.options()); });
        return std::make_pair(end, search.expansions());
    };
    using Result = std::pair<QString, qint64>;
    // The order matters: a solvable map follows each of the two limits, so a queue left full or a
    // route left long would change the counts of 124 and 793. The open field comes round twice and
    // must give the same count and the same bytes.
    EXPECT_EQ(run(openField, "a.txt"), Result("Solved", 793));
    EXPECT_EQ(run(roomWithoutGoal, "b.txt"), Result("Search queue is full (10000 states)", 1429));
    EXPECT_EQ(run(walledRoom, "c.txt"), Result("Solved", 124));
    EXPECT_EQ(run(deadEndLane, "d.txt"), Result("Route is too long (2551 positions)", 2552));
    EXPECT_EQ(run(openField, "e.txt"), Result("Solved", 793));
    EXPECT_EQ(run(startWalledIn, "f.txt"), Result("QueueEmpty", 1));
    EXPECT_EQ(TestFiles::read(files.path("a.txt")), openFieldSolution);
    EXPECT_EQ(TestFiles::read(files.path("c.txt")), walledRoomSolution);
    EXPECT_EQ(TestFiles::read(files.path("e.txt")), openFieldSolution);
    // No route node may outlive the searches, including those cut short by an exception.
    EXPECT_EQ(search.liveRouteNodes(), 0);
}

// A search given no events processes none, and the trace goes to the trace buffer that it is given, the
// same lines as where events are processed at every expansion; the search is the same either way.
TEST(RouteSearchOptions, WithoutEventsAndWithATraceBuffer)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, openField);
    RouteSearch search;
    RecordingHost plain(files.path(QStringLiteral("plain.txt")));
    ASSERT_EQ(search.RunSearch(loaded.map, loaded.start, plain.options()).end, SearchEnd::Solved);
    // The expected trace text is built from the run that recorded its entries. Its first line is
    // "0,3,0,0": the start cell and a velocity of zero. Lines end in LF alone, unlike those of the
    // solution.
    QByteArray expected;
    for (const TraceEntry& e : plain.trace())
        expected += QByteArray::number(e.x) + ',' + QByteArray::number(e.y) + ',' + QByteArray::number(e.vx) +
                    ',' + QByteArray::number(e.vy) + '\n';

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    RecordingHost quiet(files.path(QStringLiteral("quiet.txt")));
    {
        // The buffer writes to `out`, so `out` must outlive it. The inner block destroys the
        // buffer before the bytes are compared, which puts anything it writes on destruction into
        // the comparison.
        TraceBuffer buffer(&out);
        quiet.answersEvents = false;
        quiet.buffer = &buffer;
        ASSERT_EQ(search.RunSearch(loaded.map, loaded.start, quiet.options()).end, SearchEnd::Solved);
    }
    EXPECT_EQ(quiet.events, 0);
    // With a trace buffer set, the lines go there instead of to the host's own record.
    EXPECT_TRUE(quiet.trace().empty());
    EXPECT_EQ(out.data(), expected);
    // Events are processed once per expansion, so the count equals that of the search.
    EXPECT_EQ(plain.events, 793);
    EXPECT_EQ(TestFiles::read(files.path("quiet.txt")), openFieldSolution);
    EXPECT_EQ(TestFiles::read(files.path("plain.txt")), openFieldSolution);
}

// A stop must take effect in the very processing that asks for it, and must leave nothing that
// cuts the next search short.
TEST(RouteSearchStop, StopsAtOnceAndTheNextSearchRunsWhole)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, openField);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    RouteSearch search;
    RecordingHost host(fileName);
    host.onEvents = [](int expansion) { return expansion < 5; };

    EXPECT_EQ(search.RunSearch(loaded.map, loaded.start, host.options()).end, SearchEnd::Stopped);
    EXPECT_EQ(search.expansions(), 5);
    // The fifth state is traced before the host is asked, so it is in the trace although the
    // search ends there.
    EXPECT_EQ(host.trace().size(), 5u);
    EXPECT_EQ(host.saved, 0);
    EXPECT_FALSE(QFile::exists(fileName));
    EXPECT_FALSE(search.isRunning());

    // A fresh host without the stopping callback, but the same search object and file name: the
    // full 793 expansions show that the count began again from zero.
    RecordingHost again(fileName);
    EXPECT_EQ(search.RunSearch(loaded.map, loaded.start, again.options()).end, SearchEnd::Solved);
    EXPECT_EQ(search.expansions(), 793);
    EXPECT_EQ(TestFiles::read(fileName), openFieldSolution);
}

// A second search asked for while one runs is refused, and the running one goes on as if nothing happened.
TEST(RouteSearchNesting, SearchInsideASearchIsRefused)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, openField);
    const LoadedMap other = LoadRows(files, goalBesideStart);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    const QString otherName = files.path(QStringLiteral("other.txt"));
    RouteSearch search;
    RecordingHost host(fileName);
    QString nestedFailure;
    bool runningInside = false;
    // Called by the running search itself, so the nested call reaches the same object in the
    // middle of an expansion loop.
    host.onEvents = [&](int expansion) {
        if (expansion == 3) {
            runningInside = search.isRunning();
            RecordingHost nestedHost(otherName);
            // The refusal is caught inside the callback. If it got out, it would unwind through
            // the outer search and end that one instead.
            nestedFailure =
                FailureText([&] { search.RunSearch(other.map, other.start, nestedHost.options()); });
        }
        return true;
    };

    EXPECT_EQ(search.RunSearch(loaded.map, loaded.start, host.options()).end, SearchEnd::Solved);
    EXPECT_TRUE(runningInside);
    EXPECT_EQ(nestedFailure, "A search is already running");
    // The refusal has to come before any state is reset; otherwise the three expansions already
    // counted would be lost from the total.
    EXPECT_EQ(search.expansions(), 793);
    EXPECT_EQ(host.trace().size(), 793u);
    EXPECT_EQ(TestFiles::read(fileName), openFieldSolution);
    EXPECT_FALSE(QFile::exists(otherName));
    EXPECT_FALSE(search.isRunning());
}

// The solution file is replaced as a whole or not at all: a write that fails half-way (here on a file size
// limit) leaves the earlier solution as it was, and no stray file beside it.
TEST(RouteSearchSolutionFile, FailedWriteKeepsTheEarlierSolution)
{
    TestFiles files;
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    RouteSearch search;
    {
        const LoadedMap loaded = LoadRows(files, walledRoom);
        RecordingHost host(fileName);
        ASSERT_EQ(search.RunSearch(loaded.map, loaded.start, host.options()).end, SearchEnd::Solved);
    }
    ASSERT_EQ(TestFiles::read(fileName), walledRoomSolution);

    // Loaded before the limit is lowered, because LoadRows writes a map file and these 49 cells
    // would not fit into 8 bytes.
    const LoadedMap loaded = LoadRows(files, openField);
    RecordingHost host(fileName);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write return an error that the search can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The new solution has 26 bytes, so 8 stop it part of the way. Only the soft limit is lowered;
    // the hard one stays, which lets an ordinary process raise the soft limit again.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString failure = FailureText([&] { search.RunSearch(loaded.map, loaded.start, host.options()); });
    // The limit and the signal handler belong to the whole process, so both are put back before
    // any check runs or any other test writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(failure, "Cannot create file " + fileName);
    EXPECT_EQ(host.saved, 0);
    // The search itself ran to its goal; only the saving failed.
    EXPECT_EQ(search.expansions(), 793);
    EXPECT_EQ(TestFiles::read(fileName), walledRoomSolution);
    const QStringList left = QDir(files.path(QString())).entryList(QDir::Files);
    // entryList sorts by name, so the order is fixed. map.txt comes from LoadRows; a temporary
    // file left by the failed write would appear as a third name.
    EXPECT_EQ(left, QStringList({"map.txt", "solution.txt"}));
}

TEST(RouteSearchSolutionFile, ExistingFileIsReplacedWhole)
{
    TestFiles files;
    // Far longer than the 26 bytes of the solution, so writing over the start of the file without
    // cutting it would leave a tail of z behind.
    const QString fileName = files.write(QStringLiteral("solution.txt"), QByteArray(10000, 'z'));
    const LoadedMap loaded = LoadRows(files, openField);
    RouteSearch search;
    RecordingHost host(fileName);
    EXPECT_EQ(search.RunSearch(loaded.map, loaded.start, host.options()).end, SearchEnd::Solved);
    EXPECT_EQ(TestFiles::read(fileName), openFieldSolution);
}

// The move that reached the goal, as the search gives it to its driver when it saves the solution: the head,
// its working velocity and the acceleration whose move landed on the goal.
struct FoundMove {
    const char* name;
    QByteArrayList rows;
    TraceEntry head;
    // The velocity from which the last move starts: the head's own, or (0,0) where the head
    // brakes.
    MoveRules::Offset working;
    MoveRules::Acceleration winning;
};

void PrintTo(const FoundMove& c, std::ostream* os)
{
    *os << c.name;
}

// Values copied out of the search at the moment of saving, so they stay valid after the search
// object is gone.
struct SavedMove {
    TraceEntry head;
    MoveRules::Offset working;
    std::optional<MoveRules::Acceleration> winning;
};

// Runs the search and takes the head, its working velocity and the winning acceleration when "Ulozeno" is
// shown; the solution's bytes are left in `solution`.
std::optional<SavedMove> SaveOf(const QByteArrayList& rows, QByteArray& solution)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, rows);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    RecordingHost host(fileName);
    RouteSearch search;
    std::optional<SavedMove> saved;
    // The head is read inside the callback, while the search still stands on the state that
    // reached the goal. If nothing is saved the callback does not run and the result stays empty.
    host.onSaved = [&] {
        const TSearchState& head = search.headState();
        saved = SavedMove{
            {head.X, head.Y, head.VX, head.VY}, search.headWorkingVelocity(), search.winningAcceleration()};
    };
    // The failure text is dropped on purpose: a search that throws and one that finds no goal both
    // show as an empty result.
    FailureText([&] { search.RunSearch(loaded.map, loaded.start, host.options()); });
    solution = QFile::exists(fileName) ? TestFiles::read(fileName) : QByteArray();
    if (saved) {
        EXPECT_EQ(search.winningAcceleration(), saved->winning) << "kept after the search";
    }
    return saved;
}

// The table's tests run under the name Table/FoundMoves, so the plain test of the same suite name
// further down does not clash with them.
class FoundMoves : public ::testing::TestWithParam<FoundMove> {};

TEST_P(FoundMoves, AreGivenAsTheSolutionSavesThem)
{
    const FoundMove& c = GetParam();
    QByteArray solution;
    const std::optional<SavedMove> saved = SaveOf(c.rows, solution);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->head, c.head);
    EXPECT_EQ(saved->working, c.working);
    // Checked before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(saved->winning);
    EXPECT_EQ(*saved->winning, c.winning);
}

// In each row head + working + (working + winning) is the goal. For walled_room this is 2 + 1 + (1
// + 1) = 5 in x and 3 in y, the cell (5,3).
INSTANTIATE_TEST_SUITE_P(
    Table, FoundMoves,
    ::testing::Values(FoundMove{"goal_beside_start", goalBesideStart, {2, 2, 0, 0}, {0, 0}, {1, 0}},
                      FoundMove{"start_on_wall", startOnWall, {0, 0, 0, 0}, {0, 0}, {0, 1}},
                      // The goal is in the look-ahead, so the head does not brake.
                      FoundMove{"walled_room", walledRoom, {2, 3, 1, 0}, {1, 0}, {1, 0}}),
    [](const ::testing::TestParamInfo<FoundMove>& info) { return std::string(info.param.name); });

// On random maps the winning move is the solution's last line and lands on a goal, from the head's cell one
// working velocity on; the working velocity is the head's own or, where it brakes, (0,0).
TEST(FoundMoves, LandOnTheGoalThatTheSolutionReaches)
{
    // A fixed seed repeats the same maps from run to run with one standard library. The
    // distributions may differ between libraries, so the totals at the end are lower bounds, not
    // exact counts.
    std::mt19937 random(31);
    int solved = 0;
    int braked = 0;
    for (int i = 0; i < 400; ++i) {
        const int side = std::uniform_int_distribution<int>(2, 9)(random);
        std::uniform_int_distribution<int> cell(0, side - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        QByteArrayList rows(side, QByteArray(side, '.'));
        for (QByteArray& row : rows) {
            for (char& c : row)
                c = unit(random) < 0.3 ? 'X' : '.';
        }
        rows[cell(random)][cell(random)] = 'C';
        // The start is placed after the goal and may fall on the same cell, which leaves a map
        // with no goal. Such a map saves nothing and is skipped.
        rows[cell(random)][cell(random)] = 'S';
        SCOPED_TRACE(rows.join('\n').toStdString());
        QByteArray solution;
        const std::optional<SavedMove> saved = SaveOf(rows, solution);
        if (!saved)
            continue;
        ++solved;
        ASSERT_TRUE(saved->winning);
        const TraceEntry& head = saved->head;
        const MoveRules::Acceleration a = *saved->winning;
        // One of the eight neighbouring steps; no acceleration at all is not accepted as a winning
        // move.
        EXPECT_TRUE(std::abs(a.x) <= 1 && std::abs(a.y) <= 1 && !(a.x == 0 && a.y == 0));
        // Braking is counted only if the head had a velocity to lose; a head at rest has a working
        // velocity of (0,0) anyway.
        const bool brakes = saved->working == MoveRules::Offset{0, 0} && (head.vx != 0 || head.vy != 0);
        EXPECT_TRUE(saved->working == (MoveRules::Offset{head.vx, head.vy}) || brakes);
        braked += brakes;
        const MoveRules::Offset velocity{saved->working.x + a.x, saved->working.y + a.y};
        // The text ends in LF, so the split gives an empty last part and the final move is the one
        // before it, still with its CR: "0,0\r\n2,0\r\n" gives "0,0\r", "2,0\r" and "".
        const QByteArrayList lines = solution.split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2],
                  QByteArray::number(velocity.x) + ',' + QByteArray::number(velocity.y) + '\r');
        const qint64 col = head.x + saved->working.x + velocity.x;
        const qint64 row = head.y + saved->working.y + velocity.y;
        // Stops the test before the row and column are used as indexes into the map.
        ASSERT_TRUE(col >= 0 && row >= 0 && col < side && row < side);
        EXPECT_EQ(rows[row][col], 'C');
    }
    // Guards against a test that passes because hardly any map was solved, or hardly any head
    // braked.
    EXPECT_GT(solved, 50);
    EXPECT_GT(braked, 5);
}

// Coordinates far from any cell must not overflow: the look-ahead at p + 3v is tested in 64 bits.
TEST(RouteSearchBounds, StartFarOffTheMap)
{
    TestFiles files;
    LoadedMap loaded = LoadRows(files, openField);
    RecordingHost host(files.path(QStringLiteral("solution.txt")));
    RouteSearch search;
    // The corner of the 32-bit range: one step right or up from here does not fit into an int. The
    // smallest int is written as a subtraction because 2147483648 is itself no int literal. Every
    // neighbour is off the map, so nothing is queued and the search ends after the start alone.
    EXPECT_EQ(search.RunSearch(loaded.map, Cell{2147483647, -2147483647 - 1}, host.options()).end,
              SearchEnd::QueueEmpty);
    EXPECT_EQ(search.expansions(), 1);
}

} // namespace
