/*
 * Checks the main window against its designed numbers: where the controls stand, their parents and
 * captions, the font, the tab order, and how the image area follows the window's size. Two tables
 * feed parameterised tests, one row per control and one per client size; the other tests use the
 * same fixture under the alias Window. Tests that need another size go through ResizeClient. To
 * get a map loaded, a test first sets FileName of OpenDialog1 and then resizes, in that order.
 */
#include "Colours.h"
#include "PlatformLimits.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace trasa;

namespace {

// One expected control. The geometry is relative to the parent, so Button1 at 8, 32 inside
// GroupBox1 at 552, 8 stands at 560, 40 in the client area. Label1 and Label2 have no row because
// their size follows from the font; a test of their own covers them.
struct ControlRow {
    const char* name;
    const char* className;
    const char* parent; // objectName of the parent; "client" for the window's client area
    QRect geometry;
    const char* caption;
};

void PrintTo(const ControlRow& row, std::ostream* os)
{
    *os << row.name;
}

QString Caption(QWidget* widget)
{
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        return memo->toPlainText();
    // A widget of no kind listed above gives a null string, which QString's == takes as equal to
    // an empty caption in the table.
    return {};
}

class LayoutTable : public WindowTest, public ::testing::WithParamInterface<ControlRow> {};

TEST_P(LayoutTable, PlacesTheControl)
{
    const ControlRow& row = GetParam();
    auto* widget = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), row.className);
    // The word client is no objectName: it stands for the widget inside the scroll area, which
    // holds the controls placed on the window. A parent name that is not found gives null and so
    // fails the comparison.
    QWidget* expectedParent = QByteArray(row.parent) == "client"
                                  ? form->clientArea()->widget()
                                  : form->findChild<QWidget*>(QString::fromLatin1(row.parent));
    EXPECT_EQ(widget->parentWidget(), expectedParent);
    EXPECT_EQ(widget->geometry(), row.geometry);
    EXPECT_EQ(Caption(widget), QString::fromLatin1(row.caption));
    EXPECT_TRUE(widget->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutTable,
    ::testing::Values(ControlRow{"Image1", "trasa::TImage", "client", {8, 16, 513, 513}, ""},
                      ControlRow{"GroupBox1", "QGroupBox", "client", {552, 8, 185, 153}, "Mapa"},
                      ControlRow{"Button1", "QPushButton", "GroupBox1", {8, 32, 75, 25}, "Nacist mapu"},
                      ControlRow{"Button2", "QPushButton", "GroupBox1", {8, 80, 75, 25}, "Vyber vystup"},
                      ControlRow{"Button3", "QPushButton", "GroupBox1", {8, 112, 169, 25}, "Zpracovat"},
                      ControlRow{"Memo1", "QPlainTextEdit", "client", {552, 176, 185, 297}, ""}),
    [](const ::testing::TestParamInfo<ControlRow>& info) { return std::string(info.param.name); });

using Window = WindowTest;

TEST_F(Window, HasItsDesignedCaptionAndSize)
{
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_EQ(form->size(), QSize(862, 613));
    EXPECT_EQ(form->clientArea()->geometry(), form->rect());
    EXPECT_EQ(form->clientArea()->viewport()->size(), QSize(862, 613));
    EXPECT_EQ(Form1, form.get());
    EXPECT_FALSE(form->clientArea()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form->clientArea()->verticalScrollBar()->isVisible());
}

TEST_F(Window, OpensAtItsDesignedPlace)
{
    if (!PlatformPlacesWindows())
        GTEST_SKIP() << "the platform places every window itself";
    EXPECT_EQ(form->pos(), QPoint(192, 107));
}

// The size is compared with sizeHint and not with numbers because it depends on the font the
// platform supplies; only the positions are fixed.
TEST_F(Window, LabelsStartAsADashSizedToIt)
{
    for (QLabel* label : {form->Label1, form->Label2}) {
        EXPECT_EQ(label->text(), "-");
        EXPECT_EQ(label->size(), label->sizeHint());
        EXPECT_EQ(label->parentWidget(), form->GroupBox1);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 16));
    EXPECT_EQ(form->Label2->pos(), QPoint(8, 64));
}

