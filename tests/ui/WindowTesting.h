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

// Shows a QString as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
