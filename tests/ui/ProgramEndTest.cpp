#include "WindowTesting.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using ProgramEnd = WindowTest;

// The event loop of the program ends when the window is closed during a search, with nothing written.
TEST_F(ProgramEnd, ClosingDuringASearchEndsTheEventLoop)
{
    form->OpenDialog1->FileName = files.write(
        "map.txt", MapText({"XXXXXXX", "X.....X", "X.....X", "XS...CX", "X.....X", "X.....X", "XXXXXXX"}));
    const QString solution = files.path("solution.txt");
    form->SaveDialog1->FileName = solution;
    bool closedInSearch = false;
    qint64 expandedAtClose = -1;
    QTimer::singleShot(0, form.get(), [&] {
        QTimer::singleShot(0, form.get(), [&] {
            closedInSearch = form->routeSearch().isRunning();
            expandedAtClose = form->routeSearch().expansions();
            form->close();
        });
        Click(form->Button3);
    });
    // Should the loop not end, this ends it with a code of its own.
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(closedInSearch);
    EXPECT_EQ(form->routeSearch().expansions(), expandedAtClose);
    EXPECT_FALSE(form->routeSearch().isRunning());
    EXPECT_FALSE(QFileInfo::exists(solution));
}

} // namespace
