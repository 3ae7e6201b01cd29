#include "Failure.h"
#include "HeadlessHost.h"
#include "LoadMap.h"
#include "MapData.h"
#include "NativeFile.h"
#include "PixelSurface.h"
#include "PngPicture.h"
#include "RouteSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

// trasa-solve: loads a map, runs the route search without a window and writes the solution file, and on
// request the picture that the window's map view would show at the end of the same search.
// Exit status: 0 the solution was written, 1 no route found, 2 a failure or wrong usage.

namespace {

// The image area of the window's stored layout, and the largest picture the solver makes.
constexpr int DefaultPictureSize = 513;
constexpr int MaxPictureSize = 8192;

// "-" names a standard stream; any other name is a file (so a file named "-" is "./-").
QString InputName(const QString& name)
{
    return name == QLatin1String("-") ? QStringLiteral("/dev/stdin") : name;
}

QString OutputName(const QString& name)
{
    return name == QLatin1String("-") ? QStringLiteral("/dev/stdout") : name;
}

// A picture size as written on the command line: decimal digits only, from 1 to MaxPictureSize; 0 otherwise.
int ParsePictureSize(const QString& text)
{
    if (text.isEmpty() || text.size() > 5 || std::any_of(text.begin(), text.end(), [](QChar c) {
            return c < QLatin1Char('0') || c > QLatin1Char('9');
        }))
        return 0;
    const int size = text.toInt();
    return size <= MaxPictureSize ? size : 0;
}

// The parser's help with the usage line naming the program, not the path it was started by.
QString HelpText(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    const QString startedAs = QCoreApplication::arguments().constFirst();
    if (text.startsWith(QStringLiteral("Usage: ") + startedAs))
        text.replace(7, startedAs.size(), QCoreApplication::applicationName());
    return text;
}

using trasa::PrintTo;

// Needs no memory of its own, for the one failure where there is none.
int OutOfMemory()
{
    std::fputs("Out of memory.\n", stderr);
    std::fflush(stderr);
    return 2;
}

int Solve(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trasa-solve"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRASA_VERSION));
    // The solver reads a map from a pipe to its end, however long its writer takes.
    trasa::SetStreamWait(trasa::StreamWait::UntilEnd);
    // The names as the bytes of the command line: QCoreApplication::arguments() would change a byte that is
    // not part of valid UTF-8 into another character, and so name another file.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << trasa::NameFromNative(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches a route across the map and writes it to the solution file.\n"
                       "Exit status: 0 solution written, 1 no route found, 2 failure or wrong usage."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Print X,Y,VX,VY of every expanded state, in order of expansion."));
    parser.addOption(traceOption);
    const QCommandLineOption pictureOption(
        QStringLiteral("picture"),
        QStringLiteral("Also write the map as the window paints it at the end of the search (the expanded "
                       "states, the route found) to FILE, a PNG picture."),
        QStringLiteral("FILE"));
    parser.addOption(pictureOption);
    const QCommandLineOption pictureSizeOption(
        QStringLiteral("picture-size"),
        QStringLiteral("The picture's width and height in pixels, from 1 to %1 (default %2).")
            .arg(MaxPictureSize)
            .arg(DefaultPictureSize),
        QStringLiteral("N"), QString::number(DefaultPictureSize));
    parser.addOption(pictureSizeOption);
    parser.addPositionalArgument(QStringLiteral("MAP"),
                                 QStringLiteral("The map file; - reads standard input."));
    parser.addPositionalArgument(QStringLiteral("SOLUTION"),
                                 QStringLiteral("The solution file to write; - writes standard output."));

    if (!parser.parse(commandLine)) {
        PrintTo(stderr, parser.errorText() + QLatin1Char('\n') + HelpText(parser));
        return 2;
    }
    // What goes to stdout must get there whole, or the run is a failure.
    const auto printOut = [](const QString& text, const QString& what) {
        if (PrintTo(stdout, text))
            return 0;
        PrintTo(stderr, QStringLiteral("Cannot write the ") + what + QLatin1Char('\n'));
        return 2;
    };
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        return printOut(HelpText(parser), QStringLiteral("help text"));
    if (parser.isSet(versionOption))
        return printOut(QCoreApplication::applicationName() + QLatin1Char(' ') +
                            QCoreApplication::applicationVersion() + QLatin1Char('\n'),
                        QStringLiteral("version"));
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        PrintTo(stderr, QStringLiteral("Expected a map file and a solution file.\n") + HelpText(parser));
        return 2;
    }

