/*
 * Turns the state of a route search into a drawing laid over the map image: queued cells, start
 * and goals, the route, the state at the head and a readout of text lines. Free functions first
 * work out cells and text from the map and the search's numbers. The overlay then works in two
 * steps: takeFrame() copies the details and the queue and returns the region that differs from the
 * last frame, and paintOver() draws that copy. Until takeFrame() has run once, paintOver() draws
 * nothing. The functions that compute bounds must cover whatever the painting functions draw, or
 * remains of an old frame stay on the screen.
 */
#include "SearchDetails.h"

#include "LoadMap.h"
#include "MoveRules.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace trasa {

namespace {

// Fills the frame of the given width that lies just within the rectangle.
void FillFrame(QPainter& painter, const QRect& outer, int width, const QColor& colour)
{
    painter.fillRect(QRect(outer.topLeft(), QSize(outer.width(), width)), colour);
    // QRect's bottom() and right() name the last pixel inside the rectangle, so the strip starts
    // at that pixel + 1 - width.
    painter.fillRect(QRect(QPoint(outer.left(), outer.bottom() + 1 - width), QSize(outer.width(), width)),
                     colour);
    // The sides fill only what the top and bottom strips leave between them; a frame no higher
    // than two widths is already full.
    const int inner = outer.height() - 2 * width;
    if (inner <= 0)
        return;
    painter.fillRect(QRect(QPoint(outer.left(), outer.top() + width), QSize(width, inner)), colour);
    painter.fillRect(QRect(QPoint(outer.right() + 1 - width, outer.top() + width), QSize(width, inner)),
                     colour);
}

QRect CellRect(Cell cell, int side)
{
    return {cell.col * side, cell.row * side, side, side};
}

// A square of at least `least` pixels centred on the cell, the cell itself where that is as large.
QRect AtLeast(Cell cell, int side, int least)
{
    const QRect rect = CellRect(cell, side);
    if (side >= least)
        return rect;
    // Rounded up, so that the square never falls short of the least size: a side of 4 with a least
    // of 7 grows by 2 on each side, to 8.
    const int grow = (least - side + 1) / 2;
    return rect.adjusted(-grow, -grow, grow, grow);
}

QPointF CellCentre(Cell cell, int side)
{
    // The half side is a whole-number division, which keeps centres on whole pixels: column 2 at a
    // side of 5 gives 10 + 2 = 12.
    return {qreal(cell.col) * side + side / 2, qreal(cell.row) * side + side / 2};
}

int SideIn(const SearchDetails& details, const QRect& area)
{
    // Whole pixels for each cell, by the shorter side of the area: 800 x 600 with 100 cells gives
    // 6. The result is 0 when no map is known or the cells outnumber the pixels, and callers then
    // draw no cells at all.
    return details.cellsPerSide > 0 ? std::min(area.width(), area.height()) / details.cellsPerSide : 0;
}

// What the outlines of the start and the goals cover.
QRect OutlinesBounds(const SearchDetails& details, int side)
{
    QRect bounds;
    for (const Cell& goal : details.goals)
        bounds |= DetailsOverlay::OutlineBox(goal, side);
    if (details.start)
        bounds |= DetailsOverlay::OutlineBox(*details.start, side);
    return bounds;
}

// What the route's line covers.
QRect PathBounds(const SearchDetails& details, int side)
{
    // A route of fewer than two cells has no line; paintOver() applies the same limit.
    if (details.path.size() < 2)
        return {};
    // Of the line's points, which make empty rectangles of their own.
    QPolygonF points;
    for (const Cell& c : details.path)
        points.append(CellCentre(c, side));
    const QRectF bounds = points.boundingRect();
    // The pen's ink spreads beyond the points, so their bounds grow by a line width and two
    // pixels: a side of 30 gives a width of 3 and a reach of 5.
    const int reach = DetailsOverlay::LineWidth(side) + 2;
    return bounds.toAlignedRect().adjusted(-reach, -reach, reach, reach);
}

// What the head's frame, its arrow or dot and its cross cover.
QRect HeadBounds(const SearchDetails& details, int side)
{
    if (!details.head)
        return {};
    const SearchDetails::Head& head = *details.head;
    // This repeats the measures of paintHead(): the frame around the hole, the stretched arrow,
    // the dot and the cross. A change to the sizes there needs the same change here.
    const int width = DetailsOverlay::LineWidth(side);
    QRect bounds = DetailsOverlay::FrameHole(head.cell, side).adjusted(-width, -width, width, width);
    // The arrow drawn at least 4 widths long in its direction, its head and its pen within 4 widths of its
    // line, or the dot of at most a third of a cell.
    QLineF arrow(CellCentre(head.cell, side), CellCentre(head.moveTo, side));
    if (arrow.length() > 0)
        arrow.setLength(std::max(arrow.length(), 4.0 * width));
    // One margin serves for arrow and dot alike: a side of 30 has a width of 3, which makes 12 +
    // 10 + 2 = 24 pixels around the line between the two centres.
    const int reach = 4 * width + side / 3 + 2;
    bounds |=
        QRectF(arrow.p1(), arrow.p2()).normalized().toAlignedRect().adjusted(-reach, -reach, reach, reach);
    if (head.brakesAt)
        bounds |=
            AtLeast(*head.brakesAt, side, DetailsOverlay::LeastFrame).adjusted(-width, -width, width, width);
    return bounds;
}

// What the marks of the cells whose count differs between the two queues cover.
QRect QueuedChanges(const QueuedCells& before, const QueuedCells& now, int side)
{
    QRect bounds;
    // Both lists are needed: a cell that has left the queue is found only in the old one, a cell
    // that has just entered only in the new one. A cell in both is merely united twice.
    for (const Cell& cell : before.cells())
        if (now.count(cell) != before.count(cell))
            bounds |= DetailsOverlay::QueuedMark(cell, side);
    for (const Cell& cell : now.cells())
        if (now.count(cell) != before.count(cell))
            bounds |= DetailsOverlay::QueuedMark(cell, side);
    return bounds;
}

Cell CellAt(MoveRules::Offset at)
{
    return {qint32(at.x), qint32(at.y)};
}

} // namespace

