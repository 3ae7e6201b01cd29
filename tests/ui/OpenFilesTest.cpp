#include "Colours.h"
#include "DroppedFile.h"
#include "NativeFile.h"
#include "ProgramTitle.h"
#include "WindowTesting.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace trasa;

namespace {

const QByteArrayList smallMap = {"XXXXX", "XS..X", "X...X", "X..CX", "XXXXX"};

// Lets the window run its pending events: a map chosen on the command line or by a drop is loaded there.
void Settle()
{
    QTest::qWait(50);
    QCoreApplication::processEvents();
}

// What a label shows of a file's name: its text as the layout has it, and its tooltip and accessible
// description, which hold the whole name.
void ExpectNameShown(const QLabel* label, const QString& fileName)
{
    EXPECT_EQ(label->text(), fileName);
    EXPECT_EQ(label->pos(), QPoint(8, label->objectName() == QStringLiteral("Label1") ? 16 : 64));
    EXPECT_EQ(label->size(), label->sizeHint());
    QTextDocument tip;
    tip.setHtml(label->toolTip());
    EXPECT_EQ(tip.toPlainText(), fileName);
    EXPECT_EQ(label->accessibleDescription(), fileName);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Description), fileName);
}

// The window started as the program starts it with files named on its command line.
class GivenFiles : public WindowTest {
protected:
    void SetUp() override {}
    void Start(const QString& mapFile, const QString& solutionFile)
    {
        trasa::IdentifyApplication();
        form = std::make_unique<trasa::TForm1>();
        form->OpenOnceShown(mapFile, solutionFile);
        // Nothing is loaded before the window shows.
        EXPECT_EQ(form->OpenDialog1->FileName, "");
        EXPECT_EQ(form->Label1->text(), "-");
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Settle();
    }
};

TEST_F(GivenFiles, AreChosenAsTheDialogsWouldAndTheMapIsLoadedWithNothingWritten)
{
    // A name that the label cannot show whole, with a space and a non-ASCII letter in it.
    const QString map =
        files.write(QStringLiteral("my projects  trasa-\u00fc with a long name.txt"), MapText(walledSeven));
    const QString solution = files.path("solution.txt");
    Start(map, solution);
    EXPECT_EQ(form->OpenDialog1->FileName, map);
    EXPECT_EQ(form->SaveDialog1->FileName, solution);
    ExpectNameShown(form->Label1, map);
    ExpectNameShown(form->Label2, solution);
    EXPECT_LT(form->Label1->geometry().left() + form->GroupBox1->width(), form->Label1->geometry().right())
        << "the name fits the group box; the test needs a longer one";
    ASSERT_TRUE(form->Image1->hasSurface());
    EXPECT_EQ(form->mapData().MapWidth, 7);
    EXPECT_EQ(CellColour(0, 0), ToQRgb(clBlack));
    EXPECT_EQ(CellColour(2, 2), ToQRgb(clWhite));
    EXPECT_FALSE(QFileInfo::exists(solution));
    // And "Zpracovat" writes the route to the solution file.
    SeenBox saved;
    driver.expect(ModalDriver::PressOk(&saved));
    Click(form->Button3);
    EXPECT_EQ(saved.text, "Ulozeno");
    EXPECT_EQ(TestFiles::read(solution), walledSevenSolution);
}

TEST_F(GivenFiles, AMapThatFailsToLoadShowsItsOneBoxAndTheWindowGoesOn)
{
    // An existing file: a resize of the start that found its name would load it, and fail, once more.
    const QString map = files.write("empty.txt", "");
    SeenBox report;
    driver.expect(ModalDriver::PressOk(&report));
    Start(map, QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return report.shown; }, 5000));
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.text, "List index out of bounds (0)");
    ExpectNameShown(form->Label1, map);
    EXPECT_EQ(form->Label2->text(), "-");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Button1->isEnabled());
}

TEST_F(GivenFiles, WithoutNamesTheWindowStartsAsAlways)
{
    Start(QString(), QString());
    EXPECT_EQ(form->Label1->text(), "-");
    EXPECT_EQ(form->Label2->text(), "-");
    EXPECT_EQ(form->Label1->toolTip(), "");
    EXPECT_EQ(form->Label1->accessibleDescription(), "");
    EXPECT_FALSE(form->Image1->hasSurface());
}

// A solution file chosen alone is shown, and the map still comes from "Nacist mapu".
TEST_F(GivenFiles, ASolutionAloneIsChosenAtOnce)
{
    const QString solution = files.path("solution.txt");
    Start(QString(), solution);
    ExpectNameShown(form->Label2, solution);
    EXPECT_EQ(form->Label1->text(), "-");
    EXPECT_FALSE(form->Image1->hasSurface());
}

// The labels of names chosen in the dialogs hold them whole in the same way.
TEST_F(WindowTest, ALabelHoldsTheWholeNameChosenInADialog)
{
    const QString map = files.write("map <b>bold & more.txt", MapText(smallMap));
    driver.expect(ModalDriver::AcceptFile(map));
    Click(form->Button1);
    ExpectNameShown(form->Label1, map);
}

