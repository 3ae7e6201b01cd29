#pragma once

#include "MapData.h"
#include "MoveRules.h"
#include "TImage.h"

#include <QFont>
#include <QRgb>
#include <QString>
#include <QStringList>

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
    // by its velocity lands on, and its look-ahead cell where that makes it brake.
    struct Head {
        Cell cell;
        Cell moveTo;
        std::optional<Cell> brakesAt;
    };

    qint32 cellsPerSide = 0;
    std::optional<Head> head;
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

// The head at (x, y) with the velocity (vx, vy) whose working velocity the search gives: it brakes, at its
// look-ahead cell, where that is not its own velocity.
SearchDetails::Head HeadDetails(qint32 x, qint32 y, qint32 vx, qint32 vy, MoveRules::Offset working);
// The path of the route that the head at (x, y) found with its working velocity and the acceleration whose
// move reached the goal, as the search gives them: the route's positions, the cell that its move reaches
// after the look-ahead, and the goal that the child's move lands on.
std::vector<Cell> FoundPath(std::vector<Cell> route, qint32 x, qint32 y, MoveRules::Offset working,
                            MoveRules::Acceleration winning);
// The lines of the readout: the counts, the pace and, once the search has ended, how it ended (a file by its
// name; the label under "Vyber vystup" shows its whole path).
QStringList ReadoutLines(const SearchDetails& details);

// Draws the details over the image area: the head framed, an arrow to where its move lands and a cross on
// its look-ahead cell where it brakes; the found route as a line through its cells' centres; the readout in
// the bottom-left corner.
class DetailsOverlay : public ImageOverlay {
public:
    static constexpr QRgb HeadColour = 0xFFFF8C00;
    static constexpr QRgb PathColour = 0xFF00B4FF;
    static constexpr QRgb ReadoutBackground = 0xFFFFFFE1;
    static constexpr QRgb ReadoutText = 0xFF000000;
    static constexpr int ReadoutMargin = 4;

    explicit DetailsOverlay(QFont font);

    SearchDetails details;

    // The readout's font: the window's, drawn without smoothing so that its pixels are the same wherever it
    // is drawn.
    static QFont ReadoutFont(QFont font);
    // The width of the lines that frame the head and draw the path, for cells of this side.
    static int LineWidth(int side);

    void paintOver(QPainter& painter, const QRect& area) const override;

private:
    // The readout's lines as drawn in this image area, and where they lie in it.
    QStringList shownLines(const QRect& area) const;
    QRect readoutRect(const QRect& area, const QStringList& lines) const;

    QFont m_font;
};

} // namespace trasa
