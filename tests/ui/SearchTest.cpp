/*
 * Runs whole searches through the window and checks what they leave behind: the solution file, the
 * message boxes, the painted cells and the state of the buttons. A test names the map and the
 * solution file, queues the answers to coming modal widgets on the driver, and then clicks
 * Button3; that click returns only when the search has ended. Whatever has to happen during a
 * search is therefore posted beforehand as a timer without delay, which fires when the search
 * processes events. The tests with parameters derive from the same fixture and reuse its helpers.
 */
#include "Colours.h"
#include "PlatformLimits.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace trasa;

namespace {

// The start alone among walls: one expansion, then the queue is empty.
const QByteArrayList walledIn = {"XXXXX", "XXXXX", "XXSXX", "XXXXX", "XXXXX"};

class Search : public WindowTest {
protected:
    // Chooses the map and the solution file as the dialogs would leave them.
    void Choose(const QByteArrayList& map, bool withSolution = true)
    {
        // The map goes to the same file name each time, so a test can write "map.txt" again and
        // change what the chosen path holds.
        mapName = files.write("map.txt", MapText(map));
        // Setting the name opens no dialog and loads nothing; the click on Button3 is then what
        // reads the map.
        form->OpenDialog1->FileName = mapName;
        if (withSolution)
            form->SaveDialog1->FileName = solutionName;
    }
    // Clicks "Zpracovat"; the action runs inside the search, at its first event processing.
    void RunWithin(const std::function<void()>& action)
    {
        // The lambda below refers to this local and to the action, so the timer has to fire inside
        // the click, while this call is still on the stack.
        bool ran = false;
        // Posted before the click, because the click does not return until the search is over.
        QTimer::singleShot(0, form.get(), [&] {
            ran = true;
            runningInAction = form->routeSearch().isRunning();
            action();
        });
        Click(form->Button3);
        EXPECT_TRUE(ran);
        // Tells an action that ran inside the search from one that some other event processing ran
        // before or after it.
        EXPECT_TRUE(runningInAction);
    }
    void ExpectCommandsBack() const
    {
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_TRUE(form->Button2->isEnabled());
        EXPECT_TRUE(form->Button3->isEnabled());
        EXPECT_FALSE(form->routeSearch().isRunning());
    }

    QString mapName;
    // Only a path: nothing creates the file here, so its presence after a run shows that the
    // search wrote it.
    const QString solutionName = files.path("solution.txt");
    bool runningInAction = false;
};

TEST_F(Search, AFullRunWritesTheSolutionAndSaysUlozeno)
{
    Choose(walledSeven);
    // Gives the run something to clear: the notes must be empty at the end.
    form->Memo1->setPlainText("typed by the user");
    SeenBox saved;
    QByteArray fileWhenShown;
    // Reads the file while the box is still open, which proves that the solution is complete
    // before the user is told so.
    driver.expect([&](QWidget* modal) {
        fileWhenShown = TestFiles::read(solutionName);
        // PressOk only builds a step; calling it here with the modal widget records the box and
        // closes it.
        ModalDriver::PressOk (&saved)(modal);
    });
    Click(form->Button3);
    ASSERT_TRUE(saved.shown);
    EXPECT_EQ(saved.text, "Ulozeno");
    EXPECT_EQ(saved.title, "trasa_ui_search_tests");
    EXPECT_EQ(saved.icon, QMessageBox::NoIcon);
    EXPECT_EQ(saved.buttons, QStringList{"OK"});
    EXPECT_EQ(saved.transientParent, form->windowHandle());
    EXPECT_EQ(fileWhenShown, walledSevenSolution);
    EXPECT_EQ(TestFiles::read(solutionName), walledSevenSolution);
    // The same map takes the same number of expansions each time. Tests that disturb the search
    // expect 124 again to show that its course did not change.
    EXPECT_EQ(form->routeSearch().expansions(), 124);
    EXPECT_EQ(form->Memo1->toPlainText(), "");
    // The route is painted on the window's image area: position 1 at (1,3), positions 2 and 3 at (2,3).
    EXPECT_EQ(CellColour(1, 3), ToQRgb(RouteColour(1)));
    // Position 3 is painted over position 2 in the same cell, so its colour is the one that
    // remains.
    EXPECT_EQ(CellColour(2, 3), ToQRgb(RouteColour(3)));
    EXPECT_EQ(CellColour(5, 3), ToQRgb(clGreen));
    EXPECT_EQ(CellColour(0, 0), ToQRgb(clBlack));
    ExpectCommandsBack();
}

// What the screen shows of Image1, read back from the platform (on X, from the server's own pixels).
QImage ShownImage(const TForm1& form)
{
    // The grab takes coordinates of the window, so the corner of Image1 is mapped into it first.
    // QImage holds images of different formats to be unequal, hence the conversion to one fixed
    // format before the comparison.
    const QPoint origin = form.Image1->mapTo(&form, QPoint(0, 0));
    const QSize size = form.Image1->surface().size();
    return form.screen()
        ->grabWindow(form.winId(), origin.x(), origin.y(), size.width(), size.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

TEST_F(Search, WithinAFrameOfItsEndTheScreenShowsTheSurfaceExactly)
{
    if (!PlatformReadsScreenBack())
        GTEST_SKIP() << "the platform does not let a client read the screen back";
    Choose(walledSeven);
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    const auto& surface = form->Image1->surface();
    ASSERT_EQ(surface.size(), QSize(513, 513));
    // And no repaint is left to come.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Both conditions must hold at the same moment: the pixels match, and no repaint is
            // waiting that could still change them.
            return ShownImage(*form) == form->Image1->surfaceImage() &&
                   form->Image1->pendingRepaint().isEmpty();
        },
        2000));
}