SearchDetails::Head HeadDetails(qint32 x, qint32 y, qint32 vx, qint32 vy, MoveRules::Offset working)
{
    // The move shown uses the working velocity, which may differ from the state's own velocity vx,
    // vy.
    SearchDetails::Head head{{x, y}, CellAt(MoveRules::ChildCell(x, y, working.x, working.y)), std::nullopt};
    // Differing velocities mean that the state brakes; the cross then goes on the look-ahead cell
    // of its own velocity, not of the working one. With equal velocities brakesAt stays empty and
    // no cross is drawn.
    if (!(working == MoveRules::Offset{vx, vy}))
        head.brakesAt = CellAt(MoveRules::LookAheadCell(x, y, vx, vy));
    return head;
}

std::vector<Cell> FoundPath(std::vector<Cell> route, qint32 x, qint32 y, MoveRules::Offset working,
                            MoveRules::Acceleration winning)
{
    // The route handed in stops short of the last two moves. The first lands on the child cell
    // with the working velocity; the second starts there, with the velocity that the winning
    // acceleration makes of it.
    const MoveRules::Offset child = MoveRules::ChildCell(x, y, working.x, working.y);
    route.push_back(CellAt(child));
    route.push_back(
        CellAt(MoveRules::LandingCell(child, MoveRules::ChildVelocity(working.x, working.y, winning))));
    return route;
}

std::vector<Cell> GoalCells(const MapData& map)
{
    std::vector<Cell> goals;
    // Goals come out row by row, each row read to its own length, so two scans of the same map
    // give equal lists, which takeFrame() compares.
    for (qsizetype row = 0; row < map.rowCount(); ++row) {
        const QByteArrayView line = map.row(row);
        for (qsizetype col = 0; col < line.size(); ++col)
            if (MoveRules::IsGoal(line[col]))
                goals.push_back({qint32(col), qint32(row)});
    }
    return goals;
}

void TakeMap(SearchDetails& details, const MapData& map)
{
    details.cellsPerSide = map.MapWidth;
    // The scan of the whole map is skipped while the grid is the same and a start is known. This
    // has to be asked before holdGrid() replaces the grid that it compares with. The cell count
    // above is taken in either case.
    if (map.sameGrid(details.grid) && details.start)
        return;
    details.grid = map.holdGrid();
    details.start = StartCell(map);
    details.goals = GoalCells(map);
}

