#pragma once

#include "MapData.h"
#include "MoveRules.h"
#include "QueuedCells.h"
#include "TImage.h"

#include <QFont>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace trasa {

// How a search in the window came to its end.
enum class SearchEnding {
    None, // no search has ended since the last began
    Written,
    NotCreated,
    QueueEmpty,
    QueueFull,
    RouteTooLong,
    TooManyStates,
    Stopped,
    Failed, // any other failure
};

// What the window shows of a search beyond the surface, as WatchDetails keeps it up to date.
struct SearchDetails {
    // The head of a paced or paused search, as it waits for its expansion: its cell, the cell that its move
    // by its velocity after the look-ahead lands on (its own where it stands still), and its look-ahead cell
    // where that makes it brake.
    struct Head {
        Cell cell;
        Cell moveTo;
        std::optional<Cell> brakesAt;
        friend bool operator==(const Head&, const Head&) = default;
    };

    qint32 cellsPerSide = 0;
    // The cell that the search starts from and the goal cells of the map, as taken from the grid held.
    std::optional<Cell> start;
    std::vector<Cell> goals;
    MapData::GridHold grid;
    std::optional<Head> head;
    // The head's level and how many states of it were expanded before the head, while the head is shown.
    qint32 level = 0;
    qint64 levelExpandedBefore = 0;
    // A found route as the point's path: its recorded positions, then the cell that the expanded state's own
    // move reaches, then the goal. Empty while none is found.
    std::vector<Cell> path;

    bool eachState = false; // the search that takes each state once
    qint64 expansions = 0;
    qint32 queued = 0;
    qint64 statesReached = 0; // of the state search
    qint32 longestRoute = 0;
    qint32 perSecond = 0; // 0 for full speed
    bool paused = false;

    SearchEnding ending = SearchEnding::None;
    qint32 linesWritten = 0;
    QString fileName;    // where the lines were written, or the file that could not be created
    QString failureText; // for Failed
};

// The head at (x, y) with the velocity (vx, vy) whose working velocity the search gives: its move lands one
// working velocity on (on its own cell where it stands still), and it brakes, at its look-ahead cell, where
// that is not its own velocity.
SearchDetails::Head HeadDetails(qint32 x, qint32 y, qint32 vx, qint32 vy, MoveRules::Offset working);
// The path of the route that the head at (x, y) found with its working velocity and the acceleration whose
// move reached the goal, as the search gives them: the route's positions, the cell that its move reaches
// after the look-ahead, and the goal that the child's move lands on.
std::vector<Cell> FoundPath(std::vector<Cell> route, qint32 x, qint32 y, MoveRules::Offset working,
                            MoveRules::Acceleration winning);
// The goal cells of the map, in reading order.
std::vector<Cell> GoalCells(const MapData& map);
// Takes the map's side, start and goals into the details where the grid is not the one taken last.
void TakeMap(SearchDetails& details, const MapData& map);
// The lines of the readout: the counts, the head's level, the pace and, once the search has ended, how it
// ended (a file by its name; the label under "Vyber vystup" shows its whole path); then the legend.
QStringList ReadoutLines(const SearchDetails& details);

// Draws the details over the image area: the start and the goal cells outlined; the cells that hold queued
// states marked, shaded by their count; the found route as a line through its cells' centres; the head
// framed, an arrow to where its move lands (a dot where it stands still) and a cross on its look-ahead cell
// where it brakes; the readout in the bottom-left corner. Marks that a small cell cannot hold are drawn at
// their least size, centred on the cell; with cells of no size the readout alone is drawn.
class DetailsOverlay : public ImageOverlay {
public:
    static constexpr QRgb HeadColour = 0xFFFF8C00;
    static constexpr QRgb PathColour = 0xFF00B4FF;
    static constexpr QRgb StartColour = 0xFFFF0000;
    static constexpr QRgb GoalColour = 0xFF008000;
    static constexpr QRgb ReadoutBackground = 0xFFFFFFE1;
    static constexpr QRgb ReadoutText = 0xFF000000;
    static constexpr int ReadoutMargin = 4;
    // The least outer side of the head's frame and of the start and goal outlines, and the least side of
    // what the frame goes around.
    static constexpr int LeastFrame = 7;
    static constexpr int LeastHole = 5;

    explicit DetailsOverlay(QFont font);

    // What the next frame taken shows.
    SearchDetails details;
    // Counts the queue of the search shown into the cells given, when a frame is taken; none for no queue.
    std::function<void(QueuedCells&)> readQueue;

    // The readout's font: the window's, drawn without smoothing so that its pixels are the same wherever it
    // is drawn.
    static QFont ReadoutFont(QFont font);
    // The width of the lines that frame the head and draw the path, for cells of this side.
    static int LineWidth(int side);
    // What the head's frame, a line of LineWidth(), goes around: the head's cell, or a square of LeastHole
    // pixels centred on it where the cell is smaller, so that the frame shows what lies under it.
    static QRect FrameHole(Cell cell, int side);
    // The square that outlines a cell of this side: the cell, or a square of LeastFrame pixels centred on it.
    static QRect OutlineBox(Cell cell, int side);
    // The width of an outline's lines, for cells of this side.
    static int OutlineWidth(int side);
    // The square that marks queued states within a cell of this side.
    static QRect QueuedMark(Cell cell, int side);
    // The shade of a cell that holds `count` queued states, 1 to QueuedCells::MaxCount, darker with more.
    static QRgb QueuedColour(int count);
    // The legend, the readout's last line.
    static QString Legend();

    // Takes the details and reads the queue for the frames drawn from now on, and returns where they draw
    // otherwise than the frame taken before: the outlines, the route's line, the head's marks and the
    // readout where they changed, and the marks of the cells whose count changed.
    QRegion takeFrame(const QRect& area) override;
    // Draws the frame taken last.
    void paintOver(QPainter& painter, const QRect& area) const override;

private:
    // The readout's lines as drawn in this image area, and where they lie in it.
    QStringList shownLines(const SearchDetails& shown, const QRect& area) const;
    QRect readoutRect(const QRect& area, const QStringList& lines) const;
    void paintOutlines(QPainter& painter, int side) const;
    void paintQueued(QPainter& painter, int side) const;
    void paintHead(QPainter& painter, int side) const;

    QFont m_font;
    // The frame taken last: its details, its image area and cells' side, its readout and its queue.
    bool m_taken = false;
    SearchDetails m_shown;
    QRect m_area;
    int m_side = 0;
    QStringList m_lines;
    QRect m_readout;
    QueuedCells m_queued;
    // The queue of the frame taken before, kept for its memory.
    QueuedCells m_queuedBefore;
};

} // namespace trasa
