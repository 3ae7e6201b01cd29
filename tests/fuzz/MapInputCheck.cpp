/*
 * Judges one map input by working out separately what the program must make of it and comparing.
 * CheckMapInput writes the bytes to a file, splits them with its own scan, and from those lines
 * derives the expected load failure, grid, start cell and picture; it then loads the map twice,
 * without and with an image, and where the search is built runs it and checks how it ended and
 * what it wrote. The first mismatch is returned as the violation, and later checks rely on the
 * earlier ones having passed. The files lie in one static folder, so calls must not overlap.
 */
#include "MapInputCheck.h"

#include "Colours.h"
#include "Failure.h"
#include "LoadMap.h"
#include "TImage.h"
#include "TextFile.h"

#ifdef TRASA_HAVE_SEARCH
#include "RouteFound.h"
#include "RouteSearch.h"
#include "SearchEvents.h"
#endif

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

namespace trasa::fuzz {

namespace {

// The line rules once more, written as a plain scan so that a fault in SplitLines shows as a difference.
QByteArrayList ReferenceLines(QByteArrayView bytes)
{
    QByteArrayList lines;
    QByteArray line;
    bool open = false; // characters or a break seen since the last line was ended
    // A NUL byte ends the text, whatever follows it.
    for (qsizetype i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            lines.append(line);
            line.clear();
            open = false;
            // CR LF is one break, while a lone CR or LF is a break by itself: "a\r\r\nb" gives
            // "a", an empty line and "b".
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line.append(c);
            open = true;
        }
    }
    // A break ends a line but does not begin another: "a" and "a\n" both give one line, "\n" gives
    // one empty line, and no bytes give none.
    if (open)
        lines.append(line);
    return lines;
}

// The same bytes give the same hash, so an input that is replayed gets the same image size. The
// cast to quint8 keeps bytes above 127 from being sign-extended into the upper bits, and the
// product wraps modulo 2^32.
quint32 Fnv1a(QByteArrayView bytes)
{
    quint32 hash = 2166136261u;
    for (const char c : bytes)
        hash = (hash ^ quint8(c)) * 16777619u;
    return hash;
}

// No value means that the character is not painted, which is not the same as '.', painted white:
// ExpectedLoadFailure depends on the difference, while CheckPicture expects white for both.
std::optional<TColor> MapColour(char c)
{
    switch (c) {
    case 'X':
        return clBlack;
    case 'S':
        return clRed;
    case 'C':
        return clGreen;
    case '.':
        return clWhite;
    case ':':
        return clGray;
    default:
        return std::nullopt;
    }
}

// What a load of these lines must give: the failure text, or none.
std::optional<QString> ExpectedLoadFailure(const QByteArrayList& lines)
{
    if (lines.isEmpty())
        return QStringLiteral("List index out of bounds (0)");
    // The first line sets the map's width, so an empty one leaves no cell size to divide by, but
    // the load only fails once it meets a character to paint. An empty line followed by "X" must
    // fail; followed by "q" it must load. The same is expected with and without an image.
    if (lines.first().isEmpty()) {
        for (const QByteArray& line : lines)
            for (const char c : line)
                if (MapColour(c))
                    return QStringLiteral("Division by zero");
    }
    return std::nullopt;
}

// The last S of the file wins: within a row the rightmost, and a later row replaces an earlier
// one. The rows "S.S" and ".S" give column 1, row 1. Without an S the cell keeps its default
// value.
Cell ExpectedStart(const QByteArrayList& lines)
{
    Cell start;
    for (qint32 row = 0; row < lines.size(); ++row)
        if (const qsizetype col = lines[row].lastIndexOf('S'); col >= 0)
            start = {qint32(col), row};
    return start;
}

// The start means something only when there is no failure.
struct Load {
    std::optional<QString> failure;
    Cell start;
};

// A failed load may leave the map partly filled, which the caller checks too. A null image loads
// without painting; an exception other than Failure passes through.
Load TryLoad(MapData& map, const QString& fileName, TImage* image)
{
    Load load;
    try {
        load.start = LoadMap(map, fileName, image);
    } catch (const Failure& failure) {
        load.failure = failure.text();
    }
    return load;
}

// Every cell of the grid that lies wholly on the surface shows its map colour, or white when its character
// is not painted.
QString CheckPicture(const MapData& map, const TImage& image)
{
    if (!image.hasSurface())
        return QStringLiteral("nothing painted after a load that succeeded");
    const auto& surface = image.surface();
    if (surface.size() != image.size())
        return QStringLiteral("the surface is not the image area's size");
    // Cells are square and sized by the map's width alone, so the caller must rule out a width of
    // 0. An area of 640 by 100 with 7 columns gives cells of 14 pixels. When a cell is smaller
    // than a pixel there is nothing to compare.
    const qint64 side = std::min(image.width(), image.height()) / map.MapWidth;
    if (side == 0)
        return {};
    for (qint32 row = 0; row < map.MapGrid.size(); ++row) {
        const QByteArrayView line = map.MapGrid[row];
        for (qint32 col = 0; col < line.size(); ++col) {
            const qint64 right = (col + 1) * side - 1;
            const qint64 bottom = (row + 1) * side - 1;
            // Cells cut by the edge are left out. Rows can run past the bottom when there are more
            // of them than columns, and a line longer than the first can run past the right side.
            if (right >= surface.width() || bottom >= surface.height())
                continue;
            const QRgb expected = ToQRgb(MapColour(line[col]).value_or(clWhite));
            // Two opposite corners stand for the whole cell. With 14-pixel cells column 2 covers
            // pixels 28 to 41, so a fill that is shifted or one pixel short shows up next to
            // another colour.
            if (surface.pixel(int(col * side), int(row * side)) != expected ||
                surface.pixel(int(right), int(bottom)) != expected)
                return QStringLiteral("cell %1,%2 shows the wrong colour").arg(col).arg(row);
        }
    }
    return {};
}

#ifdef TRASA_HAVE_SEARCH

// A file that cannot be opened reads as empty, which CheckSolution then rejects for its missing CR
// LF.
QByteArray ReadAll(const QString& fileName)
{
    QFile in(fileName);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Events at every expansion, which stop the search once the budget is spent (none for 0), and the solution
// written to the file.
class FuzzHost : public SearchEvents, public RouteFound {
public:
    FuzzHost(QString fileName, qint64 budget) : m_fileName(std::move(fileName)), m_budget(budget) {}

    Due eventsDue(bool) override { return {true, 1}; }
    // Returns false from the call that reaches the budget: with 3, the first two calls return true
    // and the third false. A budget of 0 never stops the search.
    bool processEvents() override { return m_budget <= 0 || ++m_expanded < m_budget; }
    QString solutionFileName() override { return m_fileName; }
    // Counted rather than flagged, so that a solution reported twice is caught.
    void solutionWritten() override { ++saved; }

    int saved = 0;

private:
    QString m_fileName;
    qint64 m_budget;
    qint64 m_expanded = 0;
};

// A solution: one to 2552 lines of two plain decimal integers, each line ended by CR LF; a file of more than
// one line starts with 0,0, since the start state's children stand on the start cell.
QString CheckSolution(const QByteArray& text)
{
    static const QRegularExpression line(QStringLiteral("^-?(0|[1-9][0-9]*),-?(0|[1-9][0-9]*)$"));
    if (!text.endsWith("\r\n"))
        return QStringLiteral("the solution does not end with CR LF");
    // The last CR LF is cut off first, or split would add an empty line at the end. The other
    // lines keep their CR, which is why it is chopped below and why the first line is compared
    // with "0,0\r".
    const QByteArrayList lines = text.first(text.size() - 2).split('\n');
    if (lines.size() > RouteSearch::RouteCapacity + 1)
        return QStringLiteral("the solution has %1 lines").arg(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray bare = lines[i];
        if (i + 1 < lines.size()) {
            if (!bare.endsWith('\r'))
                return QStringLiteral("line %1 of the solution does not end with CR LF").arg(i + 1);
            bare.chop(1);
        }
        const QString textLine = QString::fromLatin1(bare);
        // The pattern lets a minus sign stand before a zero, so "-0" is turned down here for both
        // numbers.
        if (!line.match(textLine).hasMatch() || textLine.startsWith(QStringLiteral("-0")) ||
            textLine.contains(QStringLiteral(",-0")))
            return QStringLiteral("line %1 of the solution is \"%2\"").arg(i + 1).arg(textLine);
    }
    if (lines.size() > 1 && lines.first() != "0,0\r")
        return QStringLiteral("a solution of several lines starts with %1")
            .arg(QString::fromLatin1(lines[0]));
    return {};
}

void Search(const MapData& map, Cell start, const QString& solution, qint64 budget, InputOutcome& outcome)
{
    // The folder outlives the input, and a solution left by an earlier one would count as written
    // by this search.
    QFile::remove(solution);
    FuzzHost host(solution, budget);
    RouteSearch search;
    // Stays empty when the search ends in a Failure, which the branches below tell apart from the
    // ends it returns.
    std::optional<SearchEnd> end;
    try {
        end = search.RunSearch(map, start, {nullptr, nullptr, &host, &host}).end;
    } catch (const Failure& failure) {
        outcome.end = failure.text();
    }
    const bool written = QFile::exists(solution);
    if (search.isRunning())
        outcome.violation = QStringLiteral("the search still runs after it returned");
    else if (!end) {
        static const QStringList allowed = {QStringLiteral("Division by zero"),
                                            QStringLiteral("Search queue is full (10000 states)"),
                                            QStringLiteral("Route is too long (2551 positions)")};
        if (!allowed.contains(outcome.end))
            outcome.violation = QStringLiteral("the search failed with \"%1\"").arg(outcome.end);
        else if (written || host.saved != 0)
            outcome.violation = QStringLiteral("a failed search wrote a solution or said Ulozeno");
    } else if (*end == SearchEnd::Solved) {
        outcome.end = QStringLiteral("solved");
        if (!written || host.saved != 1)
            outcome.violation = QStringLiteral("solved without one file and one Ulozeno");
        else
            outcome.violation = CheckSolution(ReadAll(solution));
    } else if (*end == SearchEnd::QueueEmpty) {
        outcome.end = QStringLiteral("no route");
        if (written || host.saved != 0)
            outcome.violation = QStringLiteral("no route, but a solution or Ulozeno");
    } else if (budget > 0 && search.expansions() >= budget) {
        // A stop counts as asked for only when there is a budget and the expansions have reached
        // it; with a budget of 0 a stop is a violation.
        outcome.end = QStringLiteral("stopped");
        if (written || host.saved != 0)
            outcome.violation = QStringLiteral("a stopped search wrote a solution or said Ulozeno");
    } else {
        outcome.violation = QStringLiteral("the search stopped though nothing asked it to");
    }
}

#endif

} // namespace

InputOutcome CheckMapInput(QByteArrayView bytes, qint64 expansionBudget)
{
    static QTemporaryDir dir;
    const QString mapFile = dir.filePath(QStringLiteral("map.txt"));
    {
        // The block closes the file, and so flushes it, before LoadMap opens it by name.
        QFile out(mapFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes.data(), bytes.size()) != bytes.size())
            return {QString(), QStringLiteral("cannot write the map file")};
    }

