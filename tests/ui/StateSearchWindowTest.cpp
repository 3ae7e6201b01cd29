/*
 * Checks which of the window's two searches runs, with the choice made through the menu or set
 * directly. The tests that search put the map and solution names into the dialogs, queue an answer
 * for a box they expect and click Button3. The click returns once the search has ended, so
 * expansion counts, the solution file and painted cells can be read straight after it. The last
 * test needs no window and compares the readout's lines for details filled in by hand.
 */
#include "Colours.h"
#include "SearchDetails.h"
#include "WindowTesting.h"

#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

using namespace trasa;

namespace {

// Border walls round a room of nine cells without a goal: the route search fills its queue, the state
// search finds after nine states that no route exists.
const QByteArrayList roomWithoutGoal = {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"};

class StateSearchWindow : public WindowTest {
protected:
    void Choose(const QByteArrayList& map)
    {
        // The names go straight into the dialogs' fields, so a click on Button3 finds both without
        // a file dialog being opened.
        form->OpenDialog1->FileName = files.write("map.txt", MapText(map));
        form->SaveDialog1->FileName = solutionName;
    }
    // The items of the menu's "Search", by their texts.
    QStringList SearchItems() const
    {
        QStringList texts;
        for (const QAction* item : form->watchActions().searches)
            texts << item->text() + (item->isChecked() ? QStringLiteral(" (checked)") : QString());
        return texts;
    }

    const QString solutionName = files.path("solution.txt");
};

TEST_F(StateSearchWindow, TheMenuHasTheSearchBesidePaceEveryRouteFirst)
{
    QStringList menus;
    for (const QAction* item : form->watchMenu()->actions()) {
        if (item->menu())
            menus << item->text();
    }
    EXPECT_EQ(menus, (QStringList{"Pace", "Search"}));
    EXPECT_FALSE(form->eachState());
    EXPECT_EQ(SearchItems(), (QStringList{"Every route (checked)", "Each state once"}));
    form->watchActions().searches[1]->trigger();
    EXPECT_TRUE(form->eachState());
    EXPECT_EQ(SearchItems(), (QStringList{"Every route", "Each state once (checked)"}));
    form->watchActions().searches[0]->trigger();
    EXPECT_FALSE(form->eachState());
}

TEST_F(StateSearchWindow, EachStateOnceChosenByTheMenuRunsAtTheNextZpracovat)
{
    Choose(walledSeven);
    form->watchActions().searches[1]->trigger();
    SeenBox saved;
    // The answer is queued before the click, since the box is modal and holds Click until it is
    // closed.
    driver.expect(ModalDriver::PressOk(&saved));
    Click(form->Button3);
    EXPECT_EQ(saved.text, "Ulozeno");
    EXPECT_EQ(TestFiles::read(solutionName), walledSevenSolution);
    EXPECT_EQ(form->stateSearch().expansions(), 18);
    EXPECT_EQ(form->routeSearch().expansions(), 0);
    // The route is painted as the route search paints it: position 1 at (1,3), positions 2 and 3 at (2,3).
    EXPECT_EQ(CellColour(1, 3), ToQRgb(RouteColour(1)));
    // Positions 2 and 3 share this cell, and the colour of the later one is what stays visible.
    EXPECT_EQ(CellColour(2, 3), ToQRgb(RouteColour(3)));
    EXPECT_FALSE(form->searchRunning());
}

TEST_F(StateSearchWindow, NoRouteIsNoBoxWhereTheRouteSearchFillsItsQueue)
{
    Choose(roomWithoutGoal);
    SeenBox full;
    driver.expect(ModalDriver::PressOk(&full));
    Click(form->Button3);
    EXPECT_EQ(full.text, "Search queue is full (10000 states)");
    form->setEachState(true);
    Click(form->Button3);
    // As many expansions as states reached: each of the nine was expanded once, so the search ran
    // out of states instead of meeting a limit.
    EXPECT_EQ(form->stateSearch().expansions(), 9);
    EXPECT_EQ(form->stateSearch().statesReached(), 9);
    EXPECT_FALSE(QFile::exists(solutionName));
}

TEST_F(StateSearchWindow, AChoiceDuringASearchTakesEffectAtTheNext)
{
    Choose(walledSeven);
    // Starts as true so that the check below also fails if the timer's function never runs.
    bool eachStateRunning = true;
    // Set up before the click, the timer fires when the running route search lets events be
    // handled, so the choice falls within that search.
    QTimer::singleShot(0, form.get(), [&] {
        form->watchActions().searches[1]->trigger();
        eachStateRunning = form->stateSearch().isRunning();
    });
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_FALSE(eachStateRunning);
    EXPECT_EQ(form->routeSearch().expansions(), 124);
    EXPECT_TRUE(form->eachState());
    driver.expect(ModalDriver::PressOk());
    Click(form->Button3);
    EXPECT_EQ(form->stateSearch().expansions(), 18);
}

// The readout names the state search and tells its states reached; the route search's stays as it was.
TEST(StateSearchReadout, NamesTheStateSearchAndItsStates)
{
    SearchDetails details;
    details.expansions = 9;
    details.queued = 1;
    details.longestRoute = 2;
    const QStringList routes = {"expansions: 9", "in the queue: 1", "longest route: 2", "pace: full speed",
                                DetailsOverlay::Legend()};
    EXPECT_EQ(ReadoutLines(details), routes);
    // The three fields set from here on add three lines to the five above: the search's name, the
    // states reached and the ending.
    details.eachState = true;
    details.statesReached = 9;
    details.ending = SearchEnding::TooManyStates;
    EXPECT_EQ(ReadoutLines(details),
              (QStringList{"search: each state once", "expansions: 9", "in the queue: 1", "states reached: 9",
                           "longest route: 2", "pace: full speed", "ended: too many states",
                           DetailsOverlay::Legend()}));
}

} // namespace
