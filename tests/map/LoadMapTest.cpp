/*
 * Checks how a text map becomes a grid with its sizes, its start cell and its painted picture.
 * Most parsing rules sit in one table of cases, each written to a file and loaded without an
 * image. The painting tests load small maps into an image and sample one pixel per cell. Failures
 * are compared by message text, and the map and surface are then inspected to show how far the
 * load had got.
 */
#include "LoadMap.h"
#include "Colours.h"
#include "FailureText.h"
#include "PaintCell.h"
#include "TImage.h"
#include "TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace trasa;

namespace {

// After an "empty_file" failure the expected grid and sizes are those of an untouched map. After
// "empty_first_line_then_wall" they are those of the new map, because that load fails later.
struct MapCase {
    const char* name;
    QByteArray text;
    QByteArrayList rows; // the grid after the load
    // Length of the first row only: "jagged" expects 3 although its last row has 4 cells.
    qint32 width;
    // One less than width, so an empty first line gives -1.
    qint32 maxCol;
    qint32 maxRow;
    // Column, then row. A map without 'S' gives {0, 0}, and a failing case doesn't check it.
    Cell start;
    const char* failure; // nullptr when the load succeeds
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of MapCase.
void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << c.name;
}

// Built from a count and a character because a plain C string would end at the NUL.
const QByteArray nul(1, '\0');

const QByteArrayList square10 = {"XXXXXXXXXX", "X........X", "X.S......X", "X........X", "X....:...X",
                                 "X........X", "X........X", "X......C.X", "X........X", "XXXXXXXXXX"};

// The separator goes between rows and not after the last, so "ten_by_ten" ends without a line
// break.
QByteArray Joined(const QByteArrayList& rows, const char* sep)
{
    return rows.join(sep);
}

class LoadMapTable : public ::testing::TestWithParam<MapCase> {};

TEST_P(LoadMapTable, LoadsTheGrid)
{
    const MapCase& c = GetParam();
    TestFiles files;
    const QString name = files.write("map.txt", c.text);
    MapData map;
    std::optional<Cell> start;
    // If the load throws, the assignment never happens and start stays empty.
    const QString failure = FailureText([&] { start = LoadMap(map, name, nullptr); });
    if (c.failure) {
        EXPECT_EQ(failure, c.failure);
    } else {
        // Must be an ASSERT: it leaves the test before an empty start is dereferenced.
        ASSERT_EQ(failure, "<no failure>");
        EXPECT_EQ(start->col, c.start.col);
        EXPECT_EQ(start->row, c.start.row);
        // The grid as it stands tells the same start.
        EXPECT_EQ(StartCell(map), c.start);
    }
    // Checked after failures too, which pins down what a failed load leaves in the map.
    EXPECT_EQ(map.MapGrid, c.rows);
    EXPECT_EQ(map.MapWidth, c.width);
    EXPECT_EQ(map.MaxCol, c.maxCol);
    EXPECT_EQ(map.MaxRow, c.maxRow);
}

// When several 'S' cells exist, the last in reading order wins: ".S." above "S.." gives column 0,
// row 1, so a lower row outranks a column further right.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadMapTable,
    ::testing::Values(
        MapCase{"crlf", "S.\r\n.C", {"S.", ".C"}, 2, 1, 1, {0, 0}, nullptr},
        MapCase{"crlf_at_end", "S.\r\n.C\r\n", {"S.", ".C"}, 2, 1, 1, {0, 0}, nullptr},
        MapCase{"lf", "S.\n.C\n", {"S.", ".C"}, 2, 1, 1, {0, 0}, nullptr},
        MapCase{"cr", "S.\r.C", {"S.", ".C"}, 2, 1, 1, {0, 0}, nullptr},
        MapCase{"lf_cr_gives_an_empty_row", "S.\n\r.C", {"S.", "", ".C"}, 2, 1, 2, {0, 0}, nullptr},
        MapCase{"nul_ends_the_map", ".." + nul + "\nSS", {".."}, 2, 1, 0, {0, 0}, nullptr},
        MapCase{"empty_file", "", {}, 0, 0, 0, {0, 0}, "List index out of bounds (0)"},
        MapCase{"nul_first", nul + "S", {}, 0, 0, 0, {0, 0}, "List index out of bounds (0)"},
        MapCase{"no_start", "X.\n.C", {"X.", ".C"}, 2, 1, 1, {0, 0}, nullptr},
        MapCase{"last_start_wins_below", ".S.\nS..\n...", {".S.", "S..", "..."}, 3, 2, 2, {0, 1}, nullptr},
        MapCase{"last_start_wins_right", "S.S\n...\n...", {"S.S", "...", "..."}, 3, 2, 2, {2, 0}, nullptr},
        MapCase{
            "other_characters_stored", "x s\n9\t#\ncS.", {"x s", "9\t#", "cS."}, 3, 2, 2, {1, 2}, nullptr},
        MapCase{"one_cell", "S", {"S"}, 1, 0, 0, {0, 0}, nullptr},
        MapCase{"ten_by_ten", Joined(square10, "\r\n"), square10, 10, 9, 9, {2, 2}, nullptr},
        MapCase{"empty_first_line_then_wall", "\nX", {"", "X"}, 0, -1, 1, {0, 0}, "Division by zero"},
        MapCase{"empty_first_line_nothing_painted", "\nab", {"", "ab"}, 0, -1, 1, {0, 0}, nullptr},
        MapCase{"jagged", "S..\n.\n.C..", {"S..", ".", ".C.."}, 3, 2, 2, {0, 0}, nullptr},
        MapCase{"two_breaks_at_the_end", "S.\n.C\n\n", {"S.", ".C", ""}, 2, 1, 2, {0, 0}, nullptr}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST(MapData, OnMapExactlyWhereTheGridStoresACell)
{
    MapData map;
    // Rows differ in length so that each is judged by its own: column 3 is off row 0 but on row 2.
    map.MapGrid = {"S..", ".", ".C..", ""};
    EXPECT_TRUE(map.onMap(2, 0));
    EXPECT_FALSE(map.onMap(3, 0));
    EXPECT_TRUE(map.onMap(0, 1));
    EXPECT_FALSE(map.onMap(1, 1));
    EXPECT_TRUE(map.onMap(3, 2));
    EXPECT_FALSE(map.onMap(0, 3));
    EXPECT_FALSE(map.onMap(0, 4));
    EXPECT_FALSE(map.onMap(-1, 0));
    EXPECT_FALSE(map.onMap(0, -1));
    EXPECT_EQ(map.at(1, 2), 'C');
}

// Samples the middle of a cell, away from its edges. With a side of 100, column 1 and row 2 give
// pixel (150, 250). The caller must pass the side that fits the image and map.
QRgb CellPixel(const TImage& image, int col, int row, int cellSide)
{
    return image.surface().pixel(col * cellSide + cellSide / 2, row * cellSide + cellSide / 2);
}

TEST(LoadMap, PaintsTheMapColours)
{
    TestFiles files;
    const QString name = files.write("map.txt", "XSC\n.:x\nS s");
    TImage image;
    image.resize(300, 300);
    MapData map;
    const Cell start = LoadMap(map, name, &image);
    EXPECT_EQ(start, (Cell{0, 2}));
    // Indexed by row, then column. Both 'S' cells are red, though only the last is the start;
    // lowercase letters and the space stay white.
    const QRgb expected[3][3] = {{ToQRgb(clBlack), ToQRgb(clRed), ToQRgb(clGreen)},
                                 {ToQRgb(clWhite), ToQRgb(clGray), ToQRgb(clWhite)},
                                 {ToQRgb(clRed), ToQRgb(clWhite), ToQRgb(clWhite)}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(CellPixel(image, col, row, 100), expected[row][col]) << col << "," << row;
}

TEST(LoadMap, FailedLoadsChangeNothing)
{
    TestFiles files;
    TImage image;
    image.resize(200, 200);
    MapData map;
    LoadMap(map, files.write("good.txt", "XS\nC."), &image);
    // A copy taken after a good load, the baseline for every failure below.
    const PixelSurface before = image.surface();

    const QString missing = files.path("missing.txt");
    EXPECT_EQ(FailureText([&] { LoadMap(map, missing, &image); }), "Cannot open file " + missing);
    EXPECT_EQ(FailureText([&] { LoadMap(map, QString(), &image); }), "Cannot open file ");
    EXPECT_EQ(FailureText([&] { LoadMap(map, files.write("empty.txt", ""), &image); }),
              "List index out of bounds (0)");
    EXPECT_EQ(map.MapGrid, QByteArrayList({"XS", "C."}));
    EXPECT_EQ(map.MapWidth, 2);
    EXPECT_EQ(image.surface(), before);

    // A first line that is empty fails at the first painted cell, before anything is painted.
    EXPECT_EQ(FailureText([&] { LoadMap(map, files.write("zero.txt", "\n.X"), &image); }),
              "Division by zero");
    // Unlike the failures above, this one comes after the map has taken the new sizes; only the
    // picture is kept.
    EXPECT_EQ(map.MapWidth, 0);
    EXPECT_EQ(map.MaxCol, -1);
    EXPECT_EQ(image.surface(), before);
}

TEST(LoadMap, EachLoadStartsOnAFreshSurfaceOfTheCurrentSize)
{
    TestFiles files;
    TImage image;
    image.resize(200, 200);
    MapData map;
    const QString walls = files.write("walls.txt", "XX\nXX");
    LoadMap(map, walls, &image);

    // Enlarged: the whole map at the new size, nothing cut off at the old edge.
    image.resize(400, 300);
    LoadMap(map, walls, &image);
    EXPECT_EQ(image.surface().size(), QSize(400, 300));
    EXPECT_EQ(CellPixel(image, 1, 1, 150), ToQRgb(clBlack));
    // The shorter side, 300, over 2 columns gives cells of 150, so the map ends at x = 300 and
    // this pixel lies beyond it.
    EXPECT_EQ(image.surface().pixel(350, 150), ToQRgb(clWhite));

    // Made smaller: the surface shrinks with it and no cell of the larger picture is left.
    image.resize(100, 100);
    LoadMap(map, walls, &image);
    EXPECT_EQ(image.surface().size(), QSize(100, 100));

    // Another map: its unpainted cells are white, not what the earlier map had there.
    LoadMap(map, files.write("other.txt", "ab\ncS"), &image);
    EXPECT_EQ(CellPixel(image, 0, 0, 50), ToQRgb(clWhite));
    EXPECT_EQ(CellPixel(image, 1, 0, 50), ToQRgb(clWhite));
    EXPECT_EQ(CellPixel(image, 1, 1, 50), ToQRgb(clRed));
}

} // namespace

namespace {

TEST(PaintMap, RepaintsTheGridAtTheCurrentSizeWithoutReadingTheFile)
{
    TestFiles files;
    const QString name = files.write("map.txt", "XS\nC.");
    TImage image;
    image.resize(100, 100);
    MapData map;
    LoadMap(map, name, &image);
    // Purple covers a '.' cell, so the picture no longer matches the grid and only a repaint from
    // the grid brings white back.
    PaintCell(&image, clPurple, 1, 1, map.MapWidth);
    // With the file gone, a repaint that tried to read it could not succeed.
    ASSERT_TRUE(QFile::remove(name));

    image.resize(200, 160);
    PaintMap(map, &image);
    EXPECT_EQ(image.surface().size(), QSize(200, 160));
    EXPECT_EQ(CellPixel(image, 0, 0, 80), ToQRgb(clBlack));
    EXPECT_EQ(CellPixel(image, 1, 0, 80), ToQRgb(clRed));
    EXPECT_EQ(CellPixel(image, 0, 1, 80), ToQRgb(clGreen));
    EXPECT_EQ(CellPixel(image, 1, 1, 80), ToQRgb(clWhite));

    // Sets up by hand the state an empty first line leaves; the wall in row 1 is the first cell to
    // need a side length.
    map.MapGrid = {"", "X"};
    map.MapWidth = 0;
    EXPECT_EQ(FailureText([&] { PaintMap(map, &image); }), "Division by zero");
}

} // namespace
