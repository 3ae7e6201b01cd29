/*
 * Runs the main window's three buttons and its resize with scripted answers to the modal dialogs
 * and boxes they raise. Each test queues its answers on the driver in the order the dialogs will
 * appear, then clicks, and afterwards reads what the Seen structs recorded. The file name held by
 * OpenDialog1 links the commands: Button1 sets it through its dialog, while Button3 and a resize
 * read the map again from that name. Button2 only picks an output name, so the tests also check
 * that it touches neither files nor the map.
 */
#include "Colours.h"
#include "PlatformLimits.h"
#include "WindowTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include <gtest/gtest.h>

using namespace trasa;

namespace {

// Five rows of five cells, walled all round. The start S is at (1, 1) and the goal C at (3, 3), so
// the colour checks below can look for red and green there.
const QByteArrayList smallMap = {"XXXXX", "XS..X", "X...X", "X..CX", "XXXXX"};

// What the two dialogs and the report between them showed.
struct SeenDialogs {
    SeenFileDialog open;
    SeenBox report;
    SeenFileDialog save;
};

class Commands : public WindowTest {
protected:
    // "Nacist mapu" with its dialog cancelled (so the empty name is reported), then "Vyber vystup" with its
    // dialog cancelled.
    void CancelBothDialogs(SeenDialogs& seen)
    {
        // Three answers serve two clicks: Button1 uses up the dialog and the report, Button2 the
        // last dialog. Another order would hand an answer to the wrong kind of window.
        driver.expect(ModalDriver::CancelFile(&seen.open))
            .expect(ModalDriver::PressOk(&seen.report))
            .expect(ModalDriver::CancelFile(&seen.save));
        Click(form->Button1);
        Click(form->Button2);
    }
};

TEST_F(Commands, CancellingTheFirstOpenDialogReportsTheEmptyName)
{
    SeenFileDialog dialog;
    SeenBox report;
    driver.expect(ModalDriver::CancelFile(&dialog)).expect(ModalDriver::PressOk(&report));
    Click(form->Button1);
    ASSERT_TRUE(dialog.shown);
    EXPECT_EQ(dialog.filledIn, "");
    ASSERT_TRUE(report.shown);
    // With no name the message ends in a space and has no full stop; with a name it ends in a full
    // stop, as the later tests expect.
    EXPECT_EQ(report.text, "Cannot open file ");
    EXPECT_EQ(report.title, "trasa_ui_command_tests");
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(form->Label1->text(), "-");
    EXPECT_EQ(form->OpenDialog1->FileName, "");
    EXPECT_FALSE(form->Image1->hasSurface());
}

TEST_F(Commands, TheDialogsAreQtsOwnModalDialogsWithNothingSet)
{
    SeenDialogs dialogs;
    CancelBothDialogs(dialogs);
    const SeenFileDialog& open = dialogs.open;
    const SeenFileDialog& save = dialogs.save;
    ASSERT_TRUE(open.shown);
    ASSERT_TRUE(save.shown);
    EXPECT_EQ(open.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(save.acceptMode, QFileDialog::AcceptSave);
    for (const SeenFileDialog* seen : {&open, &save}) {
        // AnyFile lets the user accept a name that does not exist, which both the save dialog and
        // the failed-read tests depend on.
        EXPECT_EQ(seen->fileMode, QFileDialog::AnyFile);
        EXPECT_TRUE(seen->options.testFlag(QFileDialog::DontUseNativeDialog));
        // Without this option Qt would ask before an existing file is taken, and the save test has
        // no answer queued for such a question.
        EXPECT_TRUE(seen->options.testFlag(QFileDialog::DontConfirmOverwrite));
        EXPECT_FALSE(seen->options.testFlag(QFileDialog::ReadOnly));
        EXPECT_LE(seen->nameFilters.size(), 1);
        EXPECT_EQ(seen->defaultSuffix, "");
        EXPECT_EQ(seen->modality, Qt::ApplicationModal);
    }
    EXPECT_EQ(open.windowTitle, "Open");
    EXPECT_EQ(save.windowTitle, "Save As");
}

// So that the platform keeps each of them above the main window, on Wayland too.
TEST_F(Commands, EveryDialogAndBoxBelongsToTheMainWindow)
{
    SeenDialogs seen;
    CancelBothDialogs(seen);
    ASSERT_TRUE(seen.open.shown && seen.report.shown && seen.save.shown);
    // Guards the comparisons below, which would also pass if both sides were null.
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(seen.open.transientParent, form->windowHandle());
    EXPECT_EQ(seen.report.transientParent, form->windowHandle());
    EXPECT_EQ(seen.save.transientParent, form->windowHandle());
}

// Not over the main window, where Qt would put a box that belongs to it.
TEST_F(Commands, TheErrorReportComesInTheMiddleOfTheScreen)
{
    if (!PlatformPlacesWindows())
        GTEST_SKIP() << "the platform places every window itself";
    SeenBox report;
    driver.expect(ModalDriver::PressOk(&report));
    // Button3 opens no file dialog, so with no map chosen the report is the only window to answer.
    Click(form->Button3);
    ASSERT_TRUE(report.shown);
    const QPoint screenCentre = form->screen()->availableGeometry().center();
    // The main window must be clearly off centre, or a box centred over it would pass the next
    // check too.
    ASSERT_GT((form->frameGeometry().center() - screenCentre).manhattanLength(), 50);
    // The horizontal and vertical offsets are added, so one pixel of rounding in each direction
    // still passes.
    EXPECT_LE((report.frame.center() - screenCentre).manhattanLength(), 2)
        << report.frame.center().x() << "," << report.frame.center().y();
}

TEST_F(Commands, AnAcceptedMapIsShownInTheLabelAndPainted)
{
    const QString name = files.write("map.txt", MapText(smallMap));
    driver.expect(ModalDriver::AcceptFile(name));
    Click(form->Button1);
    EXPECT_EQ(form->OpenDialog1->FileName, name);
    EXPECT_EQ(form->Label1->text(), name);
    EXPECT_EQ(form->Label1->size(), form->Label1->sizeHint());
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 16));
    // A long path runs past the group box and is cut off at its edge.
    EXPECT_GT(form->Label1->geometry().right(), form->GroupBox1->width());
    EXPECT_EQ(form->mapData().MapGrid, smallMap);
    // The four cells lie on the diagonal, so these checks would not notice columns and rows being
    // swapped.
    EXPECT_EQ(CellColour(0, 0), ToQRgb(clBlack));
    EXPECT_EQ(CellColour(1, 1), ToQRgb(clRed));
    EXPECT_EQ(CellColour(3, 3), ToQRgb(clGreen));
    EXPECT_EQ(CellColour(2, 2), ToQRgb(clWhite));
}

