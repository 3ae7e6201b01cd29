#include "SolveRunner.h"
#include "TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>

namespace {

struct Sample {
    const char* file;
    int exitCode;
    const char* error; // what stderr says
    int expansions;
    int solutionLines; // 0 without a solution
};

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
    if (s.solutionLines == 0) {
        EXPECT_FALSE(QFile::exists(solution));
    } else {
        const QByteArray text = TestFiles::read(solution);
        EXPECT_EQ(text.count("\r\n"), s.solutionLines);
        EXPECT_TRUE(text.endsWith("\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SampleMaps, ::testing::ValuesIn(samples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// A sample added to maps/ must be added to the table above.
TEST(SampleMapsTable, CoversEveryMap)
{
    const QStringList onDisk = QDir(TRASA_MAPS_DIR).entryList(QDir::Files);
    std::set<QString> inTable;
    for (const Sample& s : samples)
        inTable.insert(QString::fromLatin1(s.file));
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
        if (side < 30)
            continue;
        ++large;
        EXPECT_EQ(rows.size() - 1, side) << s.file;
        EXPECT_EQ(rows.first().trimmed(), QByteArray(side, 'X')) << s.file;
    }
    EXPECT_GE(large, 3);
}

} // namespace
