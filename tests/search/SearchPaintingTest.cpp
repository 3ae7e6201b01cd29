#include "RecordingHost.h"

#include "Colours.h"
#include "FailureText.h"
#include "RouteSearch.h"
#include "TImage.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace trasa;

namespace {

constexpr int CellSide = 10;

using CellColours = std::map<std::pair<int, int>, TColor>;

// The colour of every cell of a map of the given side, read at the centre of its square.
CellColours ReadCells(const TImage& image, int side)
{
    CellColours cells;
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col) {
            const QRgb rgb =
                image.surface().pixel(col * CellSide + CellSide / 2, row * CellSide + CellSide / 2);
            cells[{col, row}] = TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
        }
    }
    return cells;
}

// All cells white but the ones given.
CellColours WhiteBut(int side, const CellColours& painted)
{
    CellColours cells;
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col)
            cells[{col, row}] = clWhite;
    }
    for (const auto& [cell, colour] : painted)
        cells[cell] = colour;
    return cells;
}

// A host painting on a fresh white surface after every expanded state, so that what the search paints
// between two processings of events stands alone.
struct WhiteningHost {
    explicit WhiteningHost(const QString& fileName, int side) : host(fileName, &image)
    {
        image.resize(side * CellSide, side * CellSide);
        host.onEvents = [this, side](int) {
            framesBeforeWhitening.push_back(ReadCells(image, side));
            image.resetSurface();
            return true;
        };
    }
    TImage image;
    RecordingHost host;
    std::vector<CellColours> framesBeforeWhitening;
};

const QByteArrayList openField = {".......", ".......", ".......", "S.....C",
                                  ".......", ".......", "......."};

TEST(SearchPainting, SolutionInRouteColoursFromPositionOneThenWrittenThenSaved)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, openField);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    WhiteningHost w(fileName, 7);
    CellColours atSaved;
    QByteArray fileAtSaved;
    w.host.onSaved = [&] {
        atSaved = ReadCells(w.image, 7);
        fileAtSaved = TestFiles::read(fileName);
    };
    RouteSearch search;
    ASSERT_EQ(search.RunSearch(loaded.map, loaded.start, w.host.options()).end, SearchEnd::Solved);

    // Route (0,3), (0,3), (1,2), (2,2), (3,3): position j in the colour of step j.
    EXPECT_EQ(atSaved, WhiteBut(7, {{{0, 3}, RouteColour(1)},
                                    {{1, 2}, RouteColour(2)},
                                    {{2, 2}, RouteColour(3)},
                                    {{3, 3}, RouteColour(4)}}));
    EXPECT_EQ(fileAtSaved, "0,0\r\n1,-1\r\n1,0\r\n1,1\r\n2,0\r\n");
}

TEST(SearchPainting, RouteIsPaintedBeforeAFailedWrite)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, openField);
    WhiteningHost w(QString(), 7);
    RouteSearch search;
    EXPECT_EQ(FailureText([&] { search.RunSearch(loaded.map, loaded.start, w.host.options()); }),
              "Cannot create file ");
    EXPECT_EQ(w.host.saved, 0);
    EXPECT_EQ(ReadCells(w.image, 7), WhiteBut(7, {{{0, 3}, RouteColour(1)},
                                                  {{1, 2}, RouteColour(2)},
                                                  {{2, 2}, RouteColour(3)},
                                                  {{3, 3}, RouteColour(4)}}));
}

// A goal reached from the start's own expansion has a route of position 0 alone, which is not repainted.
TEST(SearchPainting, PositionZeroIsNotRepainted)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, {"XXXXX", "X...X", "X.SCX", "X...X", "XXXXX"});
    WhiteningHost w(files.path(QStringLiteral("solution.txt")), 5);
    CellColours atSaved;
    w.host.onSaved = [&] { atSaved = ReadCells(w.image, 5); };
    RouteSearch search;
    ASSERT_EQ(search.RunSearch(loaded.map, loaded.start, w.host.options()).end, SearchEnd::Solved);
    ASSERT_EQ(w.framesBeforeWhitening.size(), 1u);
    EXPECT_EQ(w.framesBeforeWhitening[0], WhiteBut(5, {{{2, 2}, clPurple}}));
    EXPECT_EQ(atSaved, WhiteBut(5, {}));
}

// In a lane along the top row the fourth expanded state, at (1,0) with velocity (2,0), looks ahead onto the
// goal at (7,0): its route (0,0), (0,0), (1,0) is painted in the route colours, and the search goes on.
TEST(SearchPainting, LookAheadOntoAGoalPaintsTheRouteAndGoesOn)
{
    TestFiles files;
    QByteArrayList rows = {"S......C"};
    for (int i = 0; i < 7; ++i)
        rows.append("XXXXXXXX");
    const LoadedMap loaded = LoadRows(files, rows);
    WhiteningHost w(files.path(QStringLiteral("solution.txt")), 8);
    RouteSearch search;
    ASSERT_EQ(search.RunSearch(loaded.map, loaded.start, w.host.options()).end, SearchEnd::Solved);

    const std::vector<TraceEntry>& trace = w.host.trace();
    ASSERT_GT(trace.size(), 5u);
    EXPECT_EQ(trace[3], (TraceEntry{1, 0, 2, 0}));
    // Each expanded state is painted purple before events are processed.
    ASSERT_EQ(w.framesBeforeWhitening.size(), trace.size());
    for (size_t i = 0; i < trace.size(); ++i)
        EXPECT_EQ(w.framesBeforeWhitening[i].at({trace[i].x, trace[i].y}), clPurple) << "expansion " << i + 1;
    // Before the fourth expansion nothing but the expanded cell was painted.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(w.framesBeforeWhitening[i], WhiteBut(8, {{{trace[i].x, trace[i].y}, clPurple}}));
    // The fifth expanded state stands on (1,0) and is painted over step 2; (0,0) shows step 1.
    EXPECT_EQ(w.framesBeforeWhitening[4], WhiteBut(8, {{{0, 0}, RouteColour(1)}, {{1, 0}, clPurple}}));
}

} // namespace