    InputOutcome outcome;
    const QByteArrayList lines = ReferenceLines(bytes);
    // Has to come first: all that follows takes these lines as the truth about the file.
    if (SplitLines(bytes) != lines)
        return {QString(), QStringLiteral("SplitLines differs from the line rules")};

    const std::optional<QString> expectedFailure = ExpectedLoadFailure(lines);
    MapData plain;
    const Load headless = TryLoad(plain, mapFile, nullptr);
    // An image area whose size follows from the input, so that cells of every size are painted, from less
    // than a pixel to the whole area, and cut off at its edges.
    const quint32 hash = Fnv1a(bytes);
    TImage image;
    // Each side is 1 to 640 pixels, taken from different parts of the hash so that the two vary
    // apart. No bytes at all hash to 2166136261, which gives 582 by 202.
    image.resize(int(1 + hash % 640), int(1 + (hash >> 12) % 640));
    MapData painted;
    const Load shown = TryLoad(painted, mapFile, &image);

    if (headless.failure != expectedFailure || shown.failure != expectedFailure)
        return {headless.failure.value_or(QString()),
                QStringLiteral("LoadMap failed with \"%1\" / \"%2\", expected \"%3\"")
                    .arg(headless.failure.value_or(QStringLiteral("nothing")),
                         shown.failure.value_or(QStringLiteral("nothing")),
                         expectedFailure.value_or(QStringLiteral("nothing")))};
    // Only the failure on a file without lines gets in here; past this block there is at least one
    // line, which lines.first() needs.
    if (expectedFailure && *expectedFailure != QStringLiteral("Division by zero")) {
        // Nothing has changed: no grid, no picture.
        if (!plain.MapGrid.isEmpty() || plain.MapWidth != 0 || image.hasSurface())
            return {*expectedFailure, QStringLiteral("a load that failed on no lines changed something")};
        return {*expectedFailure, {}};
    }
    // Every row stored is its line, as far as the load got: all of them, unless it failed on painting.
    const qint32 width = qint32(lines.first().size());
    for (const MapData* map : {&plain, &painted}) {
        // An empty first line gives a width of 0 and a MaxCol of -1. The bounds must cover the
        // whole file even when painting failed, though fewer rows may then be stored.
        if (map->MapWidth != width || map->MaxCol != width - 1 || map->MaxRow != lines.size() - 1 ||
            map->MapGrid.size() > lines.size() || (!expectedFailure && map->MapGrid.size() != lines.size()))
            return {QString(), QStringLiteral("the grid's bounds or rows do not follow the file's lines")};
        for (qsizetype row = 0; row < map->MapGrid.size(); ++row)
            if (map->MapGrid[row] != lines[row])
                return {QString(), QStringLiteral("row %1 of the grid is not its line").arg(row)};
    }
    if (expectedFailure) {
        if (image.hasSurface())
            return {*expectedFailure, QStringLiteral("a load that failed on its first painting painted")};
        return {*expectedFailure, {}};
    }
    if (headless.start != ExpectedStart(lines) || shown.start != headless.start)
        return {QString(), QStringLiteral("wrong start cell")};
    // CheckPicture divides by the width. A width of 0 gets this far only when no character of the
    // file is painted.
    if (width > 0) {
        if (const QString fault = CheckPicture(painted, image); !fault.isEmpty())
            return {QString(), fault};
    }

#ifdef TRASA_HAVE_SEARCH
    // Searches the map that was loaded without an image; its rows and start have already been
    // found equal to those of the painted one.
    Search(plain, headless.start, dir.filePath(QStringLiteral("solution.txt")), expansionBudget, outcome);
    // With no cells per side the search fails on painting its first state, before anything else.
    if (outcome.violation.isEmpty() && width == 0 && outcome.end != QStringLiteral("Division by zero"))
        outcome.violation = QStringLiteral("a map with an empty first line ended in \"%1\"").arg(outcome.end);
#else
    outcome.end = QStringLiteral("loaded");
#endif
    return outcome;
}

} // namespace trasa::fuzz
