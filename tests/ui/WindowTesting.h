#pragma once

#include "ModalDriver.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QPushButton>
#include <QRgb>

#include <gtest/gtest.h>

#include <memory>

// A main window of its own for each test, shown on the platform the test runs on (offscreen or X), with a
// temporary folder for its files and a driver that answers its dialogs and boxes. Every test ends with every
// expected modal answered and none unexpected.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Clicks the button with the mouse, as a user would; a disabled button ignores it.
    static void Click(QPushButton* button);
    // Makes the window the active one with the keyboard focus, as a click on it would; true once the
    // platform (on X, the server) has given it the focus.
    bool Activate();
    // Gives the window's client area this size and lets the window settle.
    void ResizeClient(QSize size);
    // The colour at the centre of a map cell on Image1's surface, for the map as last loaded.
    QRgb CellColour(int col, int row) const;
    // The side of a cell on Image1 for the map as last loaded.
    int CellSide() const;

    ModalDriver driver;
    TestFiles files;
    std::unique_ptr<trasa::TForm1> form;
};

// The rows of a map joined by CR LF.
QByteArray MapText(const QByteArrayList& rows);

// Border walls, start (1,3), goal (5,3): the route search reaches the goal at its 124th expansion, from (2,3)
// with velocity (1,0) and the route (1,3), (1,3), (2,3), (2,3): its move by its velocity reaches (3,3), then
// (2,0) the goal. The state search reaches it at its 18th, with the same route and so the same solution.
inline const QByteArrayList walledSeven = {"XXXXXXX", "X.....X", "X.....X", "XS...CX",
                                           "X.....X", "X.....X", "XXXXXXX"};
inline const QByteArray walledSevenSolution = "0,0\r\n1,0\r\n0,0\r\n2,0\r\n";

// Shows a QString as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
