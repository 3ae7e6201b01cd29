/*
 * Runs the solver on the sample maps and compares its exit status, messages, trace, solution and
 * summary with one table of expected outcomes. The table feeds the parameterised tests, which take
 * one row each, and the test that runs the README's recipe over all rows at once. Two further
 * tests check the table against the maps directory, so that no map goes untested. A change in the
 * search that alters its number of expansions shows up here as a mismatch with the table.
 */
#include "SolveRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace {

// The expected outcome of one map. Status 0 goes with a solution, 1 with a search that found no
// route and 2 with a failure; EndOf() and ExpectSummary() build on that.
struct Sample {
    const char* file;
    int exitCode;
    // Compared whole, so it includes the final line break.
    const char* error; // what stderr says
    // Also the number of trace lines, one for each expanded state.
    int expansions;
    int solutionLines; // 0 without a solution
};

// GoogleTest finds this overload by argument-dependent lookup and names the map in its messages
// instead of dumping the struct's bytes.
void PrintTo(const Sample& s, std::ostream* os)
{
    *os << s.file;
}

// Every map in maps/, with the outcome that a user who opens it sees.
const Sample samples[] = {
    {"goal-beside-start.txt", 0, "", 1, 1},
    {"start-walled-in.txt", 1, "No route found\n", 1, 0},
    {"room-without-goal.txt", 2, "Search queue is full (10000 states)\n", 1429, 0},
    {"dead-end-lane.txt", 2, "Route is too long (2551 positions)\n", 2552, 0},
    {"start-on-wall.txt", 0, "", 1, 1},
    {"walled-room.txt", 0, "", 124, 4},
    {"open-field.txt", 0, "", 793, 5},
    {"hairpin-track.txt", 0, "", 307, 4},
    {"chicane-track.txt", 0, "", 969, 5},
    {"grand-circuit.txt", 0, "", 528, 4},
};

class SampleMaps : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleMaps, SolveAsExpected)
{
    const Sample& s = GetParam();
    TestFiles files;
    const QString solution = files.path("solution.txt");
    const SolveRun run = RunSolve({"--trace", QDir(TRASA_MAPS_DIR).filePath(s.file), solution});
    EXPECT_EQ(run.exitCode, s.exitCode);
    EXPECT_EQ(run.err, s.error);
    EXPECT_EQ(run.traceLines().size(), s.expansions);
    // Without a solution the file must not exist at all; an empty one would fail.
    if (s.solutionLines == 0) {
        EXPECT_FALSE(QFile::exists(solution));
    } else {
        const QByteArray text = TestFiles::read(solution);
        // Every move's line ends in CRLF, the last one too, so counting the breaks counts the
        // moves.
        EXPECT_EQ(text.count("\r\n"), s.solutionLines);
        EXPECT_TRUE(text.endsWith("\r\n"));
    }
}

// The map's cells a side and its rows, as the summary gives them.
std::pair<int, int> MapSize(const QString& path)
{
    const QByteArray text = TestFiles::read(path);
    // Trimming drops a carriage return before the line break. Rows are counted by their breaks, so
    // a map's last row counts only if it ends in one.
    return {int(text.left(text.indexOf('\n')).trimmed().size()), int(text.count('\n'))};
}

// The summary's word for how a search ended. It holds only for maps that load: one that cannot be
// opened also has status 2, but its word is "not-loaded".
const char* EndOf(int exitCode)
{
    return exitCode == 0 ? "solved" : exitCode == 1 ? "no-route" : "failed";
}