struct DropCase {
    const char* name;
    QList<QUrl> urls;
    QByteArray file; // the path that DroppedFile gives, as bytes; empty where none
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class Dropped : public ::testing::TestWithParam<DropCase> {};

TEST_P(Dropped, IsOneFileOfThisMachine)
{
    QMimeData data;
    data.setUrls(GetParam().urls);
    const QString file = DroppedFile(&data);
    EXPECT_EQ(NativeName(file), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dropped,
    ::testing::Values(DropCase{"local_file",
                               {QUrl("file:///home/user/my%20maps/m%C3%A1p.txt")},
                               "/home/user/my maps/m\xc3\xa1p.txt"},
                      DropCase{"localhost", {QUrl("file://localhost/tmp/m.txt")}, "/tmp/m.txt"},
                      DropCase{"bytes_that_are_not_utf8", {QUrl("file:///tmp/m%E1.txt")}, "/tmp/m\xe1.txt"},
                      DropCase{"several_files", {QUrl("file:///tmp/a.txt"), QUrl("file:///tmp/b.txt")}, ""},
                      DropCase{"web_address", {QUrl("https://example.invalid/m.txt")}, ""},
                      DropCase{"another_host", {QUrl("file://elsewhere.invalid/tmp/m.txt")}, ""},
                      DropCase{"nul_in_the_name", {QUrl("file:///tmp/m%00.txt")}, ""},
                      DropCase{"no_urls", {}, ""}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// Drags over the window, as the platform hands them to the widget under the pointer.
class Drops : public WindowTest {
protected:
    // Drags the data over the widget and drops it there, with the actions that the drag offers; whether the
    // widget took the drag when it entered, and whether it took the drop.
    struct Answer {
        bool entered = false;
        bool dropped = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    static Answer Drop(QWidget* target, const QMimeData& data,
                       Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        Answer answer;
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        answer.entered = enter.isAccepted();
        if (answer.entered) {
            QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            answer.dropped = drop.isAccepted();
            answer.action = drop.dropAction();
        }
        return answer;
    }
    static std::unique_ptr<QMimeData> Files(const QStringList& names)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(name));
        data->setUrls(urls);
        return data;
    }
};

// On the map area and on the notes alike, which would otherwise take the file's name as text.
TEST_F(Drops, OneFileDroppedOnTheWindowIsLoadedAsTheOpenDialogWould)
{
    const QString map = files.write("map.txt", MapText(smallMap));
    for (QWidget* target : {static_cast<QWidget*>(form.get()), form->Memo1->viewport()}) {
        form->OpenDialog1->FileName.clear();
        const Answer answer = Drop(target, *Files({map}));
        EXPECT_TRUE(answer.entered);
        EXPECT_TRUE(answer.dropped);
        // Never a move, which would have the drag's source remove the file.
        EXPECT_EQ(answer.action, Qt::CopyAction);
        Settle();
        EXPECT_EQ(form->OpenDialog1->FileName, map);
        ExpectNameShown(form->Label1, map);
        EXPECT_EQ(form->mapData().MapWidth, 5);
        EXPECT_EQ(form->Memo1->toPlainText(), "");
    }
}

TEST_F(Drops, AFileThatFailsToLoadShowsItsOneBox)
{
    const QString missing = files.path("missing.txt");
    SeenBox report;
    driver.expect(ModalDriver::PressOk(&report));
    EXPECT_TRUE(Drop(form.get(), *Files({missing})).dropped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return report.shown; }, 5000));
    EXPECT_EQ(report.text, QStringLiteral("Cannot open file ") + missing + u'.');
    ExpectNameShown(form->Label1, missing);
}

TEST_F(Drops, SeveralFilesAWebAddressAndAMoveAreRefused)
{
    const QString map = files.write("map.txt", MapText(smallMap));
    EXPECT_FALSE(Drop(form.get(), *Files({map, map})).entered);
    QMimeData web;
    web.setUrls({QUrl("https://example.invalid/map.txt")});
    EXPECT_FALSE(Drop(form.get(), web).entered);
    EXPECT_FALSE(Drop(form.get(), *Files({map}), Qt::MoveAction).entered);
    Settle();
    EXPECT_EQ(form->OpenDialog1->FileName, "");
    EXPECT_EQ(form->Label1->text(), "-");
}

// Text that is no file still goes into the notes.
TEST_F(Drops, TextDroppedOnTheNotesIsStillTheirs)
{
    QMimeData text;
    text.setText("ahoj");
    EXPECT_TRUE(Drop(form->Memo1->viewport(), text).dropped);
    EXPECT_EQ(form->Memo1->toPlainText(), "ahoj");
    EXPECT_EQ(form->Label1->text(), "-");
}

TEST_F(Drops, DuringASearchADropIsRefusedAsNacistMapuIs)
{
    const QString running =
        files.write("running.txt",
                    MapText({"XXXXXXX", "X.....X", "X.....X", "XS...CX", "X.....X", "X.....X", "XXXXXXX"}));
    const QString other = files.write("other.txt", MapText(smallMap));
    form->OpenDialog1->FileName = running;
    form->SaveDialog1->FileName = files.path("solution.txt");
    Answer during;
    bool inSearch = false;
    QTimer::singleShot(0, form.get(), [&] {
        inSearch = form->routeSearch().isRunning();
        during = Drop(form.get(), *Files({other}));
    });
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    Settle();
    EXPECT_TRUE(inSearch);
    EXPECT_FALSE(during.entered);
    EXPECT_EQ(form->OpenDialog1->FileName, running);
    EXPECT_EQ(form->mapData().MapWidth, 7);
    // And once the search has ended, the drop is taken.
    EXPECT_TRUE(Drop(form.get(), *Files({other})).dropped);
    Settle();
    EXPECT_EQ(form->OpenDialog1->FileName, other);
}

} // namespace
