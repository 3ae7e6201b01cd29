#include "Colours.h"
#include "PaintCell.h"
#include "TImage.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace trasa;

namespace {

// A shown 513x513 image area with its first painting on the screen, and a record of what is repainted after
// that: every painting lands on the surface at once, the repaints come at most once a frame.
class RepaintPacing : public ::testing::Test, public QObject {
protected:
    void SetUp() override
    {
        image.resize(513, 513);
        image.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&image));
        image.installEventFilter(this);
        PaintCell(&image, clWhite, 0, 0, 10);
        // Then a quiet spell: three frames in a row with no repaint shown and none pending, however long a
        // busy machine takes to show the first painting and whatever the display sends after the window
        // appeared.
        for (int spell = 0; spell < 100; ++spell) {
            const int before = repaints;
            QTest::qWait(3 * TImage::FrameMilliseconds);
            if (repaints > 0 && repaints == before && image.pendingRepaint().isEmpty())
                break;
        }
        repaints = 0;
        painted = QRegion();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++repaints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    static QRect Cell(int col, int row) { return {col * 51, row * 51, 51, 51}; }
    bool Shown(const QRect& cell) const { return (QRegion(cell) - painted).isEmpty(); }

    TImage image;
    int repaints = 0;
    QRegion painted;
};

TEST_F(RepaintPacing, ManyPaintingsAreShownAtMostOnceAFrameAndAllOfThemInTheEnd)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 40; ++i) {
        PaintCell(&image, i % 2 ? clPurple : clRed, i % 10, i / 10, 10);
        EXPECT_EQ(image.surface().pixel(Cell(i % 10, i / 10).center()), ToQRgb(i % 2 ? clPurple : clRed));
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    // One repaint at the first painting, then one per frame that has passed.
    EXPECT_LE(repaints, 2 + elapsed / TImage::FrameMilliseconds) << elapsed << " ms";
    // The last paintings are shown when the frame ends, without any further painting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(Cell(9, 3)); }, 1000));
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(Shown(Cell(i % 10, i / 10))) << i;
    EXPECT_TRUE(image.pendingRepaint().isEmpty());
}

TEST_F(RepaintPacing, RepaintsOnlyTheCell)
{
    PaintCell(&image, clRed, 4, 5, 10);
    // The repaint comes at the latest when the frame of the first painting ends; then nothing more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }, 1000));
    QTest::qWait(3 * TImage::FrameMilliseconds);
    EXPECT_EQ(painted, QRegion(Cell(4, 5)));
}

TEST_F(RepaintPacing, APaintingAfterAQuietFrameIsAskedForAtOnce)
{
    PaintCell(&image, clRed, 4, 5, 10);
    // Asked for at once: nothing waits for the end of a frame. Whenever the display then gets to it, the cell
    // is shown (a busy machine may take longer than one round of events).
    EXPECT_TRUE(image.pendingRepaint().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(Cell(4, 5)); }, 1000));
}

TEST_F(RepaintPacing, FlushRepaintAsksForWhatIsPendingAtOnce)
{
    PaintCell(&image, clRed, 1, 1, 10);
    PaintCell(&image, clGreen, 2, 2, 10);
    ASSERT_EQ(image.pendingRepaint(), QRegion(Cell(2, 2)));
    image.flushRepaint();
    EXPECT_TRUE(image.pendingRepaint().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(painted, QRegion(Cell(1, 1)) + Cell(2, 2));
}

} // namespace

namespace {

QRgb Centre(const TImage& image, int col, int row, int side)
{
    return image.surface().pixel(col * side + side / 2, row * side + side / 2);
}

// The search paints the same cells in the same colour over and over; those paintings change no pixel and
// ask for no repaint, while every painting that changes a pixel still lands, whatever came between.
TEST(SameColourAgain, ChangesNothingAndAsksForNoRepaint)
{
    TImage image;
    image.resize(513, 513);
    PaintCell(&image, clPurple, 3, 3, 10);
    image.flushRepaint();
    PaintCell(&image, clPurple, 3, 3, 10);
    EXPECT_TRUE(image.pendingRepaint().isEmpty());
    PaintCell(&image, clRed, 3, 3, 10);
    EXPECT_EQ(image.pendingRepaint(), QRegion(153, 153, 51, 51));
    EXPECT_EQ(Centre(image, 3, 3, 51), ToQRgb(clRed));
}

TEST(SameColourAgain, IsPaintedAfterAnythingElseCoveredTheCell)
{
    TImage image;
    image.resize(513, 513);
    PaintCell(&image, clPurple, 0, 0, 10);
    // Larger cells of another map cover it...
    PaintCell(&image, clRed, 0, 0, 5);
    PaintCell(&image, clPurple, 0, 0, 10);
    EXPECT_EQ(Centre(image, 0, 0, 51), ToQRgb(clPurple));
    // ...and so do a row of a map, a rectangle and a fresh surface.
    PaintMapRow(&image, "X", 0, 10);
    PaintCell(&image, clPurple, 0, 0, 10);
    EXPECT_EQ(Centre(image, 0, 0, 51), ToQRgb(clPurple));
    image.fillRect(QRect(0, 0, 20, 20), clGreen);
    PaintCell(&image, clPurple, 0, 0, 10);
    EXPECT_EQ(image.surface().pixel(5, 5), ToQRgb(clPurple));
    image.resetSurface();
    PaintCell(&image, clPurple, 0, 0, 10);
    EXPECT_EQ(Centre(image, 0, 0, 51), ToQRgb(clPurple));
    // Cells too small to be remembered, between two paintings of the large cell.
    PaintCell(&image, clBlack, 0, 0, 200);
    PaintCell(&image, clPurple, 0, 0, 10);
    EXPECT_EQ(image.surface().pixel(1, 1), ToQRgb(clPurple));
    // A row of the same map paints the cell: painting it so again is left out, painting it otherwise is not.
    PaintMapRow(&image, "S", 0, 10);
    PaintCell(&image, clRed, 0, 0, 10);
    PaintCell(&image, clPurple, 0, 0, 10);
    EXPECT_EQ(Centre(image, 0, 0, 51), ToQRgb(clPurple));
}

} // namespace

namespace {

// The area of a region, its rectangles never overlapping.
qint64 Area(const QRegion& region)
{
    qint64 area = 0;
    for (const QRect& rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

// Cells painted far apart, more than can be gathered one by one, ask for the neighbourhoods of each alone,
// every changed pixel among them, and all of it goes to the widget at the flush.
TEST(ScatteredPaintings, AskForTheirNeighbourhoodsCoveringEveryCell)
{
    TImage image;
    image.resize(640, 640);
    image.ensureSurface();
    image.flushRepaint();
    QRegion painted;
    for (int i = 0; i < 40; ++i) {
        const int col = (i * 17) % 64;
        const int row = (i * 29) % 64;
        PaintCell(&image, clPurple, col, row, 64);
        painted += QRect(col * 10, row * 10, 10, 10);
    }
    const QRegion pending = image.pendingRepaint();
    EXPECT_TRUE((painted - pending).isEmpty());
    EXPECT_LT(Area(pending), Area(QRegion(painted.boundingRect())) / 4);
    image.flushRepaint();
    EXPECT_TRUE(image.pendingRepaint().isEmpty());
    // A piece outside the tiles of a widget that has grown since they were laid is asked for as it is.
    for (int i = 0; i < 20; ++i)
        PaintCell(&image, clRed, i * 3, 0, 64);
    image.resize(960, 960);
    image.resetSurface();
    EXPECT_EQ(image.pendingRepaint(), QRegion(0, 0, 960, 960));
}

} // namespace
