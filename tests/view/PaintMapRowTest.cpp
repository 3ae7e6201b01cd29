/*
 * Checks that painting a map row in one call leaves the same surface as painting its coloured
 * characters cell by cell. Each table case gives two images the same size and the same scribbled
 * background, paints one each way and compares the results. Two further tests pin down when a cell
 * count of zero fails and when the surface comes into being.
 */
#include "Colours.h"
#include "FailureText.h"
#include "PaintCell.h"
#include "TImage.h"

#include <gtest/gtest.h>

using namespace trasa;

namespace {

// A row painted at once must give the very surface that painting its cells one by one gives.
struct RowCase {
    const char* name;
    QSize area;
    QByteArray line;
    qint32 row;
    // The side of a cell is the area's shorter side divided by this, rounded down: 513 / 10 gives
    // 51 pixels, 30 / 50 gives 0.
    qint32 cellsPerSide;
};

void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaintMapRowTable : public ::testing::TestWithParam<RowCase> {};

// Something on the surface beforehand, so that cells whose characters are not painted must keep it.
void Scribble(TImage& image)
{
    image.ensureSurface();
    image.fillRect(QRect(0, 0, image.width() / 2, image.height()), clPurple);
}

TEST_P(PaintMapRowTable, SameSurfaceAsPaintCellOneByOne)
{
    const RowCase& c = GetParam();
    TImage byCell;
    byCell.resize(c.area);
    Scribble(byCell);
    // A character without a colour is skipped but still uses up its column, so later cells keep
    // their places.
    for (qint32 col = 0; col < c.line.size(); ++col)
        if (const std::optional<TColor> colour = MapColour(c.line[col]))
            PaintCell(&byCell, *colour, col, c.row, c.cellsPerSide);

    TImage byRow;
    byRow.resize(c.area);
    Scribble(byRow);
    PaintMapRow(&byRow, c.line, c.row, c.cellsPerSide);

    // Whole surfaces are compared, so a stray pixel outside the row fails the case too.
    EXPECT_EQ(byRow.surface(), byCell.surface());
}

const QByteArray mixed = "X.S:C x#..XX";

INSTANTIATE_TEST_SUITE_P(
    Table, PaintMapRowTable,
    ::testing::Values(RowCase{"cells_of_51_pixels", {513, 513}, "XSC.:x X.S:", 3, 10},
                      RowCase{"cells_of_one_pixel", {40, 30}, QByteArray(40, '.') + "XXSC", 7, 30},
                      RowCase{"cells_below_a_pixel", {40, 30}, mixed, 2, 50},
                      RowCase{"shorter_side_decides", {600, 400}, mixed, 7, 8},
                      RowCase{"last_cell_cut_off_at_the_right", {100, 100}, mixed, 1, 7},
                      RowCase{"row_cut_off_at_the_bottom", {100, 95}, mixed, 6, 7},
                      RowCase{"row_below_the_surface", {100, 100}, mixed, 40, 7},
                      RowCase{"line_far_longer_than_the_map", {64, 64}, QByteArray(5000, 'X'), 0, 4},
                      RowCase{"nothing_painted", {64, 64}, "abc xyz", 1, 4},
                      RowCase{"empty_line", {64, 64}, "", 1, 4}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(PaintMapRow, NoCellsPerSideFailsOnlyWhereACellIsPainted)
{
    TImage image;
    image.resize(50, 50);
    EXPECT_EQ(FailureText([&] { PaintMapRow(&image, "ab c", 0, 0); }), "<no failure>");
    EXPECT_EQ(FailureText([&] { PaintMapRow(&image, "ab.c", 0, 0); }), "Division by zero");
    // Even without an image the division fails first, so the cell size must be worked out before
    // the image is used.
    EXPECT_EQ(FailureText([&] { PaintMapRow(nullptr, "X", 0, 0); }), "Division by zero");
    // The failed calls must leave no surface behind.
    EXPECT_FALSE(image.hasSurface());
}

TEST(PaintMapRow, MakesTheSurfaceOnlyWhenItPaintsACell)
{
    TImage image;
    image.resize(50, 50);
    PaintMapRow(&image, "ab c", 0, 5);
    EXPECT_FALSE(image.hasSurface());
    // As PaintCell: the surface is made even where the cells are too small to show.
    PaintMapRow(&image, "ab.c", 0, 100);
    EXPECT_TRUE(image.hasSurface());
    // 50 / 100 gives cells of 0 pixels, so the new surface stays white.
    EXPECT_EQ(image.surface().pixel(0, 0), ToQRgb(clWhite));
}

} // namespace