QStringList ReadoutLines(const SearchDetails& details)
{
    QStringList lines = {
        QStringLiteral("expansions: %1").arg(QString::number(details.expansions)),
        QStringLiteral("in the queue: %1").arg(QString::number(details.queued)),
        QStringLiteral("longest route: %1").arg(QString::number(details.longestRoute)),
    };
    // The state search says so, and how many states it has reached.
    if (details.eachState) {
        // The order matters: with this line put in front, index 3 is the place after "in the
        // queue" and before "longest route".
        lines.prepend(QStringLiteral("search: each state once"));
        lines.insert(3, QStringLiteral("states reached: %1").arg(QString::number(details.statesReached)));
    }
    if (details.head)
        lines.append(QStringLiteral("level: %1 (%2 of it expanded before the head)")
                         .arg(QString::number(details.level), QString::number(details.levelExpandedBefore)));
    // A pace of 0 or less stands for no limit.
    QString pace = details.perSecond > 0
                       ? QStringLiteral("pace: %1 a second").arg(QString::number(details.perSecond))
                       : QStringLiteral("pace: full speed");
    if (details.paused)
        pace += QStringLiteral(", paused");
    lines.append(pace);
    switch (details.ending) {
    case SearchEnding::None:
        break;
    case SearchEnding::Written:
        lines.append((details.linesWritten == 1 ? QStringLiteral("1 line written to %2")
                                                : QStringLiteral("%1 lines written to %2"))
                         .arg(QString::number(details.linesWritten), QFileInfo(details.fileName).fileName()));
        break;
    case SearchEnding::NotCreated:
        lines.append(QStringLiteral("route found, the file could not be created"));
        break;
    case SearchEnding::QueueEmpty:
        lines.append(QStringLiteral("no route: the queue ran empty"));
        break;
    case SearchEnding::QueueFull:
        lines.append(QStringLiteral("ended: the queue is full"));
        break;
    case SearchEnding::RouteTooLong:
        lines.append(QStringLiteral("ended: the route is too long"));
        break;
    case SearchEnding::TooManyStates:
        lines.append(QStringLiteral("ended: too many states"));
        break;
    case SearchEnding::Stopped:
        lines.append(QStringLiteral("stopped"));
        break;
    case SearchEnding::Failed:
        lines.append(QStringLiteral("failed: %1").arg(details.failureText));
        break;
    }
    lines.append(DetailsOverlay::Legend());
    return lines;
}

QString DetailsOverlay::Legend()
{
    return QStringLiteral(
        "frame: next state, arrow: its move, cross: why it brakes, dots: queued, line: route");
}

DetailsOverlay::DetailsOverlay(QFont font) : m_font(ReadoutFont(std::move(font))) {}

QFont DetailsOverlay::ReadoutFont(QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int DetailsOverlay::LineWidth(int side)
{
    // A tenth of the cell, within 2 to 6 pixels: a side of 12 gives 2, 45 gives 4, and from 60 on
    // it stays at 6.
    return std::clamp(side / 10, 2, 6);
}

QRect DetailsOverlay::FrameHole(Cell cell, int side)
{
    return AtLeast(cell, side, LeastHole);
}

QRect DetailsOverlay::OutlineBox(Cell cell, int side)
{
    return AtLeast(cell, side, LeastFrame);
}

int DetailsOverlay::OutlineWidth(int side)
{
    return std::clamp(side / 12, 1, 4);
}

QRect DetailsOverlay::QueuedMark(Cell cell, int side)
{
    // Two fifths of the cell, but at least one pixel, so that a mark shows even on cells of one or
    // two pixels. A side of 30 gives a mark of 12 set in by 9.
    const int mark = std::max(1, side * 2 / 5);
    const int offset = (side - mark) / 2;
    return {cell.col * side + offset, cell.row * side + offset, mark, mark};
}

QRgb DetailsOverlay::QueuedColour(int count)
{
    // From a light to a dark teal: no map colour, no route colour (all of which have a blue part of 0x80
    // and a green part under 0x40), not the purple, the orange nor the blue.
    const int step = std::clamp(count, 1, QueuedCells::MaxCount) - 1;
    // The divisor of the shades, so MaxCount must be above 1. A count of 1 gives 160, 232, 216 and
    // MaxCount gives 0, 100, 84, with even steps in between.
    const int last = QueuedCells::MaxCount - 1;
    return qRgb(160 - 160 * step / last, 232 - 132 * step / last, 216 - 132 * step / last);
}

QStringList DetailsOverlay::shownLines(const SearchDetails& shown, const QRect& area) const
{
    // A line wider than the image area loses its middle, so that both ends of a long name stay in sight.
    const QFontMetrics metrics(m_font);
    QStringList lines = ReadoutLines(shown);
    // Never below 0, even where the area is narrower than its two margins.
    const int room = std::max(0, area.width() - 2 * ReadoutMargin);
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, room);
    return lines;
}

