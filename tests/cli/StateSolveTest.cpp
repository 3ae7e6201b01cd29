/*
 * Starts the solver with --search states on maps and holds its exit status, messages, trace and
 * solution file against what is expected. Small maps go through one parameterised test fed by a
 * table; the tests after it compare the solver with a second program, read its JSON and
 * statistics, and run it under a limit of address space. Each test makes its own TestFiles folder,
 * so no solution left by one test can be taken for another's.
 */
#include "SolveRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The table expects the same route and the same 18 trace lines here as for goalAhead, which is the
// inside of this room (rows and columns 1 to 5) without the walls: the map's edge has to bound the
// search as the walls do.
const QByteArray walledRoom = "XXXXXXX\r\nX.....X\r\nX.....X\r\nXS...CX\r\nX.....X\r\nX.....X\r\nXXXXXXX\r\n";
// Nine open cells, the start among them. The limits of 8 and 9 and the counts expected below hang
// on this shape.
const QByteArray roomWithoutGoal = "XXXXX\r\nX...X\r\nX.S.X\r\nX...X\r\nXXXXX\r\n";
const QByteArray goalAhead = ".....\r\n.....\r\nS...C\r\n.....\r\n.....\r\n";

// An open square of the given side with the start in a corner and no goal: its states are many millions.
QByteArray OpenField(int side)
{
    QByteArray map;
    for (int row = 0; row < side; ++row)
        map += (row == 0 ? "S" + QByteArray(side - 1, '.') : QByteArray(side, '.')) + "\r\n";
    return map;
}

struct StateSolveCase {
    const char* name;
    QByteArray map;
    QStringList options;
    int exitCode;
    QByteArray err;
    QByteArray solution; // "<no file>" where none is written
    qsizetype traceLines;
    friend void PrintTo(const StateSolveCase& c, std::ostream* out) { *out << c.name; }
};

// The table's tests run as suite "Table/StateSolve", so the plain TESTs named StateSolve below,
// which do not use this fixture, form a suite of their own and do not clash with it.
class StateSolve : public ::testing::TestWithParam<StateSolveCase> {};

TEST_P(StateSolve, StatusMessageSolutionAndTrace)
{
    const StateSolveCase& c = GetParam();
    TestFiles files;
    const QString map = files.write("map.txt", c.map);
    // Only names the file: if it exists after the run, the solver wrote it.
    const QString solution = files.path("solution.txt");
    const SolveRun run =
        RunSolve(QStringList{"--search", "states", "--trace"} + c.options + QStringList{map, solution});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(QFile::exists(solution) ? TestFiles::read(solution) : QByteArray("<no file>"), c.solution);
    EXPECT_EQ(run.traceLines().size(), c.traceLines);
}

// The room without a goal has nine states, which fixes the limit's edge: with 8 the search gives
// up with status 2, with 9 it runs to its end and reports status 1. 2147483647 is the largest
// 32-bit signed value and must behave like no limit at all here. The lambda turns each case's name
// into the test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StateSolve,
    ::testing::Values(
        // The route search takes 124 expansions here for the same route.
        StateSolveCase{"walled_room", walledRoom, {}, 0, "", "0,0\r\n1,0\r\n0,0\r\n2,0\r\n", 18},
        StateSolveCase{"look_ahead_on_the_goal", goalAhead, {}, 0, "", "0,0\r\n1,0\r\n0,0\r\n2,0\r\n", 18},
        StateSolveCase{"no_route", roomWithoutGoal, {}, 1, "No route found\n", "<no file>", 9},
        StateSolveCase{"limit",
                       roomWithoutGoal,
                       {"--max-states", "8"},
                       2,
                       "Search is too large (8 states)\n",
                       "<no file>",
                       1},
        StateSolveCase{
            "limit_just_met", roomWithoutGoal, {"--max-states", "9"}, 1, "No route found\n", "<no file>", 9},
        StateSolveCase{"largest_limit",
                       roomWithoutGoal,
                       {"--max-states", "2147483647"},
                       1,
                       "No route found\n",
                       "<no file>",
                       9}),
    [](const ::testing::TestParamInfo<StateSolveCase>& info) { return std::string(info.param.name); });

