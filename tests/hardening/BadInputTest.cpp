#include "BoxCloser.h"
#include "ErrorReport.h"
#include "SolverEnvironment.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace trasa;

// Readable texts in the failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Bad maps and bad solution files, each through the headless solver and through the window: every one ends
// in a clear failure text or its proper outcome, and nothing is lost: a solution file that was there before
// is intact after every failed write, and no half-written or temporary file is left behind.
namespace {

// What an earlier run left at the solution file's name, which a failure must not touch.
const QByteArray oldSolution = "7,7\r\n0,0\r\n";

// A map with its goal beside its start: solved by the first expansion with the line 1,0.
const QByteArray goalBesideStart = "XXXXX\r\nX...X\r\nX.SCX\r\nX...X\r\nXXXXX\r\n";

QByteArray LargeSquareMap(int side)
{
    QByteArrayList rows;
    rows.reserve(side);
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, '.');
        line[0] = line[side - 1] = 'X';
        if (row == 0 || row == side - 1)
            line.fill('X');
        rows.append(line);
    }
    rows[1][1] = 'S';
    rows[1][2] = 'C';
    return JoinLines(rows);
}

// Bytes of every value but NUL in a fixed pseudo-random order: line breaks of all kinds, no goal.
QByteArray BinaryJunk()
{
    QByteArray bytes;
    quint32 seed = 2024;
    while (bytes.size() < 4096) {
        seed = seed * 1103515245u + 12345u;
        const char c = char((seed >> 16) & 0xFF);
        if (c != '\0' && c != 'C')
            bytes.append(c);
    }
    return bytes;
}

enum class End { Written = 0, NoRoute = 1, Failed = 2 };

struct Paths {
    QString map;
    QString solution;
};

struct BadInput {
    const char* name;
    // Makes the map file and the solution file's name (with what lies there beforehand) in the folder.
    std::function<Paths(TestFiles&)> setUp;
    End end;
    // The failure's text, %MAP% and %SOLUTION% standing for the two names; empty when there is none.
    QString failure;
    // The system's reason, which the solver adds to the text; empty when there is none.
    QString reason;
    // What the solution file's name holds afterwards; a null array when there is to be no file.
    QByteArray after;
    // The map file disappears after it was chosen (in the window: after its first load).
    bool vanishes = false;
    // Needs a user whom file permissions bind; root passes every permission check.
    bool needsPermissions = false;
};

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

// A map file and an earlier solution file beside it.
std::function<Paths(TestFiles&)> MapWithOldSolution(QByteArray map)
{
    return [map](TestFiles& files) {
        return Paths{files.write("map.txt", map), files.write("solution.txt", oldSolution)};
    };
}

// The goal-beside-start map and a solution name made by the function.
std::function<Paths(TestFiles&)> SolutionAt(std::function<QString(TestFiles&)> solution)
{
    return [solution](TestFiles& files) {
        return Paths{files.write("map.txt", goalBesideStart), solution(files)};
    };
}

QString MakeFolder(const TestFiles& files, const QString& name)
{
    const QString path = files.path(name);
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot make a folder");
    return path;
}