QRect DetailsOverlay::readoutRect(const QRect& area, const QStringList& lines) const
{
    const QFontMetrics metrics(m_font);
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int height = int(lines.size()) * metrics.lineSpacing();
    const QSize size(width + 2 * ReadoutMargin, height + 2 * ReadoutMargin);
    // The box stands in the lower left corner and grows upwards with the number of lines; it can
    // rise above a low area, and takeFrame() cuts its region to the area for that.
    return QRect(QPoint(area.left(), area.bottom() + 1 - size.height()), size);
}

void DetailsOverlay::paintOutlines(QPainter& painter, int side) const
{
    const int width = OutlineWidth(side);
    // The start comes after the goals, so its outline lies on top where the two overlap.
    for (const Cell& goal : m_shown.goals)
        FillFrame(painter, OutlineBox(goal, side), width, QColor::fromRgb(GoalColour));
    if (m_shown.start)
        FillFrame(painter, OutlineBox(*m_shown.start, side), width, QColor::fromRgb(StartColour));
}

void DetailsOverlay::paintQueued(QPainter& painter, int side) const
{
    const qint32 cols = m_queued.cols();
    const qint32 rows = m_queued.rows();
    // The mark of cell 0, 0 serves as the pattern: its left and top are the offsets within a cell,
    // its width and height those of every mark.
    const QRect first = QueuedMark({0, 0}, side);
    // Where marks are many, a rectangle each costs more than lines across the area: each map row's marks are
    // set in one line of pixels, drawn once for each row of pixels that the marks take. A rectangle costs
    // about as much as a thousand pixels of a line.
    if (m_queued.cells().size() * 1000 > size_t(rows) * size_t(first.height()) * size_t(cols * side)) {
        QImage line(cols * side, 1, QImage::Format_ARGB32_Premultiplied);
        // The shades are opaque, so their values are the same in the premultiplied format and can
        // be written into the line as they are.
        std::array<QRgb, QueuedCells::MaxCount> shades;
        for (int count = 1; count <= QueuedCells::MaxCount; ++count)
            shades[size_t(count - 1)] = QueuedColour(count);
        std::vector<bool> marked(size_t(rows), false);
        for (const Cell& cell : m_queued.cells())
            marked[size_t(cell.row)] = true;
        for (qint32 row = 0; row < rows; ++row) {
            if (!marked[size_t(row)])
                continue;
            // The one line serves all rows, so the marks of the row before must go first; the
            // transparent pixels leave the map between marks in sight.
            line.fill(Qt::transparent);
            auto* pixels = reinterpret_cast<QRgb*>(line.scanLine(0));
            for (qint32 col = 0; col < cols; ++col) {
                const int count = m_queued.count({col, row});
                if (count > 0)
                    std::fill_n(pixels + col * side + first.left(), first.width(), shades[size_t(count - 1)]);
            }
            for (int y = 0; y < first.height(); ++y)
                painter.drawImage(QPoint(0, row * side + first.top() + y), line);
        }
        return;
    }
    // One call for all the marks of each shade.
    std::array<std::vector<QRect>, QueuedCells::MaxCount> marks;
    // The count less 1 is the index, so each listed cell must have a count from 1 to MaxCount.
    for (const Cell& cell : m_queued.cells())
        marks[size_t(m_queued.count(cell) - 1)].push_back(QueuedMark(cell, side));
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].empty())
            continue;
        painter.setBrush(QColor::fromRgb(QueuedColour(int(i) + 1)));
        painter.drawRects(marks[i].data(), int(marks[i].size()));
    }
    painter.setBrush(Qt::NoBrush);
}