// The summary of one run: the JSON object and the line of --stats give the same facts, and they are the
// search's own (its trace and its solution).
void ExpectSummary(const SolveRun& run, const QString& map, const Sample& s)
{
    // A single break, at the very end, means that standard output holds one line and nothing
    // beside it.
    ASSERT_TRUE(run.out.endsWith('\n') && run.out.count('\n') == 1) << run.out.constData();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.constData();
    // QJsonObject returns its keys sorted, hence the alphabetical list. A key added to the summary
    // or dropped from it fails here.
    EXPECT_EQ(json.keys(), QStringList({"end", "expansions", "failure", "height", "longest_route", "map",
                                        "moves", "status", "time_ms", "width"}));
    EXPECT_EQ(json["map"].toString(), map);
    const auto [width, height] = MapSize(map);
    // The default of -1 is what a missing or non-numeric field gives, so it cannot pass for a
    // genuine 0.
    EXPECT_EQ(json["width"].toInt(-1), width);
    EXPECT_EQ(json["height"].toInt(-1), height);
    EXPECT_EQ(json["end"].toString(), EndOf(s.exitCode));
    EXPECT_EQ(json["expansions"].toInt(-1), s.expansions);
    // Only a lower bound, as the table does not hold this length. Where there is no solution the
    // bound is 0, which still rejects a missing field.
    EXPECT_GE(json["longest_route"].toInt(-1), s.solutionLines);
    if (s.solutionLines == 0)
        EXPECT_TRUE(json["moves"].isNull());
    else
        EXPECT_EQ(json["moves"].toInt(-1), s.solutionLines);
    EXPECT_GE(json["time_ms"].toDouble(-1), 0.0);
    EXPECT_EQ(json["status"].toInt(-1), s.exitCode);
    // Only status 2 counts as a failure: start-walled-in.txt ends in 1 with a message on stderr,
    // yet its "failure" is null. The JSON text lacks the line break that stderr has.
    if (s.exitCode == 2)
        EXPECT_EQ(json["failure"].toString() + "\n", s.error);
    else
        EXPECT_TRUE(json["failure"].isNull());

    // The text ends in a line break, so the split leaves an empty last element and the line of
    // --stats is the last but one.
    const QByteArrayList lines = run.err.split('\n');
    ASSERT_GE(lines.size(), 2);
    const QRegularExpression stats(
        "^end ([a-z-]+), expansions (\\d+), longest route (\\d+)(, moves (\\d+))?, time (\\d+\\.\\d{3}) ms$");
    const QRegularExpressionMatch match = stats.match(QString::fromUtf8(lines[lines.size() - 2]));
    ASSERT_TRUE(match.hasMatch()) << run.err.constData();
    EXPECT_EQ(match.captured(1), json["end"].toString());
    EXPECT_EQ(match.captured(2).toInt(), s.expansions);
    EXPECT_EQ(match.captured(3).toInt(), json["longest_route"].toInt());
    // Without a solution the optional moves part is absent, group 5 is empty and toInt() gives 0,
    // which is the table's value for that case.
    EXPECT_EQ(match.captured(5).toInt(), s.solutionLines);
    // Whatever precedes the statistics must be exactly the table's message. "No route found" makes
    // three elements: mid() keeps the first, and the break that join() leaves out is put back.
    // With no message there are two elements, and both sides are empty.
    EXPECT_EQ(lines.mid(0, lines.size() - 2).join('\n') + (lines.size() > 2 ? "\n" : ""), s.error);
}