struct SampleTrack {
    const char* file; // in maps/
    QByteArray solution;
};

// GoogleTest finds this by the namespace of its argument, so it stays beside the type; without it
// a failure would print the raw bytes of the struct.
void PrintTo(const SampleTrack& track, std::ostream* os)
{
    *os << track.file;
}

// The fixture already is a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SampleTracks : public Search, public ::testing::WithParamInterface<SampleTrack> {};

// As a user works the window: the map and the solution file chosen in the dialogs, then "Zpracovat".
TEST_P(SampleTracks, AreSolvedThroughTheDialogs)
{
    const QString map = QStringLiteral(TRASA_SOURCE_DIR "/maps/") + QString::fromLatin1(GetParam().file);
    SeenBox saved;
    // The steps are used in order, so they follow the clicks below: open dialog, save dialog, then
    // the box at the end of the search.
    driver.expect(ModalDriver::AcceptFile(map))
        .expect(ModalDriver::AcceptFile(solutionName))
        .expect(ModalDriver::PressOk(&saved));
    Click(form->Button1);
    Click(form->Button2);
    Click(form->Button3);
    EXPECT_EQ(form->Label1->text(), map);
    EXPECT_EQ(form->Label2->text(), solutionName);
    EXPECT_EQ(saved.text, "Ulozeno");
    EXPECT_EQ(TestFiles::read(solutionName), GetParam().solution);
    ExpectCommandsBack();
}

