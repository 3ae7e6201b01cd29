/*
 * Gives each test a fresh window: SetUp waits until it is exposed, and TearDown turns dialogs that
 * never came or were not expected into failures. The cell helpers read the map loaded last.
 */
#include "WindowTesting.h"

#include "ProgramTitle.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

void WindowTest::SetUp()
{
    trasa::IdentifyApplication();
    form = std::make_unique<trasa::TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void WindowTest::TearDown()
{
    EXPECT_EQ(driver.pending(), 0) << "expected dialogs or boxes that never came";
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("; ").toStdString();
}

void WindowTest::Click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

bool WindowTest::Activate()
{
    // activateWindow asks the X server for the input focus; without a window manager nobody else does.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    return QTest::qWaitForWindowActive(form.get());
}

void WindowTest::ResizeClient(QSize size)
{
    form->resize(size);
    // The wait and the extra pass let pending resize and layout events arrive before the caller
    // measures.
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

int WindowTest::CellSide() const
{
    const int width = form->mapData().MapWidth;
    // Without a map the width is 0, and 0 is returned instead of dividing. An image of 651 by 700
    // with two columns gives 325.
    return width > 0 ? std::min(form->Image1->width(), form->Image1->height()) / width : 0;
}

QRgb WindowTest::CellColour(int col, int row) const
{
    const int side = CellSide();
    return form->Image1->surface().pixel(col * side + side / 2, row * side + side / 2);
}

QByteArray MapText(const QByteArrayList& rows)
{
    return rows.join("\r\n") + "\r\n";
}