// The solver's trace, status and solution are those of the plain search of the same rules, a program of
// its own, on every sample map.
TEST(StateSolve, AsThePlainSearchOnTheSampleMaps)
{
#ifndef TRASA_STATES_BASELINE
    GTEST_SKIP() << "the plain state search is built with the benchmark, which this build leaves out";
#else
    TestFiles files;
    const QStringList maps = QDir(QStringLiteral(TRASA_MAPS_DIR)).entryList({"*.txt"}, QDir::Files);
    // With no maps the loop would compare nothing and the test would pass.
    ASSERT_FALSE(maps.isEmpty());
    for (const QString& name : maps) {
        SCOPED_TRACE(name.toStdString());
        const QString map = QStringLiteral(TRASA_MAPS_DIR "/") + name;
        const QString solved = files.path("solved.txt");
        const QString plainSolved = files.path("plain.txt");
        // Both names serve every map, so a file left by the map before would pass for a solution
        // of a map that has none.
        QFile::remove(solved);
        QFile::remove(plainSolved);
        const SolveRun run = RunSolve({"--search", "states", "--trace", map, solved});
        QProcess plain;
        plain.setProcessEnvironment(SolverEnvironment());
        plain.start(QStringLiteral(TRASA_STATES_BASELINE), {"--trace", map, plainSolved});
        // Two minutes for each map; a program that does not start fails here too, and the maps
        // after it are not compared.
        ASSERT_TRUE(plain.waitForFinished(120000));
        EXPECT_EQ(run.exitCode, plain.exitCode());
        // Compared as a bool so that a difference does not print two whole traces.
        EXPECT_TRUE(run.out == plain.readAllStandardOutput()) << "the traces differ";
        EXPECT_EQ(QFile::exists(solved), QFile::exists(plainSolved));
        if (QFile::exists(solved)) {
            EXPECT_EQ(TestFiles::read(solved), TestFiles::read(plainSolved));
        }
        // The plain search tells its counts after the message.
        EXPECT_TRUE(plain.readAllStandardError().startsWith(run.err));
    }
#endif
}

TEST(StateSolve, StatsAndJsonTellTheSearchAndItsStates)
{
    TestFiles files;
    const QString map = files.write("map.txt", roomWithoutGoal);
    const SolveRun run = RunSolve({"--search", "states", "--stats", "--json", "-", map});
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json["search"].toString(), "states");
    // A missing key reads as -1, which matches none of the counts; output that is not pure JSON
    // fails the same way.
    EXPECT_EQ(json["states"].toInt(-1), 9);
    EXPECT_EQ(json["expansions"].toInt(-1), 9);
    EXPECT_EQ(json["longest_route"].toInt(-1), 2);
    EXPECT_EQ(json["end"].toString(), "no-route");
    // The comparison stops before the time, which differs from run to run.
    EXPECT_TRUE(
        run.err.startsWith("No route found\nend no-route, expansions 9, longest route 2, states 9, time "))
        << run.err.constData();
    // The route search, chosen by name, says nothing of a search.
    const SolveRun routes = RunSolve({"--search", "routes", "--json", "-", map});
    EXPECT_FALSE(QJsonDocument::fromJson(routes.out).object().contains("search"));
    EXPECT_EQ(routes.err, "Search queue is full (10000 states)\n");
}

// A search that needs more memory than the process may have ends with "Out of memory." and status 2; the
// limit of states ends the same search before it needs it.
TEST(StateSolve, OutOfMemoryAndTheLimitUnderALimitOfAddressSpace)
{
#ifdef TRASA_SANITIZED_SOLVER
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    TestFiles files;
    const QString map = files.write("map.txt", OpenField(300));
    SolveSetting limited;
    // 300 MiB, or 314572800 bytes; both runs below get the same limit, so only --max-states tells
    // them apart.
    limited.addressSpaceLimit = rlim_t(300) << 20;
    const SolveRun outOfMemory = RunSolve({"--search", "states", map}, limited);
    EXPECT_EQ(outOfMemory.exitCode, 2);
    EXPECT_EQ(outOfMemory.err, "Out of memory.\n");
    EXPECT_EQ(outOfMemory.out, "");
    const SolveRun limit = RunSolve({"--search", "states", "--max-states", "1000000", map}, limited);
    EXPECT_EQ(limit.exitCode, 2);
    EXPECT_EQ(limit.err, "Search is too large (1000000 states)\n");
}

} // namespace
