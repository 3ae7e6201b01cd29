/*
 * Pins down which pixels PaintCell fills, by comparing rectangles of the image's surface with
 * expected colours. The cell side is the shorter image side divided by the cell count, rounded
 * down. The surface appears, white, at the first painting and takes the image's size at that
 * moment, so each test sizes its image before it paints.
 */
#include "PaintCell.h"
#include "Colours.h"
#include "FailureText.h"
#include "TImage.h"

#include <gtest/gtest.h>

using namespace trasa;

namespace {

QRgb Pixel(const TImage& image, int x, int y)
{
    return image.surface().pixel(x, y);
}

// True when every pixel of the rectangle (edges included) has the colour.
bool Filled(const TImage& image, const QRect& rect, TColor colour)
{
    // QRect's right and bottom are the last pixels inside, hence <=. A rectangle without pixels
    // counts as filled.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (Pixel(image, x, y) != ToQRgb(colour))
                return false;
    return true;
}

TEST(RouteColour, CarriesIntoTheGreenByte)
{
    EXPECT_EQ(RouteColour(0), clPurple);
    // Each step adds 5 to red, starting from 128: 25 steps give 253, and 26 give 258, which leaves
    // 2 in red and carries 1 into green.
    EXPECT_EQ(ToQRgb(RouteColour(25)), qRgb(253, 0, 128));
    EXPECT_EQ(ToQRgb(RouteColour(26)), qRgb(2, 1, 128));
    EXPECT_EQ(ToQRgb(RouteColour(27)), qRgb(7, 1, 128));
    EXPECT_EQ(ToQRgb(clRed), qRgb(255, 0, 0));
    EXPECT_EQ(ToQRgb(clGreen), qRgb(0, 128, 0));
    EXPECT_EQ(ToQRgb(clGray), qRgb(128, 128, 128));
}

TEST(PaintCell, TenCellsOn513Pixels)
{
    TImage image;
    image.resize(513, 513);
    PaintCell(&image, clRed, 3, 2, 10);
    ASSERT_EQ(image.surface().size(), QSize(513, 513));
    // The side is 513 / 10 = 51, so column 3 covers x 153 to 203 and row 2 covers y 102 to 152.
    // The last cell ends at 509, which leaves three pixels over.
    EXPECT_TRUE(Filled(image, QRect(QPoint(153, 102), QPoint(203, 152)), clRed));
    EXPECT_TRUE(Filled(image, QRect(QPoint(152, 101), QPoint(152, 153)), clWhite));
    EXPECT_TRUE(Filled(image, QRect(QPoint(204, 102), QPoint(204, 153)), clWhite));
    EXPECT_TRUE(Filled(image, QRect(QPoint(153, 153), QPoint(203, 153)), clWhite));

    PaintCell(&image, clBlack, 9, 9, 10);
    EXPECT_TRUE(Filled(image, QRect(QPoint(459, 459), QPoint(509, 509)), clBlack));
    EXPECT_TRUE(Filled(image, QRect(QPoint(510, 0), QPoint(512, 512)), clWhite));
    EXPECT_TRUE(Filled(image, QRect(QPoint(0, 510), QPoint(512, 512)), clWhite));
}

TEST(PaintCell, CellSizeFromTheShorterSide)
{
    TImage image;
    image.resize(600, 400);
    PaintCell(&image, clGreen, 7, 7, 8);
    EXPECT_TRUE(Filled(image, QRect(QPoint(350, 350), QPoint(399, 399)), clGreen));
    EXPECT_EQ(Pixel(image, 349, 350), ToQRgb(clWhite));
    EXPECT_EQ(Pixel(image, 400, 399), ToQRgb(clWhite));
}

TEST(PaintCell, MoreCellsThanPixelsPaintsNothing)
{
    TImage image;
    image.resize(513, 513);
    // 513 / 514 rounds down to a side of 0.
    PaintCell(&image, clBlack, 0, 0, 514);
    ASSERT_TRUE(image.hasSurface());
    EXPECT_TRUE(Filled(image, image.surface().rect(), clWhite));
}

TEST(PaintCell, ZeroCellsFailsBeforeAnySurfaceExists)
{
    TImage image;
    image.resize(513, 513);
    EXPECT_EQ(FailureText([&] { PaintCell(&image, clBlack, 0, 0, 0); }), "Division by zero");
    EXPECT_FALSE(image.hasSurface());
    // The division comes before the image is used, so a null image fails in the same way with 0
    // cells, while with 3 cells nothing happens.
    EXPECT_EQ(FailureText([] { PaintCell(nullptr, clBlack, 0, 0, 0); }), "Division by zero");
    EXPECT_EQ(FailureText([] { PaintCell(nullptr, clBlack, 0, 0, 3); }), "<no failure>");
}

TEST(PaintCell, SecondPaintingWins)
{
    TImage image;
    image.resize(100, 100);
    PaintCell(&image, clRed, 1, 1, 4);
    PaintCell(&image, clGray, 1, 1, 4);
    EXPECT_TRUE(Filled(image, QRect(25, 25, 25, 25), clGray));
}

TEST(PaintCell, CutOffAtTheEdgeOfASurfaceMadeSmaller)
{
    TImage image;
    image.resize(513, 513);
    PaintCell(&image, clWhite, 0, 0, 10);
    image.resize(800, 800); // cells are now 80 pixels, the surface stays 513 wide
    // The cell starts at 6 * 80 = 480 and would reach 559; only 480 to 512 lies on the surface.
    PaintCell(&image, clBlack, 6, 6, 10);
    EXPECT_EQ(image.surface().size(), QSize(513, 513));
    EXPECT_TRUE(Filled(image, QRect(QPoint(480, 480), QPoint(512, 512)), clBlack));
    // Far beyond the surface, also where 32-bit pixel coordinates would overflow.
    PaintCell(&image, clBlack, 2000000000, 7, 1);
    PaintCell(&image, clBlack, -5, -5, 10);
    EXPECT_EQ(Pixel(image, 0, 0), ToQRgb(clWhite));
}

} // namespace