    const int pictureSize = ParsePictureSize(parser.value(pictureSizeOption));
    if (pictureSize == 0) {
        PrintTo(stderr, QStringLiteral("The picture size must be a whole number from 1 to %1: %2\n")
                                .arg(MaxPictureSize)
                                .arg(parser.value(pictureSizeOption)) +
                            HelpText(parser));
        return 2;
    }
    const bool picture = parser.isSet(pictureOption);
    const QString pictureName = picture ? OutputName(parser.value(pictureOption)) : QString();
    const int toStdout = int(parser.isSet(traceOption)) + int(arguments[1] == QLatin1String("-")) +
                         int(picture && parser.value(pictureOption) == QLatin1String("-"));
    if (toStdout > 1) {
        PrintTo(stderr,
                QStringLiteral(
                    "Only one of the trace, the solution and the picture can go to standard output.\n") +
                    HelpText(parser));
        return 2;
    }

    // The surface exists only for a picture: without one the search paints nothing at all.
    std::optional<trasa::PixelSurface> surface;
    if (picture)
        surface.emplace(QSize(pictureSize, pictureSize));
    trasa::CellCanvas* const canvas = surface ? &*surface : nullptr;
    QFile out;
    std::optional<trasa::HeadlessHost> host;
    if (parser.isSet(traceOption)) {
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            PrintTo(stderr, QStringLiteral("Cannot write the trace\n"));
            return 2;
        }
        host.emplace(OutputName(arguments[1]), &out, canvas);
    } else {
        host.emplace(OutputName(arguments[1]), nullptr, canvas);
    }

    trasa::MapData map;
    // The picture of whatever the search painted, however it ended; none where nothing was painted (the load
    // failed). True when there was none to write or it was written whole.
    const auto writePicture = [&] {
        if (!surface || !surface->hasSurface())
            return true;
        if (map.MapWidth > pictureSize) {
            const QString every = map.MapWidth <= MaxPictureSize
                                      ? QStringLiteral("--picture-size %1 shows every cell").arg(map.MapWidth)
                                      : QStringLiteral("every cell would show at %1, more than the largest "
                                                       "picture size, %2")
                                            .arg(map.MapWidth)
                                            .arg(MaxPictureSize);
            PrintTo(stderr,
                    QStringLiteral("The map's %1 cells a side are 0 pixels on a picture of %2 pixels: "
                                   "nothing of it shows; %3\n")
                        .arg(map.MapWidth)
                        .arg(pictureSize)
                        .arg(every));
        }
        try {
            trasa::WritePicture(pictureName, *surface);
            return true;
        } catch (const trasa::Failure& failure) {
            PrintTo(stderr, failure.text() + QLatin1Char('\n'));
        } catch (const std::bad_alloc&) {
            PrintTo(stderr, QStringLiteral("Out of memory.\n"));
        }
        return false;
    };
    // The trace printed so far comes out before anything on stderr, however the search ends; a trace or a
    // picture that could not be written whole makes the run a failure, told after the search's own outcome.
    const auto finish = [&](int status, const QString& message) {
        const bool written = host->flushTrace();
        const bool traced = !out.isOpen() || (out.flush() && written && out.error() == QFileDevice::NoError);
        if (!message.isEmpty())
            PrintTo(stderr, message + QLatin1Char('\n'));
        const bool pictured = writePicture();
        if (!traced)
            PrintTo(stderr, QStringLiteral("Cannot write the trace\n"));
        return traced && pictured ? status : 2;
    };
    try {
        const trasa::Cell start = trasa::LoadMap(map, InputName(arguments[0]), canvas);
        trasa::RouteSearch search;
        if (search.RunSearch(map, start, *host) == trasa::SearchEnd::Solved)
            return finish(0, QString());
        return finish(1, QStringLiteral("No route found"));
    } catch (const trasa::Failure& failure) {
        return finish(2, failure.text());
    } catch (const std::bad_alloc&) {
        return finish(2, QStringLiteral("Out of memory."));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail, reported as such, instead of ending the program.
    trasa::IgnoreFileSizeSignal();
    try {
        return Solve(argc, argv);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}