TEST_F(Commands, ATypedNameBecomesAFullPath)
{
    // The second answer is for the error report: the typed name belongs to no file the test has
    // written.
    driver.expect(ModalDriver::AcceptFile("typed-name.txt")).expect(ModalDriver::PressOk());
    Click(form->Button1);
    const QString name = form->OpenDialog1->FileName;
    EXPECT_TRUE(QFileInfo(name).isAbsolute()) << name.toStdString();
    EXPECT_TRUE(name.endsWith("/typed-name.txt")) << name.toStdString();
    EXPECT_EQ(form->Label1->text(), name);
}

TEST_F(Commands, CancellingAfterAChoiceReadsTheSameFileAgain)
{
    const QString name = files.write("map.txt", MapText(smallMap));
    SeenFileDialog second;
    // One dialog for each click and no box: cancelling the second dialog must still lead to a
    // successful read.
    driver.expect(ModalDriver::AcceptFile(name)).expect(ModalDriver::CancelFile(&second));
    Click(form->Button1);
    // The start moves from (1, 1) to (2, 2), a ':' cell takes its old place and there is no goal,
    // so every cell checked below differs from the first map.
    const QByteArrayList changed = {"XXXXX", "X:..X", "X.S.X", "X...X", "XXXXX"};
    files.write("map.txt", MapText(changed));
    Click(form->Button1);
    ASSERT_TRUE(second.shown);
    // The dialog offers the bare file name, although FileName holds the full path.
    EXPECT_EQ(second.filledIn, "map.txt");
    EXPECT_EQ(form->Label1->text(), name);
    EXPECT_EQ(form->mapData().MapGrid, changed);
    EXPECT_EQ(CellColour(1, 1), ToQRgb(clGray));
    EXPECT_EQ(CellColour(2, 2), ToQRgb(clRed));
    // The goal of the old map is painted over: the window shows the map as it is on disk now.
    EXPECT_EQ(CellColour(3, 3), ToQRgb(clWhite));
}

TEST_F(Commands, AFailedReadStillLeavesTheNewNameInTheLabel)
{
    const QString good = files.write("map.txt", MapText(smallMap));
    // Neither the file nor its folder has to exist for the dialog to accept the name.
    const QString missing = files.path("no-such-folder/map7");
    SeenBox report;
    driver.expect(ModalDriver::AcceptFile(good))
        .expect(ModalDriver::AcceptFile(missing))
        .expect(ModalDriver::PressOk(&report));
    Click(form->Button1);
    // A copy, taken before the second click, to show that the failed read repaints nothing.
    const PixelSurface before = form->Image1->surface();
    Click(form->Button1);
    EXPECT_EQ(form->Label1->text(), missing);
    EXPECT_EQ(form->OpenDialog1->FileName, missing);
    EXPECT_EQ(report.text, "Cannot open file " + missing + ".");
    // The label and dialog already carry the new name while the grid and picture still belong to
    // the last good map.
    EXPECT_EQ(form->mapData().MapGrid, smallMap);
    EXPECT_EQ(form->Image1->surface(), before);
    // Later commands use the new name.
    SeenBox again;
    driver.expect(ModalDriver::PressOk(&again));
    Click(form->Button3);
    EXPECT_EQ(again.text, "Cannot open file " + missing + ".");
}