INSTANTIATE_TEST_SUITE_P(Maps, SampleTracks,
                         ::testing::Values(SampleTrack{"walled-room.txt", walledSevenSolution},
                                           SampleTrack{"open-field.txt",
                                                       "0,0\r\n1,-1\r\n1,0\r\n1,1\r\n2,0\r\n"},
                                           SampleTrack{"goal-beside-start.txt", "1,0\r\n"}),
                         [](const ::testing::TestParamInfo<SampleTrack>& info) {
                             // Test names may hold only letters, digits and underscores:
                             // "walled-room.txt" is cut at the dot and becomes "walled_room".
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(Search, ZpracovatReadsTheMapAgainFromDisk)
{
    Choose(walledIn);
    driver.expect(ModalDriver::AcceptFile(mapName));
    Click(form->Button1);
    // The path stays the same and only the contents change. A run on the grid that Button1 loaded
    // would still have the walled-in start and find no route.
    files.write("map.txt", MapText(walledSeven));
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_EQ(form->mapData().MapGrid, walledSeven);
    EXPECT_EQ(TestFiles::read(solutionName), walledSevenSolution);
}

TEST_F(Search, WithoutASolutionFileTheWriteFailsAndUlozenoIsNotShown)
{
    Choose(walledSeven, false);
    SeenBox report;
    driver.expect(ModalDriver::PressOk(&report));
    Click(form->Button3);
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.text, "Cannot create file ");
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    // The route is painted before the file is written, so it stays visible when the write fails.
    EXPECT_EQ(CellColour(1, 3), ToQRgb(RouteColour(1)));
    ExpectCommandsBack();
}

struct EndCase {
    const char* name;
    QByteArrayList map;
    bool withSolution;
    const char* box; // the text of the one box shown at the end; nullptr for none
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchEnds : public Search, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SearchEnds, CommandsAreRefusedDuringTheSearchAndComeBackAfterIt)
{
    const EndCase& c = GetParam();
    Choose(c.map, c.withSolution);
    SeenBox box;
    if (c.box)
        driver.expect(ModalDriver::PressOk(&box));
    // Each flag starts as the opposite of what is expected, so an action that never ran cannot
    // pass.
    bool loadEnabled = true;
    bool runEnabled = true;
    bool chooseEnabled = false;
    RunWithin([&] {
        loadEnabled = form->Button1->isEnabled();
        runEnabled = form->Button3->isEnabled();
        chooseEnabled = form->Button2->isEnabled();
        // Clicks on the refused commands do nothing: no dialog, no second search.
        Click(form->Button1);
        Click(form->Button3);
    });
    EXPECT_FALSE(loadEnabled);
    EXPECT_FALSE(runEnabled);
    EXPECT_TRUE(chooseEnabled);
    if (c.box) {
        EXPECT_EQ(box.text, c.box);
    }
    ExpectCommandsBack();
}

// The three ends differ in what follows the search: a written file, no route and so no box, and a
// failed write. The buttons must come back after each.
INSTANTIATE_TEST_SUITE_P(Ends, SearchEnds,
                         ::testing::Values(EndCase{"solved", walledSeven, true, "Ulozeno"},
                                           EndCase{"queue_empty", walledIn, true, nullptr},
                                           EndCase{"write_fails", walledSeven, false, "Cannot create file "}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Search, FocusReturnsToZpracovatAfterTheSearch)
{
    // This search ends without a box, so no other window takes the focus during the run.
    Choose(walledIn);
    // Without an active window the application has no focus widget, and the checks below would
    // have nothing to compare.
    ASSERT_TRUE(Activate());
    form->Button3->setFocus();
    QWidget* focusInSearch = nullptr;
    QTimer::singleShot(0, form.get(), [&] { focusInSearch = QApplication::focusWidget(); });
    QTest::keyClick(form->Button3, Qt::Key_Space);
    // Button3 is disabled while the search runs and cannot keep the focus, so the window has to
    // give it back.
    EXPECT_NE(focusInSearch, form->Button3);
    EXPECT_EQ(QApplication::focusWidget(), form->Button3);
}

TEST_F(Search, VyberVystupDuringTheSearchChangesTheFileItWrites)
{
    Choose(walledSeven);
    const QString other = files.path("other.txt");
    // The first step answers the save dialog opened during the search, the second the box after
    // it.
    driver.expect(ModalDriver::AcceptFile(other)).expect(ModalDriver::PressOk());
    RunWithin([&] { Click(form->Button2); });
    EXPECT_EQ(form->Label2->text(), other);
    EXPECT_EQ(TestFiles::read(other), walledSevenSolution);
    EXPECT_FALSE(QFileInfo::exists(solutionName));
}

TEST_F(Search, AResizeDuringTheSearchRepaintsItsGridWithoutReadingTheFile)
{
    Choose(walledSeven);
    driver.expect(ModalDriver::PressOk());
    QSize surfaceAfter;
    QRgb freeCell = 0;
    QRgb wallCell = 0;
    int side = 0;
    RunWithin([&] {
        // Had the resize read the file, it would find walls everywhere.
        files.write("map.txt", MapText(QByteArrayList(7, "XXXXXXX")));
        ResizeClient({1100, 800});
        surfaceAfter = form->Image1->surface().size();
        side = CellSide();
        // Taken during the search, before the route is painted. Cell (3,1) is free in the searched
        // grid but a wall in the rewritten file, so white shows which of the two was painted.
        freeCell = CellColour(3, 1);
        wallCell = CellColour(0, 3);
    });
    EXPECT_EQ(surfaceAfter, QSize(751, 700));
    // The height sets the cell size: 700 / 7 = 100, while the width of 751 would allow 107.
    EXPECT_EQ(side, 100);
    EXPECT_EQ(freeCell, ToQRgb(clWhite));
    EXPECT_EQ(wallCell, ToQRgb(clBlack));
    // The search went on with its grid to the same end.
    EXPECT_EQ(form->mapData().MapGrid, walledSeven);
    EXPECT_EQ(TestFiles::read(solutionName), walledSevenSolution);
    EXPECT_EQ(form->routeSearch().expansions(), 124);
}

TEST_F(Search, ClosingTheWindowStopsTheSearchAtOnce)
{
    Choose(walledSeven);
    qint64 expandedAtClose = -1;
    RunWithin([&] {
        expandedAtClose = form->routeSearch().expansions();
        form->close();
    });
    EXPECT_GE(expandedAtClose, 1);
    // The count was taken just before the close, so one further expansion would make the two
    // differ.
    EXPECT_EQ(form->routeSearch().expansions(), expandedAtClose);
    EXPECT_FALSE(form->routeSearch().isRunning());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(solutionName));
}

TEST_F(Search, EventsWaitingWhenTheSearchStartsAreHandledAtItsFirstExpansion)
{
    Choose(walledSeven);
    driver.expect(ModalDriver::PressOk());
    std::vector<qint64> seenAt;
    for (int i = 0; i < 3; ++i)
        QTimer::singleShot(0, form.get(), [&] { seenAt.push_back(form->routeSearch().expansions()); });
    Click(form->Button3);
    // Events handled before the first expansion would have seen 0, and one event per expansion
    // would have given 1, 2, 3.
    EXPECT_EQ(seenAt, (std::vector<qint64>{1, 1, 1}));
    EXPECT_EQ(form->routeSearch().expansions(), 124);
}

TEST_F(Search, ALongSearchHandsTheWindowItsEventsWhenTheyAreDueNotAfterEveryExpansion)
{
    form->OpenDialog1->FileName = QStringLiteral(TRASA_SOURCE_DIR "/bench/shaft.txt");
    form->SaveDialog1->FileName = solutionName;
    SeenBox report;
    driver.expect(ModalDriver::PressOk(&report));
    // A timer without a delay fires at every processing of events.
    std::vector<qint64> seenAt;
    QTimer everyProcessing;
    QObject::connect(&everyProcessing, &QTimer::timeout, form.get(), [&] {
        // The timer also fires while the box is open; only firings during the search are counted.
        if (form->routeSearch().isRunning())
            seenAt.push_back(form->routeSearch().expansions());
    });
    everyProcessing.start(0);
    Click(form->Button3);
    everyProcessing.stop();
    EXPECT_EQ(report.text, "Route is too long (2551 positions)");
    const qint64 expansions = form->routeSearch().expansions();
    ASSERT_FALSE(seenAt.empty());
    EXPECT_EQ(seenAt.front(), 1);
    // The counter may stand still between two firings but must not go back.
    EXPECT_TRUE(std::is_sorted(seenAt.begin(), seenAt.end()));
    // Hundreds of thousands of expansions, and processings about once a millisecond.
    EXPECT_LT(qint64(seenAt.size()) * 100, expansions) << seenAt.size() << " processings";
}

TEST_F(Search, ClosingWhileNoSearchRunsLeavesTheNextSearchAlone)
{
    Choose(walledSeven);
    // A close without a search must leave no request to stop behind, or the next search would end
    // early and write nothing.
    form->close();
    form->show();
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_EQ(TestFiles::read(solutionName), walledSevenSolution);
}

} // namespace