TEST_F(Window, ButtonsHaveNoAcceleratorsAndNoneIsTheDefault)
{
    for (QPushButton* button : {form->Button1, form->Button2, form->Button3}) {
        EXPECT_FALSE(button->text().contains(u'&'));
        EXPECT_FALSE(button->isDefault());
        // Checked beside isDefault because in a dialog an auto-default button takes over the Enter
        // key when it gets the focus.
        EXPECT_FALSE(button->autoDefault());
        EXPECT_TRUE(button->isEnabled());
    }
    // Enter and Esc on the window press no button.
    form->Memo1->setFocus();
    // Nothing is asserted after these keys; a dialog or box raised by a button would be caught by
    // the driver checks in TearDown.
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    QTest::keyClick(form.get(), Qt::Key_Return);
}

TEST_F(Window, MemoIsAnEditableWrappingAreaWithoutScrollBars)
{
    QPlainTextEdit* memo = form->Memo1;
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), "");
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    memo->setFocus();
    QTest::keyClicks(memo, "ahoj");
    EXPECT_EQ(memo->toPlainText(), "ahoj");
}

// Tab is sent to whichever widget has the focus, so the window must be active first: otherwise
// QApplication reports no focus widget. The five steps go once round the four stops and one
// further, which shows that Memo1 passes the focus back to Button1.
TEST_F(Window, TabRunsThroughTheButtonsAndTheMemo)
{
    ASSERT_TRUE(Activate());
    form->Button1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form->Button1);
    const QWidget* expected[] = {form->Button2, form->Button3, form->Memo1, form->Button1, form->Button2};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
    }
    EXPECT_EQ(form->Memo1->toPlainText(), "");
    EXPECT_EQ(form->GroupBox1->focusPolicy(), Qt::NoFocus);
}

TEST_F(Window, EveryControlUsesTheWindowFontAtElevenPixels)
{
    const QFont font = form->font();
    EXPECT_EQ(font.pixelSize(), 11);
    // QFontInfo tells which font is really used, whereas QFont repeats the request. Where the
    // family is missing, the test can only check the hint for a sans serif substitute.
    if (QFontDatabase::hasFamily("MS Sans Serif"))
        EXPECT_EQ(QFontInfo(font).family(), "MS Sans Serif");
    else
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{form->GroupBox1, form->Button1, form->Label1, form->Label2,
                                         form->Button2, form->Button3, form->Memo1})
        EXPECT_EQ(widget->font(), font) << widget->objectName().toStdString();
}

// The design's text height, and every caption clear of both sides of its button by three pixels at least,
// measured by its advance and by its ink alike.
TEST_F(Window, CaptionsFitTheirButtonsAtTheDesignedTextHeight)
{
    EXPECT_EQ(QFontMetrics(form->font()).height(), 13);
    for (QPushButton* button : {form->Button1, form->Button2, form->Button3}) {
        const QFontMetrics metrics(button->font());
        const QString caption = button->text();
        EXPECT_EQ(metrics.height(), 13);
        EXPECT_LE(metrics.horizontalAdvance(caption) + 2 * 3, button->width()) << caption.toStdString();
        EXPECT_LE(metrics.tightBoundingRect(caption).width() + 2 * 3, button->width())
            << caption.toStdString();
    }
    EXPECT_TRUE(CaptionsFit(form->font()));
}

TEST_F(Window, GroupBoxAndMemoLieInFrontOfTheImageArea)
{
    // The image becomes 1100 - 349 = 751 pixels wide and ends at x = 758, so it reaches under
    // GroupBox1 and Memo1, which begin at 552. At the designed size it ends at 520, and the
    // stacking order would not show.
    ResizeClient({1100, 700});
    ASSERT_GT(form->Image1->geometry().right(), 700);
    QWidget* client = form->clientArea()->widget();
    QWidget* atGroup = client->childAt(600, 100);
    QWidget* atMemo = client->childAt(600, 300);
    ASSERT_NE(atGroup, nullptr);
    ASSERT_NE(atMemo, nullptr);
    // childAt returns the deepest child, which may be a button in the box or the memo's viewport,
    // so descendants count as well.
    EXPECT_TRUE(atGroup == form->GroupBox1 || form->GroupBox1->isAncestorOf(atGroup));
    EXPECT_TRUE(atMemo == form->Memo1 || form->Memo1->isAncestorOf(atMemo));
    EXPECT_EQ(client->childAt(300, 300), form->Image1);

    // They hide the map beneath them: a map of walls shows black only where nothing lies in front of it.
    form->OpenDialog1->FileName = files.write("walls.txt", MapText(QByteArrayList(10, "XXXXXXXXXX")));
    // One more pixel in height is enough: Qt sends no resize event for an unchanged size, and the
    // map is loaded on a resize. The ten cells are 601 / 10 = 60 pixels each, so the walls cover x
    // from 8 to 607 and y from 16 to 615, behind all three points tested below.
    ResizeClient({1100, 701});
    const QImage shown = form->grab().toImage();
    EXPECT_EQ(shown.pixel(300, 300), ToQRgb(clBlack));
    EXPECT_EQ(shown.pixel(556, 100), form->GroupBox1->palette().color(QPalette::Window).rgb());
    EXPECT_EQ(shown.pixel(580, 300), form->Memo1->palette().color(QPalette::Base).rgb());
}