const std::vector<BadInput>& Table()
{
    static const std::vector<BadInput> table = {
        {"binary_junk", MapWithOldSolution(BinaryJunk()), End::Failed, "Search queue is full (10000 states)",
         "", oldSolution},
        {"nul_first", MapWithOldSolution(QByteArray("\0S\r\nC.", 6)), End::Failed,
         "List index out of bounds (0)", "", oldSolution},
        {"nul_hides_the_goal", MapWithOldSolution(QByteArray("XXXXX\nX.S.X\nX\0C.X\nXXXXX\nXXXXX", 29)),
         End::Failed, "Search queue is full (10000 states)", "", oldSolution},
        {"only_line_breaks", MapWithOldSolution("\r\n\n\r\r\n\n"), End::Failed, "Division by zero", "",
         oldSolution},
        {"empty_file", MapWithOldSolution(""), End::Failed, "List index out of bounds (0)", "", oldSolution},
        {"one_line_of_100_MB",
         [](TestFiles& files) {
             QByteArray line(100 * 1024 * 1024, '.');
             line[0] = 'S';
             line[line.size() - 1] = 'C';
             return Paths{files.write("map.txt", line), files.write("solution.txt", oldSolution)};
         },
         End::Failed, "Search queue is full (10000 states)", "", oldSolution},
        {"square_of_3000", MapWithOldSolution(LargeSquareMap(3000)), End::Written, "", "", "1,0\r\n"},
        {"no_start", MapWithOldSolution("X..\r\nC..\r\n...\r\n"), End::Written, "", "", "0,1\r\n"},
        // The last "S" is the start: from the first one the goal is not a move away.
        {"two_starts", MapWithOldSolution("XXXXX\nXS..X\nX...X\nX.SCX\nXXXXX\n"), End::Written, "", "",
         "1,0\r\n"},
        {"all_walls", MapWithOldSolution("XXXXX\nXXXXX\nXXSXX\nXXXXX\nXXXXX\n"), End::NoRoute, "", "",
         oldSolution},
        {"map_name_is_a_folder",
         [](TestFiles& files) {
             return Paths{MakeFolder(files, "maps"), files.write("solution.txt", oldSolution)};
         },
         End::Failed, "Cannot open file %MAP%", "Is a directory", oldSolution},
        {"map_in_a_missing_folder",
         [](TestFiles& files) {
             return Paths{files.path("missing/map.txt"), files.write("solution.txt", oldSolution)};
         },
         End::Failed, "Cannot open file %MAP%", "No such file or directory", oldSolution},
        {"map_vanishes_after_the_choice", MapWithOldSolution(goalBesideStart), End::Failed,
         "Cannot open file %MAP%", "No such file or directory", oldSolution, true},
        {"solution_in_a_missing_folder",
         SolutionAt([](TestFiles& files) { return files.path("missing/out.txt"); }), End::Failed,
         "Cannot create file %SOLUTION%", "No such file or directory", QByteArray()},
        {"solution_name_is_a_folder", SolutionAt([](TestFiles& files) { return MakeFolder(files, "out"); }),
         End::Failed, "Cannot create file %SOLUTION%", "Is a directory", QByteArray()},
        {"solution_read_only", SolutionAt([](TestFiles& files) {
             const QString name = files.write("solution.txt", oldSolution);
             QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return name;
         }),
         End::Failed, "Cannot create file %SOLUTION%", "Permission denied", oldSolution, false, true},
        {"solution_folder_allows_no_new_file", SolutionAt([](TestFiles& files) {
             const QString folder = MakeFolder(files, "locked");
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
             return folder + "/solution.txt";
         }),
         End::Failed, "Cannot create file %SOLUTION%", "Permission denied", QByteArray(), false, true},
        {"no_solution_name", SolutionAt([](TestFiles&) { return QString(); }), End::Failed,
         "Cannot create file ", "No such file or directory", QByteArray()},
    };
    return table;
}

QString Expected(const BadInput& c, const Paths& paths)
{
    QString text = c.failure;
    return text.replace("%MAP%", paths.map).replace("%SOLUTION%", paths.solution);
}