TEST_F(Commands, AnEmptyMapFileIsReportedAgainOnEveryResize)
{
    const QString empty = files.write("empty.txt", "");
    SeenBox load;
    SeenBox resized;
    driver.expect(ModalDriver::AcceptFile(empty)).expect(ModalDriver::PressOk(&load));
    Click(form->Button1);
    EXPECT_EQ(load.text, "List index out of bounds (0)");
    // The resize reads the file again and raises its own box, so it needs its own answer.
    driver.expect(ModalDriver::PressOk(&resized));
    ResizeClient({900, 650});
    EXPECT_EQ(resized.text, "List index out of bounds (0)");
    EXPECT_EQ(form->Label1->text(), empty);
}

TEST_F(Commands, AnEmptyFirstLineFailsOnDivisionByZero)
{
    SeenBox report;
    // Here row 0 exists but has length 0, so the failure is a division and not the index error
    // that a file without rows gives.
    driver.expect(ModalDriver::AcceptFile(files.write("map.txt", "\r\nX\r\n")))
        .expect(ModalDriver::PressOk(&report));
    Click(form->Button1);
    EXPECT_EQ(report.text, "Division by zero.");
}

TEST_F(Commands, TheSaveDialogOnlyChoosesTheName)
{
    const QByteArray old = "keep me\r\n";
    const QString existing = files.write("old.txt", old);
    const QString fresh = files.path("fresh.txt");
    // Four clicks, four file dialogs and no report, since Button2 opens no file.
    driver.expect(ModalDriver::CancelFile())
        .expect(ModalDriver::AcceptFile(existing))
        .expect(ModalDriver::AcceptFile(fresh))
        .expect(ModalDriver::CancelFile());
    Click(form->Button2);
    EXPECT_EQ(form->Label2->text(), "-");
    EXPECT_EQ(form->SaveDialog1->FileName, "");
    // An existing file is taken without a question, and left as it is.
    Click(form->Button2);
    EXPECT_EQ(form->Label2->text(), existing);
    EXPECT_EQ(TestFiles::read(existing), old);
    Click(form->Button2);
    EXPECT_EQ(form->Label2->text(), fresh);
    EXPECT_EQ(form->Label2->size(), form->Label2->sizeHint());
    // Accepting a new name does not create the file.
    EXPECT_FALSE(QFileInfo::exists(fresh));
    Click(form->Button2);
    // Cancelling keeps the name chosen before; the "-" above remained only because nothing had
    // been chosen yet.
    EXPECT_EQ(form->Label2->text(), fresh);
    EXPECT_EQ(form->SaveDialog1->FileName, fresh);
    EXPECT_EQ(form->Label1->text(), "-");
    EXPECT_FALSE(form->Image1->hasSurface());
}

TEST_F(Commands, ZpracovatWithoutAMapKeepsTheMemoAndSearchesNothing)
{
    SeenBox none;
    SeenBox missing;
    form->Memo1->setPlainText("notes");
    driver.expect(ModalDriver::PressOk(&none));
    Click(form->Button3);
    EXPECT_EQ(none.text, "Cannot open file ");
    const QString gone = files.path("gone.txt");
    // Setting the name directly stands for an earlier choice, as Button3 takes its map from here.
    form->OpenDialog1->FileName = gone;
    driver.expect(ModalDriver::PressOk(&missing));
    Click(form->Button3);
    EXPECT_EQ(missing.text, "Cannot open file " + gone + ".");
    EXPECT_EQ(form->Memo1->toPlainText(), "notes");
    // The map is read before the search starts, so a failed read expands no cell.
    EXPECT_EQ(form->routeSearch().expansions(), 0);
    EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(Commands, ARemovedMapLeavesThePictureOnResizeAndFailsTheNextCommands)
{
    const QString name = files.write("map.txt", MapText(smallMap));
    driver.expect(ModalDriver::AcceptFile(name));
    Click(form->Button1);
    const PixelSurface before = form->Image1->surface();
    ASSERT_TRUE(QFile::remove(name));
    // No answer is queued, because a resize with the file gone keeps the old picture silently,
    // unlike the empty file, which is reported.
    ResizeClient({1000, 700});
    EXPECT_EQ(form->Image1->surface(), before);
    SeenBox run;
    SeenBox load;
    // The cancelled dialog in the middle belongs to Button1, which then tries the removed file's
    // name again.
    driver.expect(ModalDriver::PressOk(&run))
        .expect(ModalDriver::CancelFile())
        .expect(ModalDriver::PressOk(&load));
    Click(form->Button3);
    Click(form->Button1);
    EXPECT_EQ(run.text, "Cannot open file " + name + ".");
    EXPECT_EQ(load.text, "Cannot open file " + name + ".");
}

TEST_F(Commands, AFolderNameIsNoMapForTheResize)
{
    // The path exists but is a folder, so the resize must neither paint nor report.
    form->OpenDialog1->FileName = QDir::tempPath();
    ResizeClient({950, 650});
    EXPECT_FALSE(form->Image1->hasSurface());
}

} // namespace
