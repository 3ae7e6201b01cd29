#include "SearchDetails.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace trasa {

namespace {

Cell CellAt(MoveRules::Offset at)
{
    return {qint32(at.x), qint32(at.y)};
}

} // namespace

SearchDetails::Head HeadDetails(qint32 x, qint32 y, qint32 vx, qint32 vy, MoveRules::Offset working)
{
    SearchDetails::Head head{{x, y}, CellAt(MoveRules::ChildCell(x, y, vx, vy)), std::nullopt};
    if (!(working == MoveRules::Offset{vx, vy}))
        head.brakesAt = CellAt(MoveRules::LookAheadCell(x, y, vx, vy));
    return head;
}

std::vector<Cell> FoundPath(std::vector<Cell> route, qint32 x, qint32 y, MoveRules::Offset working,
                            MoveRules::Acceleration winning)
{
    const MoveRules::Offset child = MoveRules::ChildCell(x, y, working.x, working.y);
    route.push_back(CellAt(child));
    route.push_back(
        CellAt(MoveRules::LandingCell(child, MoveRules::ChildVelocity(working.x, working.y, winning))));
    return route;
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
        lines.prepend(QStringLiteral("search: each state once"));
        lines.insert(3, QStringLiteral("states reached: %1").arg(QString::number(details.statesReached)));
    }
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
    return lines;
}

DetailsOverlay::DetailsOverlay(QFont font) : m_font(ReadoutFont(std::move(font))) {}

QFont DetailsOverlay::ReadoutFont(QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int DetailsOverlay::LineWidth(int side)
{
    return std::clamp(side / 10, 2, 6);
}

QStringList DetailsOverlay::shownLines(const QRect& area) const
{
    // A line wider than the image area loses its middle, so that both ends of a long name stay in sight.
    const QFontMetrics metrics(m_font);
    QStringList lines = ReadoutLines(details);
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
    return QRect(QPoint(area.left(), area.bottom() + 1 - size.height()), size);
}

void DetailsOverlay::paintOver(QPainter& painter, const QRect& area) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int side =
        details.cellsPerSide > 0 ? std::min(area.width(), area.height()) / details.cellsPerSide : 0;
    const int width = LineWidth(side);
    const auto centre = [&](Cell c) {
        return QPointF(qreal(c.col) * side + side / 2, qreal(c.row) * side + side / 2);
    };
    if (side > 0 && details.path.size() > 1) {
        QPolygonF line;
        for (const Cell& c : details.path)
            line.append(centre(c));
        painter.setPen(QPen(QColor::fromRgb(PathColour), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPolyline(line);
    }
    if (side > 0 && details.head) {
        const SearchDetails::Head& head = *details.head;
        const QColor colour = QColor::fromRgb(HeadColour);
        const QRect cell(head.cell.col * side, head.cell.row * side, side, side);
        const QRect outer = cell.adjusted(-width, -width, width, width);
        painter.fillRect(QRect(outer.topLeft(), QSize(outer.width(), width)), colour);
        painter.fillRect(QRect(QPoint(outer.left(), cell.bottom() + 1), QSize(outer.width(), width)), colour);
        painter.fillRect(QRect(QPoint(outer.left(), cell.top()), QSize(width, side)), colour);
        painter.fillRect(QRect(QPoint(cell.right() + 1, cell.top()), QSize(width, side)), colour);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        if (!(head.moveTo == head.cell)) {
            const QLineF arrow(centre(head.cell), centre(head.moveTo));
            painter.drawLine(arrow);
            // The arrow's head: a triangle whose tip is the centre of the cell that the move lands on.
            const qreal size = 3.0 * width;
            const QLineF back = QLineF(arrow.p2(), arrow.p1());
            QLineF left = back;
            left.setLength(size);
            left.setAngle(back.angle() + 25);
            QLineF right = back;
            right.setLength(size);
            right.setAngle(back.angle() - 25);
            painter.setBrush(colour);
            painter.drawPolygon(QPolygonF({arrow.p2(), left.p2(), right.p2()}));
        }
        if (head.brakesAt) {
            const QRectF mark = QRectF(head.brakesAt->col * side, head.brakesAt->row * side, side, side)
                                    .adjusted(side / 5.0, side / 5.0, -side / 5.0, -side / 5.0);
            painter.drawLine(mark.topLeft(), mark.bottomRight());
            painter.drawLine(mark.topRight(), mark.bottomLeft());
        }
    }
    const QStringList lines = shownLines(area);
    const QRect box = readoutRect(area, lines);
    painter.fillRect(box, QColor::fromRgb(ReadoutBackground));
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(ReadoutText));
    const QFontMetrics metrics(m_font);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(box.left() + ReadoutMargin, box.top() + ReadoutMargin + metrics.ascent() +
                                                                int(i) * metrics.lineSpacing()),
                         lines[i]);
    painter.restore();
}

} // namespace trasa