void DetailsOverlay::paintHead(QPainter& painter, int side) const
{
    const SearchDetails::Head& head = *m_shown.head;
    const int width = LineWidth(side);
    const QColor colour = QColor::fromRgb(HeadColour);
    const auto centre = [side](Cell c) { return CellCentre(c, side); };
    // The frame lies around the hole, not in it, so that the cell's own colours stay visible.
    FillFrame(painter, FrameHole(head.cell, side).adjusted(-width, -width, width, width), width, colour);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(colour);
    if (head.moveTo == head.cell) {
        // It stands still: a dot on its cell.
        const qreal dot = std::max(2 * width, side / 3);
        // Without a pen, which would widen the dot by its own stroke; the pen is set again
        // afterwards for the cross.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre(head.cell), dot / 2, dot / 2);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    } else {
        QLineF arrow(centre(head.cell), centre(head.moveTo));
        // On small cells an arrow shorter than this would be a blot: it is drawn as long, in its direction.
        arrow.setLength(std::max(arrow.length(), 4.0 * width));
        painter.drawLine(arrow);
        // The arrow's head: a triangle whose tip is the centre of the cell that the move lands on.
        const qreal size = std::min(3.0 * width, arrow.length() / 2);
        // Runs from the tip back to the tail; turned by 25 degrees to either side it gives the two
        // rear corners. At most half the arrow's length goes to the triangle, so some shaft
        // remains.
        const QLineF back = QLineF(arrow.p2(), arrow.p1());
        QLineF left = back;
        left.setLength(size);
        left.setAngle(back.angle() + 25);
        QLineF right = back;
        right.setLength(size);
        right.setAngle(back.angle() - 25);
        painter.drawPolygon(QPolygonF({arrow.p2(), left.p2(), right.p2()}));
    }
    if (head.brakesAt) {
        // On large cells the cross is set in by a fifth, 6 pixels at a side of 30; on smaller ones
        // it takes the whole enlarged square to stay readable.
        const QRectF mark = side >= 2 * LeastFrame
                                ? QRectF(CellRect(*head.brakesAt, side))
                                      .adjusted(side / 5.0, side / 5.0, -side / 5.0, -side / 5.0)
                                : QRectF(AtLeast(*head.brakesAt, side, LeastFrame));
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
    }
}

QRegion DetailsOverlay::takeFrame(const QRect& area)
{
    const int side = SideIn(details, area);
    // The last frame's queue becomes the one to compare with, without a copy. The swap must come
    // before the reset, which would otherwise wipe it.
    std::swap(m_queued, m_queuedBefore);
    if (side > 0) {
        // Columns and rows are rounded up, so that cells cut by the area's edge count too: 605
        // pixels at a side of 6 make 101 rows.
        m_queued.reset(std::min(details.cellsPerSide, (area.width() + side - 1) / side),
                       (area.height() + side - 1) / side);
        if (readQueue)
            readQueue(m_queued);
    } else {
        m_queued.reset(0, 0);
    }
    QStringList lines = shownLines(details, area);
    const QRect readout = readoutRect(area, lines);
    QRegion changed;
    // The first frame, a new area or a new cell size moves everything, so all of it is redrawn.
    // Otherwise each changed part adds its old bounds, to be cleared, and its new ones, to be
    // drawn.
    if (!m_taken || area != m_area || side != m_side) {
        changed = area;
    } else if (side > 0) {
        if (details.start != m_shown.start || details.goals != m_shown.goals)
            changed += OutlinesBounds(m_shown, side) | OutlinesBounds(details, side);
        if (details.path != m_shown.path)
            changed += PathBounds(m_shown, side) | PathBounds(details, side);
        if (details.head != m_shown.head)
            changed += HeadBounds(m_shown, side) | HeadBounds(details, side);
        changed += QueuedChanges(m_queuedBefore, m_queued, side);
    }
    if (lines != m_lines)
        changed += m_readout | readout;
    m_taken = true;
    // Only now, as the comparisons above need the old copy. Later changes to details stay unseen
    // until the next call, so painting always matches the region returned.
    m_shown = details;
    m_area = area;
    m_side = side;
    m_lines = std::move(lines);
    m_readout = readout;
    return changed & area;
}

void DetailsOverlay::paintOver(QPainter& painter, const QRect& area) const
{
    Q_UNUSED(area);
    if (!m_taken)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int side = m_side;
    if (side > 0) {
        // Later parts cover earlier ones: outlines, queue marks, route, head, and the readout over
        // them all.
        paintOutlines(painter, side);
        paintQueued(painter, side);
        if (m_shown.path.size() > 1) {
            QPolygonF line;
            for (const Cell& c : m_shown.path)
                line.append(CellCentre(c, side));
            painter.setPen(QPen(QColor::fromRgb(PathColour), LineWidth(side), Qt::SolidLine, Qt::SquareCap,
                                Qt::MiterJoin));
            painter.drawPolyline(line);
        }
        if (m_shown.head)
            paintHead(painter, side);
    }
    painter.fillRect(m_readout, QColor::fromRgb(ReadoutBackground));
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(ReadoutText));
    const QFontMetrics metrics(m_font);
    // Text is placed by its baseline, hence the ascent added to the top of each line.
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        painter.drawText(
            QPoint(m_readout.left() + ReadoutMargin,
                   m_readout.top() + ReadoutMargin + metrics.ascent() + int(i) * metrics.lineSpacing()),
            m_lines[i]);
    painter.restore();
}

} // namespace trasa