struct ClientCase {
    const char* name;
    QSize client;
    bool horizontalBar;
    bool verticalBar;
};

void PrintTo(const ClientCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClientSizes : public WindowTest, public ::testing::WithParamInterface<ClientCase> {};

// Image1 keeps 8 and 16 pixels to the left and top and 341 and 84 to the right and bottom of the visible
// client area; the client area scrolls below 737 by 473 pixels.
TEST_P(ClientSizes, ImageFollowsTheWindowAndScrollBarsComeBelowTheControls)
{
    const ClientCase& c = GetParam();
    ResizeClient(c.client);
    QScrollArea* area = form->clientArea();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.horizontalBar);
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.verticalBar);
    const int barWidth = c.verticalBar ? area->verticalScrollBar()->width() : 0;
    const int barHeight = c.horizontalBar ? area->horizontalScrollBar()->height() : 0;
    const QSize visible(c.client.width() - barWidth, c.client.height() - barHeight);
    EXPECT_EQ(area->viewport()->size(), visible);
    // At the designed size, 862 - 349 = 513 and 613 - 100 = 513. In the tiny case both differences
    // are negative, and the image must shrink to nothing instead.
    EXPECT_EQ(form->Image1->geometry(),
              QRect(8, 16, std::max(visible.width() - 349, 0), std::max(visible.height() - 100, 0)));
    if (c.horizontalBar) {
        // Scrolled to the end, the right edge of GroupBox1, 552 + 185 = 737, must touch the
        // visible edge. For one_narrower that is a scroll of a single pixel.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        EXPECT_EQ(form->GroupBox1->mapTo(area->viewport(), QPoint(185, 0)).x(), visible.width());
    }
    if (c.verticalBar) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        EXPECT_EQ(form->Memo1->mapTo(area->viewport(), QPoint(0, 297)).y(), visible.height());
    }
}

// just_fits stands exactly on the limit; one_narrower and one_lower go one pixel under it in one
// direction, so each must bring its own bar and not the other.
INSTANTIATE_TEST_SUITE_P(Table, ClientSizes,
                         ::testing::Values(ClientCase{"designed", {862, 613}, false, false},
                                           ClientCase{"larger", {1200, 900}, false, false},
                                           ClientCase{"just_fits", {737, 473}, false, false},
                                           ClientCase{"one_narrower", {736, 613}, true, false},
                                           ClientCase{"one_lower", {862, 472}, false, true},
                                           ClientCase{"both", {500, 300}, true, true},
                                           ClientCase{"tiny", {120, 60}, true, true}),
                         [](const ::testing::TestParamInfo<ClientCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Window, ResizingLoadsTheChosenMapAtTheImagesNewSize)
{
    form->OpenDialog1->FileName = files.write("map.txt", MapText({"XS", "C."}));
    ResizeClient({1000, 800});
    EXPECT_EQ(form->Image1->size(), QSize(651, 700));
    ASSERT_TRUE(form->Image1->hasSurface());
    EXPECT_EQ(form->Image1->surface().size(), QSize(651, 700));
    EXPECT_EQ(form->mapData().MapWidth, 2);
    // The map is two cells wide, so a side is 651 / 2 = 325: x = 400, y = 200 falls in column 1,
    // row 0, the S, and x = 200, y = 500 in column 0, row 1, the C.
    EXPECT_EQ(form->Image1->surface().pixel(400, 200), ToQRgb(clRed));
    EXPECT_EQ(form->Image1->surface().pixel(200, 500), ToQRgb(clGreen));
}

TEST_F(Window, ResizesDoNothingBeforeAMapIsChosen)
{
    ResizeClient({1000, 800});
    ResizeClient({600, 400});
    EXPECT_FALSE(form->Image1->hasSurface());
    EXPECT_EQ(form->mapData().MapGrid.size(), 0);
}

} // namespace