TEST_P(SampleMaps, SummariseTheirSearch)
{
    const Sample& s = GetParam();
    TestFiles files;
    const QString map = QDir(TRASA_MAPS_DIR).filePath(s.file);
    const QString solution = files.path("solution.txt");
    // The "-" sends the JSON object to standard output, while the line of --stats goes to stderr
    // behind any message.
    const SolveRun run = RunSolve({"--json", "-", "--stats", map, solution});
    EXPECT_EQ(run.exitCode, s.exitCode);
    // A failed ASSERT in there leaves only that function, so the check below still runs.
    ExpectSummary(run, map, s);
    EXPECT_EQ(QFile::exists(solution), s.solutionLines > 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SampleMaps, ::testing::ValuesIn(samples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string name = info.param.file;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "dead-end-lane.txt" becomes "dead_end_lane".
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// A map that cannot be opened is summarised too: no size, no search.
TEST(SampleMapsSummary, OfAMapThatCannotBeOpened)
{
    TestFiles files;
    const QString map = files.path("missing.txt");
    const SolveRun run = RunSolve({"--json", "-", "--stats", map});
    EXPECT_EQ(run.exitCode, 2);
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json["map"].toString(), map);
    EXPECT_TRUE(json["width"].isNull());
    EXPECT_TRUE(json["height"].isNull());
    EXPECT_EQ(json["end"].toString(), "not-loaded");
    EXPECT_EQ(json["expansions"].toInt(-1), 0);
    EXPECT_TRUE(json["moves"].isNull());
    EXPECT_EQ(json["status"].toInt(-1), 2);
    EXPECT_EQ(json["failure"].toString(), "Cannot open file " + map + ": No such file or directory");
    // The time cannot be known beforehand, so it is taken from the JSON; the two outputs must
    // agree on it to three decimals.
    EXPECT_EQ(QString::fromUtf8(run.err), json["failure"].toString() +
                                              "\nend not-loaded, expansions 0, longest route 0, time " +
                                              QString::number(json["time_ms"].toDouble(), 'f', 3) + " ms\n");
}

// The recipe of the README's "Many maps" runs as it is written on the sample maps: one JSON object a line,
// one for every map, each the summary of that map's search.
TEST(ManyMaps, TheReadmeRecipeSolvesTheSampleMaps)
{
    const QString readme = QString::fromUtf8(TestFiles::read(TRASA_README));
    const qsizetype section = readme.indexOf("\n## Many maps\n");
    ASSERT_GE(section, 0);
    const qsizetype begin = readme.indexOf("```sh\n", section);
    // Six is the length of the opening fence with its line break. It is skipped here so that the
    // search finds the closing fence, and again below to cut out the commands alone.
    const qsizetype end = readme.indexOf("```\n", begin + 6);
    ASSERT_TRUE(begin > 0 && end > begin);
    const QString recipe = readme.mid(begin + 6, end - begin - 6);

    TestFiles files;
    // The recipe runs in this directory and finds the samples under "maps/", the prefix that their
    // names carry in its results.
    ASSERT_TRUE(QDir().mkdir(files.path("maps")));
    for (const Sample& s : samples)
        ASSERT_TRUE(QFile::copy(QDir(TRASA_MAPS_DIR).filePath(s.file), files.path("maps/") + s.file));
    QProcess shell;
    QProcessEnvironment environment = SolverEnvironment();
    // Put first, so that the directory of the solver under test wins over any other on the path.
    environment.insert("PATH", QFileInfo(TRASA_SOLVE).absolutePath() + ':' + environment.value("PATH"));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(files.path("."));
    shell.start("bash", {"-c", recipe});
    // Two minutes, in milliseconds, for all the maps together.
    ASSERT_TRUE(shell.waitForFinished(120000));
    // xargs ends in 123 when some map did not end in status 0, as three of the samples do not.
    EXPECT_EQ(shell.exitCode(), 123) << shell.readAllStandardError().constData();

    const QByteArray results = TestFiles::read(files.path("results.jsonl"));
    ASSERT_TRUE(results.endsWith('\n'));
    QByteArrayList lines = results.split('\n');
    // The empty element behind the final line break would not parse as JSON.
    lines.removeLast();
    std::set<QString> maps;
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(line, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        const QString name = json["map"].toString();
        maps.insert(name);
        // No order of the results is assumed: each line finds its row by the map's name.
        const Sample* s = std::find_if(std::begin(samples), std::end(samples), [&](const Sample& sample) {
            return "maps/" + QString(sample.file) == name;
        });
        // Has to stop the test here, as s is dereferenced next.
        ASSERT_NE(s, std::end(samples)) << line.constData();
        EXPECT_EQ(json["status"].toInt(-1), s->exitCode) << line.constData();
        EXPECT_EQ(json["expansions"].toInt(-1), s->expansions) << line.constData();
        // The solution is named after its map: "maps/walled-room.txt" gives
        // "solutions/walled-room.sol".
        const QString solution = files.path("solutions/" + QFileInfo(name).completeBaseName() + ".sol");
        EXPECT_EQ(QFile::exists(solution), s->solutionLines > 0) << solution.toStdString();
    }
    EXPECT_EQ(lines.size(), qsizetype(std::size(samples)));
    // With as many lines as samples and as many distinct names, each sample was summarised exactly
    // once.
    EXPECT_EQ(maps.size(), std::size(samples));
}

// A sample added to maps/ must be added to the table above.
TEST(SampleMapsTable, CoversEveryMap)
{
    const QStringList onDisk = QDir(TRASA_MAPS_DIR).entryList(QDir::Files);
    std::set<QString> inTable;
    for (const Sample& s : samples)
        inTable.insert(QString::fromLatin1(s.file));
    // Equality works both ways: a file without a row fails, and so does a row without a file.
    EXPECT_EQ(std::set<QString>(onDisk.cbegin(), onDisk.cend()), inTable);
}

// The sample tracks are square, as big as promised, and walled all around.
TEST(SampleMapsTable, TracksAreLargeWalledSquares)
{
    int large = 0;
    for (const Sample& s : samples) {
        QFile file(QDir(TRASA_MAPS_DIR).filePath(s.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArrayList rows = file.readAll().split('\n');
        const qsizetype side = rows.first().trimmed().size();
        // Maps of fewer than 30 columns are small examples, which need not be square.
        if (side < 30)
            continue;
        ++large;
        // The element behind the last line break is no row, hence the 1 taken off.
        EXPECT_EQ(rows.size() - 1, side) << s.file;
        EXPECT_EQ(rows.first().trimmed(), QByteArray(side, 'X')) << s.file;
    }
    // Keeps the test from passing with nothing checked, should every map fall below the limit
    // above.
    EXPECT_GE(large, 3);
}

} // namespace