// Everything in the folders of the two names, so that a stray temporary file shows.
QStringList Listing(const Paths& paths)
{
    QStringList names;
    for (const QString& file : {paths.map, paths.solution}) {
        if (file.isEmpty())
            continue;
        const QDir dir = QFileInfo(file).absoluteDir();
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            names << dir.filePath(entry);
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

void ExpectSolutionAfter(const BadInput& c, const Paths& paths)
{
    if (c.after.isNull()) {
        EXPECT_FALSE(QFileInfo(paths.solution).isFile()) << "a solution file was made";
    } else {
        EXPECT_EQ(TestFiles::read(paths.solution), c.after);
    }
}

class BadInputTable : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override
    {
        if (GetParam().needsPermissions && geteuid() == 0)
            GTEST_SKIP()
                << "runs as root, whom file permissions do not stop: the failed write cannot be shown";
    }
    void TearDown() override
    {
        // Let the temporary folder be removed again.
        for (const QString& locked : {files.path("locked")})
            if (QFileInfo::exists(locked))
                QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    TestFiles files;
};

TEST_P(BadInputTable, ThroughTheSolver)
{
    const BadInput& c = GetParam();
    const Paths paths = c.setUp(files);
    if (c.vanishes) {
        ASSERT_TRUE(QFile::remove(paths.map));
    }
    const QStringList before = Listing(paths);

    QProcess solver;
    solver.setProcessEnvironment(SolverEnvironment());
    solver.start(QStringLiteral(TRASA_SOLVE), {paths.map, paths.solution});
    ASSERT_TRUE(solver.waitForFinished(-1));
    const QString err = QString::fromLocal8Bit(solver.readAllStandardError());
    ASSERT_EQ(solver.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(solver.exitCode(), int(c.end)) << err.toStdString();
    // The one line on stderr is the failure's text.
    switch (c.end) {
    case End::Written:
        EXPECT_EQ(err, "");
        break;
    case End::NoRoute:
        EXPECT_EQ(err, "No route found\n");
        break;
    case End::Failed:
        EXPECT_EQ(err, Expected(c, paths) + (c.reason.isEmpty() ? "" : ": " + c.reason) + "\n");
        break;
    }
    ExpectSolutionAfter(c, paths);
    if (c.end != End::Written) {
        EXPECT_EQ(Listing(paths), before);
    }
}

TEST_P(BadInputTable, ThroughTheWindow)
{
    const BadInput& c = GetParam();
    const Paths paths = c.setUp(files);
    TForm1 window;
    window.show();
    // The resizes of the first showing find no map file chosen yet.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    window.OpenDialog1->FileName = paths.map;
    window.SaveDialog1->FileName = paths.solution;
    BoxCloser boxes;
    if (c.vanishes) {
        // The map is chosen and shown; then it goes, and a resize no longer reads it.
        window.resize(window.width() + 10, window.height());
        QApplication::processEvents();
        ASSERT_TRUE(window.Image1->hasSurface());
        ASSERT_TRUE(QFile::remove(paths.map));
        window.resize(window.width() + 10, window.height());
        QApplication::processEvents();
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    const QStringList before = Listing(paths);

    window.Button3->click();
    QApplication::processEvents();

    switch (c.end) {
    case End::Written:
        EXPECT_EQ(boxes.texts, QStringList{"Ulozeno"});
        break;
    case End::NoRoute:
        EXPECT_EQ(boxes.texts, QStringList{});
        break;
    case End::Failed:
        EXPECT_EQ(boxes.texts, QStringList{ReportText(Expected(c, paths))});
        break;
    }
    ExpectSolutionAfter(c, paths);
    if (c.end != End::Written) {
        EXPECT_EQ(Listing(paths), before);
    }
    // The window goes on: its commands are there again.
    EXPECT_TRUE(window.Button3->isEnabled());
    EXPECT_TRUE(window.Button1->isEnabled());
}

// The open dialog accepts the name of a file that is removed the moment before: the label shows the new
// name, the load fails on it, and the map, the picture and the earlier solution stay as they were.
TEST(BadInputWindow, MapVanishesBetweenTheDialogAndTheLoad)
{
    TestFiles files;
    const QString good = files.write("good.txt", goalBesideStart);
    const QString vanishing = files.write("vanishing.txt", "XXX\nXSX\nXXX\n");
    const QString solution = files.write("solution.txt", oldSolution);
    TForm1 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    window.OpenDialog1->FileName = good;
    window.SaveDialog1->FileName = solution;
    window.resize(window.width() + 10, window.height());
    QApplication::processEvents();
    ASSERT_EQ(window.mapData().MapGrid.size(), 5);
    const PixelSurface picture = window.Image1->surface();

    BoxCloser boxes;
    QTimer dialogs;
    bool chosen = false;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->selectFile(vanishing);
            QFile::remove(vanishing);
            chosen = true;
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    dialogs.start(5);
    window.Button1->click();
    QApplication::processEvents();

    EXPECT_TRUE(chosen);
    EXPECT_EQ(window.Label1->text(), vanishing);
    EXPECT_EQ(boxes.texts, QStringList{ReportText("Cannot open file " + vanishing)});
    EXPECT_EQ(window.mapData().MapGrid, SplitLines(goalBesideStart));
    EXPECT_EQ(window.Image1->surface(), picture);
    EXPECT_EQ(TestFiles::read(solution), oldSolution);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTable, ::testing::ValuesIn(Table()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
