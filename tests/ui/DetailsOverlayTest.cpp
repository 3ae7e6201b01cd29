#include "Colours.h"
#include "SearchDetails.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace trasa;

namespace {

constexpr QRgb White = 0xFFFFFFFF;

// The overlay's frame taken and drawn over a white image area of this size.
QImage Painted(DetailsOverlay& overlay, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(White);
    overlay.takeFrame(image.rect());
    QPainter painter(&image);
    overlay.paintOver(painter, image.rect());
    return image;
}

// The smallest rectangle around the pixels of this colour within the part of the image; null for none.
QRect Bounds(const QImage& image, QRgb colour, QRect within)
{
    QRect bounds;
    within &= image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixel(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// How many pixels of this colour a column crosses at x, within the rows given.
int Across(const QImage& image, QRgb colour, int x, int top, int bottom)
{
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        n += image.pixel(x, y) == colour;
    return n;
}

QRect CellRect(Cell c, int side)
{
    return {c.col * side, c.row * side, side, side};
}

// A rectangle holds the cell and is as far from it on both sides, to a pixel, in both directions.
void ExpectCentredOn(const QRect& box, const QRect& cell, const char* what)
{
    EXPECT_TRUE(box.contains(cell)) << what;
    EXPECT_LE(std::abs((cell.left() - box.left()) - (box.right() - cell.right())), 1) << what;
    EXPECT_LE(std::abs((cell.top() - box.top()) - (box.bottom() - cell.bottom())), 1) << what;
}

struct SizeCase {
    const char* name;
    int side; // of a cell, in pixels
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetailsSizes : public ::testing::TestWithParam<SizeCase> {};

// On maps of every cell size the start's and the goals' outlines and the head's frame are at least seven
// pixels across and centred on their cells, the arrow, the cross and the route's line at least two pixels
// wide, and the marks of queued states within their cells, each in the shade of its count.
TEST_P(DetailsSizes, EveryMarkIsLegibleAndStaysWhereItBelongs)
{
    const int side = GetParam().side;
    const int cells = 200;
    const QSize area(cells * side, cells * side + 120);
    DetailsOverlay overlay{QFont()};
    SearchDetails& d = overlay.details;
    d.cellsPerSide = cells;
    const Cell start{10, 10};
    const Cell goal{40, 10};
    d.start = start;
    d.goals = {goal};
    // Queued states, the last cell's count beyond what is shaded apart.
    const std::map<std::pair<qint32, qint32>, int> queued = {
        {{20, 30}, 1}, {{22, 30}, 2}, {{24, 30}, 5}, {{26, 30}, 9}, {{28, 30}, 40}};
    overlay.readQueue = [&](QueuedCells& counted) {
        for (const auto& [cell, n] : queued)
            counted.add(cell.first, cell.second, n);
    };
    d.path = {{10, 60}, {30, 60}};
    // A head that stands still, for its frame and dot alone.
    d.head = SearchDetails::Head{{100, 100}, {100, 100}, std::nullopt};
    QImage image = Painted(overlay, area);

    const QRect startCell = CellRect(start, side);
    const QRect startBox = Bounds(image, DetailsOverlay::StartColour, startCell.adjusted(-8, -8, 8, 8));
    EXPECT_GE(startBox.width(), DetailsOverlay::LeastFrame);
    EXPECT_GE(startBox.height(), DetailsOverlay::LeastFrame);
    ExpectCentredOn(startBox, startCell, "start");
    const QRect goalCell = CellRect(goal, side);
    const QRect goalBox = Bounds(image, DetailsOverlay::GoalColour, goalCell.adjusted(-8, -8, 8, 8));
    EXPECT_GE(goalBox.width(), DetailsOverlay::LeastFrame);
    EXPECT_GE(goalBox.height(), DetailsOverlay::LeastFrame);
    ExpectCentredOn(goalBox, goalCell, "goal");

    const QRect headCell = CellRect(d.head->cell, side);
    const QRect frame = Bounds(image, DetailsOverlay::HeadColour, headCell.adjusted(-12, -12, 12, 12));
    EXPECT_GE(frame.width(), DetailsOverlay::LeastFrame);
    EXPECT_GE(frame.height(), DetailsOverlay::LeastFrame);
    ExpectCentredOn(frame, headCell, "frame");
    // Standing still, the head has a dot on its cell and no arrow.
    const int headY = headCell.center().y();
    EXPECT_GE(Across(image, DetailsOverlay::HeadColour, headCell.center().x(), headY - 1, headY + 1), 2);
    EXPECT_EQ(Across(image, DetailsOverlay::HeadColour, 105 * side, headY - 8, headY + 8), 0);
    // The frame's line lies outside the cell, and within it what is under it shows: it is no blot.
    EXPECT_EQ(image.pixel(frame.left(), headCell.center().y()), DetailsOverlay::HeadColour);
    int shown = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            shown += image.pixel(x, y) == White;
    const QRect hole = DetailsOverlay::FrameHole(d.head->cell, side);
    EXPECT_GE(shown, hole.width() * hole.height() / 2) << shown;

    // The route's line, between its two cells.
    const int pathY = CellRect({10, 60}, side).center().y();
    EXPECT_GE(Across(image, DetailsOverlay::PathColour, 20 * side, pathY - 8, pathY + 8), 2);

    for (const auto& [at, n] : queued) {
        const Cell cell{at.first, at.second};
        const QRect rect = CellRect(cell, side);
        const QRgb shade = DetailsOverlay::QueuedColour(std::min(n, QueuedCells::MaxCount));
        const QRect mark = Bounds(image, shade, rect.adjusted(-side, -side, side, side));
        ASSERT_FALSE(mark.isNull()) << cell.col;
        EXPECT_TRUE(rect.contains(mark)) << cell.col;
    }
    // No mark where no state is queued.
    for (int count = 1; count <= QueuedCells::MaxCount; ++count) {
        const QRect shaded = Bounds(image, DetailsOverlay::QueuedColour(count), image.rect());
        EXPECT_TRUE(shaded.isNull() ||
                    CellRect({20, 30}, side).united(CellRect({28, 30}, side)).contains(shaded))
            << count << " at " << shaded.x() << ',' << shaded.y() << ' ' << shaded.width() << 'x'
            << shaded.height();
    }

    // A head that moves: the arrow from its cell to the cell that its move lands on, and one that brakes:
    // the cross on its look-ahead cell.
    d.head = SearchDetails::Head{{100, 100}, {110, 100}, std::nullopt};
    image = Painted(overlay, area);
    EXPECT_GE(Across(image, DetailsOverlay::HeadColour, 105 * side, headY - 8, headY + 8), 2);
    // A move of one cell: an arrow of its own beyond the frame, in the move's direction.
    d.head = SearchDetails::Head{{100, 100}, {101, 100}, std::nullopt};
    image = Painted(overlay, area);
    const QRect arrowFrame = Bounds(image, DetailsOverlay::HeadColour, headCell.adjusted(-12, -12, 12, 12));
    EXPECT_GT(arrowFrame.right(), frame.right()) << "no arrow beyond the frame";
    EXPECT_EQ(arrowFrame.left(), frame.left());
    d.head = SearchDetails::Head{{100, 100}, {100, 100}, Cell{130, 100}};
    image = Painted(overlay, area);
    const QRect crossCell = CellRect({130, 100}, side);
    const QRect cross = Bounds(image, DetailsOverlay::HeadColour, crossCell.adjusted(-8, -8, 8, 8));
    EXPECT_GE(cross.width(), DetailsOverlay::LeastFrame);
    EXPECT_GE(Across(image, DetailsOverlay::HeadColour, cross.center().x(), cross.top(), cross.bottom()), 2);
    ExpectCentredOn(cross.adjusted(-1, -1, 1, 1), crossCell.adjusted(-1, -1, 1, 1), "cross");
}

INSTANTIATE_TEST_SUITE_P(Cells, DetailsSizes,
                         ::testing::Values(SizeCase{"one_pixel", 1}, SizeCase{"two_pixels", 2},
                                           SizeCase{"three_pixels", 3}, SizeCase{"six_pixels", 6},
                                           SizeCase{"eleven_pixels", 11}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.name);
                         });

class DenseQueue : public ::testing::TestWithParam<SizeCase> {};

// A queue spread over most of the map, as a long search's is: every cell shows its mark in the shade of its
// count, exactly the mark's pixels, and a cell without queued states shows nothing.
TEST_P(DenseQueue, EveryCellShowsExactlyItsMark)
{
    const int side = GetParam().side;
    const int cells = 40;
    DetailsOverlay overlay{QFont()};
    overlay.details.cellsPerSide = cells;
    const auto countOf = [](qint32 col, qint32 row) { return (col * 7 + row * 3) % 13; };
    overlay.readQueue = [&](QueuedCells& counted) {
        for (qint32 row = 2; row < 30; ++row)
            for (qint32 col = 0; col < cells; ++col)
                for (int i = 0; i < countOf(col, row); ++i)
                    counted.add(col, row, 1);
    };
    // Room below the map for the readout.
    const QImage image = Painted(overlay, QSize(cells * side, cells * side + 200));
    for (qint32 row = 0; row < 30; ++row) {
        for (qint32 col = 0; col < cells; ++col) {
            const int count = row < 2 ? 0 : std::min(countOf(col, row), QueuedCells::MaxCount);
            const QRect cell = CellRect({col, row}, side);
            const QRect mark = DetailsOverlay::QueuedMark({col, row}, side);
            ASSERT_TRUE(cell.contains(mark));
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QRgb expected =
                        count > 0 && mark.contains(x, y) ? DetailsOverlay::QueuedColour(count) : White;
                    ASSERT_EQ(image.pixel(x, y), expected) << col << ',' << row << " at " << x << ',' << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, DenseQueue,
                         ::testing::Values(SizeCase{"one_pixel", 1}, SizeCase{"two_pixels", 2},
                                           SizeCase{"five_pixels", 5}, SizeCase{"ten_pixels", 10}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.name);
                         });

// Two frames of a search's details on a map of 20 x 20 cells, the second a change of the first.
struct FrameChange {
    const char* name;
    int side; // the cells' side in pixels
    std::function<void(SearchDetails&, std::vector<Cell>&)> change;
};

void PrintTo(const FrameChange& c, std::ostream* os)
{
    *os << c.name;
}

class FrameChanges : public ::testing::TestWithParam<FrameChange> {};

// The frame taken after a change, drawn over the frame before only where takeFrame() says they differ,
// leaves every pixel as drawing it whole does.
TEST_P(FrameChanges, RepaintingWhereTheyDifferDrawsTheWholeFrame)
{
    const FrameChange& c = GetParam();
    constexpr qint32 cells = 20;
    const QSize size(cells * c.side, cells * c.side + 150);
    DetailsOverlay overlay{QFont()};
    SearchDetails& details = overlay.details;
    details.cellsPerSide = cells;
    details.start = Cell{2, 2};
    details.goals = {{18, 17}, {18, 18}};
    details.head = SearchDetails::Head{{5, 5}, {7, 6}, std::nullopt};
    details.level = 3;
    details.levelExpandedBefore = 4;
    details.expansions = 30;
    details.queued = 5;
    // The route that the search before found, still shown.
    details.path = {{2, 2}, {2, 9}, {9, 12}};
    std::vector<Cell> queue = {{5, 5}, {6, 5}, {6, 5}, {12, 3}, {1, 15}};
    overlay.readQueue = [&](QueuedCells& counted) {
        for (const Cell& cell : queue)
            counted.add(cell.col, cell.row, 1);
    };
    QImage shown(size, QImage::Format_RGB32);
    shown.fill(White);
    ASSERT_EQ(overlay.takeFrame(shown.rect()), QRegion(shown.rect()));
    {
        QPainter painter(&shown);
        overlay.paintOver(painter, shown.rect());
    }
    c.change(details, queue);
    const QRegion changed = overlay.takeFrame(shown.rect());
    {
        // The surface under the part repainted, then the frame over it.
        QPainter painter(&shown);
        painter.setClipRegion(changed);
        painter.fillRect(shown.rect(), QColor::fromRgb(White));
        overlay.paintOver(painter, shown.rect());
    }
    QImage whole(size, QImage::Format_RGB32);
    whole.fill(White);
    {
        QPainter painter(&whole);
        overlay.paintOver(painter, whole.rect());
    }
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), whole.pixel(x, y)) << x << ',' << y;
    // Nothing changed, nothing to repaint.
    EXPECT_TRUE(overlay.takeFrame(shown.rect()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FrameChanges,
    ::testing::Values(
        // The head expanded: its states leave its cell, its children are queued two cells on and far off.
        FrameChange{"expanded", 30,
                    [](SearchDetails& d, std::vector<Cell>& queue) {
                        queue.erase(queue.begin());
                        queue.push_back({9, 7});
                        queue.push_back({16, 12});
                        d.head = SearchDetails::Head{{6, 5}, {6, 5}, Cell{6, 9}};
                        d.levelExpandedBefore = 5;
                        d.expansions = 31;
                    }},
        FrameChange{"expanded_small_cells", 3,
                    [](SearchDetails& d, std::vector<Cell>& queue) {
                        queue.erase(queue.begin());
                        queue.push_back({19, 0});
                        d.head = SearchDetails::Head{{6, 5}, {8, 8}, std::nullopt};
                        d.expansions = 31;
                    }},
        // A queued state far from the head leaves, another's count grows.
        FrameChange{"queue_apart_from_the_head", 30,
                    [](SearchDetails&, std::vector<Cell>& queue) {
                        queue.pop_back();
                        queue.push_back({12, 3});
                    }},
        // The search found its route and ended: no head, a path, the readout's end.
        FrameChange{"route_found", 30,
                    [](SearchDetails& d, std::vector<Cell>& queue) {
                        queue.clear();
                        d.head.reset();
                        d.path = {{2, 2}, {5, 5}, {11, 11}, {18, 18}};
                        d.ending = SearchEnding::Written;
                        d.linesWritten = 3;
                        d.fileName = QStringLiteral("solution.txt");
                    }},
        // The next search begins: the route found before goes.
        FrameChange{"search_begun", 30,
                    [](SearchDetails& d, std::vector<Cell>&) {
                        d.path.clear();
                        d.expansions = 1;
                    }},
        // Another map: other start and goals.
        FrameChange{"map_loaded", 30,
                    [](SearchDetails& d, std::vector<Cell>&) {
                        d.start = Cell{10, 0};
                        d.goals = {{0, 19}};
                        d.head.reset();
                    }}),
    [](const ::testing::TestParamInfo<FrameChange>& info) { return std::string(info.param.name); });

// Where the map's cells come to no pixels, the readout alone is drawn, in the bottom-left corner.
TEST(DetailsNoCells, TheReadoutAloneIsDrawn)
{
    DetailsOverlay overlay{QFont()};
    SearchDetails& d = overlay.details;
    d.cellsPerSide = 600;
    d.start = Cell{1, 1};
    d.goals = {{5, 5}};
    d.head = SearchDetails::Head{{2, 2}, {4, 2}, Cell{8, 2}};
    d.path = {{1, 1}, {5, 5}};
    bool read = false;
    overlay.readQueue = [&](QueuedCells& counted) {
        read = true;
        counted.add(3, 3, 1);
    };
    const QImage image = Painted(overlay, QSize(400, 400));
    const QRect drawn = Bounds(image, DetailsOverlay::ReadoutBackground, image.rect());
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.left(), 0);
    EXPECT_EQ(drawn.bottom(), 399);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!drawn.contains(x, y)) {
                ASSERT_EQ(image.pixel(x, y), White) << x << ',' << y;
            }
    EXPECT_FALSE(read);
}

// The shades of queued states differ from each other and from every colour that the map, the search and
// the other details paint.
TEST(DetailsColours, TheShadesOfQueuedStatesAreTheirOwn)
{
    std::vector<QRgb> others = {DetailsOverlay::HeadColour,        DetailsOverlay::PathColour,
                                DetailsOverlay::StartColour,       DetailsOverlay::GoalColour,
                                DetailsOverlay::ReadoutBackground, DetailsOverlay::ReadoutText};
    for (const char c : {'X', 'S', 'C', '.', ':'}) {
        const TColor colour = *MapColour(c);
        others.push_back(qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)));
    }
    for (qint32 step = 0; step <= 2550; ++step) {
        const TColor colour = RouteColour(step);
        others.push_back(qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)));
    }
    std::vector<QRgb> shades;
    for (int count = 1; count <= QueuedCells::MaxCount; ++count) {
        const QRgb shade = DetailsOverlay::QueuedColour(count);
        EXPECT_EQ(std::count(others.begin(), others.end(), shade), 0) << count;
        EXPECT_EQ(std::count(shades.begin(), shades.end(), shade), 0) << count;
        if (!shades.empty()) {
            // Darker with more.
            EXPECT_LT(qGray(shade), qGray(shades.back())) << count;
        }
        shades.push_back(shade);
    }
}

} // namespace
