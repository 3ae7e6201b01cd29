#include "Colours.h"
#include "SolveRunner.h"
#include "WindowTesting.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

// The solver's picture against the window: the same map searched by trasa-solve --picture and by "Zpracovat"
// in the window, whose image area has the picture's size, must give the same pixels.

using namespace trasa;

namespace {

QByteArray Rows(const QByteArrayList& rows)
{
    return rows.join("\r\n") + "\r\n";
}

// A walled square of the given side with the start and the goal in its second row.
QByteArray WalledSquare(int side, int startColumn, int goalColumn)
{
    QByteArrayList rows;
    const QByteArray wall(side, 'X');
    QByteArray inner = 'X' + QByteArray(side - 2, '.') + 'X';
    rows << wall;
    for (int row = 1; row < side - 1; ++row)
        rows << inner;
    rows << wall;
    rows[1][startColumn] = 'S';
    rows[1][goalColumn] = 'C';
    return Rows(rows);
}

QByteArray LookAheadLane()
{
    QByteArrayList rows = {"S......C"};
    for (int i = 0; i < 7; ++i)
        rows << "XXXXXXXX";
    return Rows(rows);
}

struct PictureCase {
    const char* name;
    const char* sample; // a map of maps/, or nullptr for the text below
    QByteArray map;
    int size;           // the picture's side, and the side of the window's image area
    int status;         // of the solver
    bool picture;       // whether a picture is written (a load that fails paints nothing)
    const char* notice; // a line that stderr holds, or nullptr
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class Picture : public WindowTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    // The window's image area made size x size by resizing the window by the difference.
    void SizeImageArea(int size)
    {
        const QSize area = form->Image1->size();
        if (area != QSize(size, size))
            ResizeClient(form->size() + QSize(size - area.width(), size - area.height()));
    }
};

// Where the two pictures differ: the number of pixels and the first of them, for the failure message.
std::string Difference(const QImage& picture, const QImage& surface)
{
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != surface.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(first.x()) + "," +
           std::to_string(first.y());
}

TEST_P(Picture, IsTheWindowsSurfaceAfterTheSameSearch)
{
    const PictureCase& c = GetParam();
    const QString map = c.sample ? QStringLiteral(TRASA_MAPS_DIR "/") + QString::fromLatin1(c.sample)
                                 : files.write("map.txt", c.map);
    const QString pictureFile = files.write("picture.png", "earlier picture");
    const QString solution = files.path("solution.txt");
    const SolveRun run =
        RunSolve({"--picture", pictureFile, "--picture-size", QString::number(c.size), map, solution});
    EXPECT_EQ(run.exitCode, c.status) << run.err.constData();
    if (c.notice) {
        EXPECT_TRUE(run.err.contains(c.notice)) << run.err.constData();
    } else if (c.status == 0) {
        EXPECT_EQ(run.err, "");
    }

    SizeImageArea(c.size);
    ASSERT_EQ(form->Image1->size(), QSize(c.size, c.size));
    form->OpenDialog1->FileName = map;
    const QString windowSolution = files.path("window.txt");
    form->SaveDialog1->FileName = windowSolution;
    SeenBox box;
    if (c.status != 1)
        driver.expect(ModalDriver::PressOk(&box));
    Click(form->Button3);
    EXPECT_EQ(TestFiles::read(solution), TestFiles::read(windowSolution));

    if (!c.picture) {
        EXPECT_EQ(TestFiles::read(pictureFile), "earlier picture");
        EXPECT_FALSE(form->Image1->hasSurface());
        return;
    }
    const QImage picture = QImage(pictureFile, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull()) << "no PNG picture";
    ASSERT_TRUE(form->Image1->hasSurface());
    const QImage surface = form->Image1->surfaceImage();
    ASSERT_EQ(picture.size(), surface.size());
    EXPECT_TRUE(picture == surface) << Difference(picture, surface);
    // The search left its mark: a picture all of one colour would pass the comparison with a window that
    // painted nothing as well.
    const bool onlyWhite =
        std::all_of(reinterpret_cast<const QRgb*>(picture.constBits()),
                    reinterpret_cast<const QRgb*>(picture.constBits()) + picture.width() * picture.height(),
                    [](QRgb pixel) { return pixel == qRgb(255, 255, 255); });
    EXPECT_EQ(onlyWhite, c.notice && QByteArray(c.notice).contains("0 pixels"));
}

const char* const noCellShows = "are 0 pixels on a picture of 513 pixels: nothing of it shows; "
                                "--picture-size 600 shows every cell";

INSTANTIATE_TEST_SUITE_P(
    Table, Picture,
    ::testing::Values(
        PictureCase{"walled_room", "walled-room.txt", {}, 513, 0, true, nullptr},
        PictureCase{"open_field", "open-field.txt", {}, 513, 0, true, nullptr},
        PictureCase{"goal_beside_start", "goal-beside-start.txt", {}, 513, 0, true, nullptr},
        PictureCase{"grand_circuit", "grand-circuit.txt", {}, 513, 0, true, nullptr},
        PictureCase{"chicane_track", "chicane-track.txt", {}, 513, 0, true, nullptr},
        PictureCase{"hairpin_track", "hairpin-track.txt", {}, 513, 0, true, nullptr},
        PictureCase{"room_without_goal",
                    "room-without-goal.txt",
                    {},
                    513,
                    2,
                    true,
                    "Search queue is full (10000 states)"},
        PictureCase{"start_walled_in", "start-walled-in.txt", {}, 513, 1, true, "No route found"},
        PictureCase{"start_on_wall", "start-on-wall.txt", {}, 513, 0, true, nullptr},
        PictureCase{"dead_end_lane", "dead-end-lane.txt", {}, 513, 2, true, "Route is too long"},
        // At another size the cells are larger and the search is painted over a different strip.
        PictureCase{"walled_room_at_700", "walled-room.txt", {}, 700, 0, true, nullptr},
        PictureCase{"jagged", nullptr,
                    Rows({"XXXXXXXX", "XS..", "X.....C.XXXX", "", "X:::X", "XXXXXXXXXXXXXXX"}), 513, 0, true,
                    nullptr},
        PictureCase{"unpainted_characters", nullptr,
                    Rows({"XXXXXXX", "Xa b#.X", "XS-~.CX", "X\t..=.X", "XXXXXXX", "XXXXXXX", "XXXXXXX"}), 513,
                    0, true, nullptr},
        PictureCase{"look_ahead_onto_a_goal", nullptr, LookAheadLane(), 513, 0, true, nullptr},
        PictureCase{"more_cells_than_pixels", nullptr, WalledSquare(600, 1, 3), 513, 0, true, noCellShows},
        PictureCase{"missing_map", "no-such-map.txt", {}, 513, 2, false, "Cannot open file"},
        PictureCase{"empty_map", nullptr, "", 513, 2, false, "List index out of bounds (0)"},
        PictureCase{"empty_first_line", nullptr, "\r\nX\r\n", 513, 2, false, "Division by zero"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

} // namespace
