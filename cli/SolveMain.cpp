#include "Failure.h"
#include "FixedSolutionFile.h"
#include "HeadlessHost.h"
#include "LoadMap.h"
#include "MapData.h"
#include "NativeFile.h"
#include "PixelSurface.h"
#include "PngPicture.h"
#include "RouteSearch.h"
#include "SearchOptions.h"
#include "StateSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

// trasa-solve: loads a map, runs the route search (or, chosen, the search that takes each state once) without
// a window and writes the solution file (or the route on standard output), and on request the picture that
// the window's map view would show at the end of the same search and a summary of the search. Exit status: 0
// a route was found, 1 no route found, 2 a failure or wrong usage.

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

// A number of states as written on the command line: decimal digits only, from 1 to the most; 0 otherwise.
qint64 ParseMaxStates(const QString& text)
{
    if (text.isEmpty() || text.size() > 10 || std::any_of(text.begin(), text.end(), [](QChar c) {
            return c < QLatin1Char('0') || c > QLatin1Char('9');
        }))
        return 0;
    const qint64 states = text.toLongLong();
    return states <= trasa::StateSearch::MostMaxStates ? states : 0;
}

// Needs no memory of its own, for the one failure where there is none.
int OutOfMemory()
{
    std::fputs("Out of memory.\n", stderr);
    std::fflush(stderr);
    return 2;
}

// A usage error the GNU way: one line saying what is wrong and where to look, status 2.
int UsageError(const QString& what)
{
    PrintTo(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + what +
                        QStringLiteral("\nTry '") + QCoreApplication::applicationName() +
                        QStringLiteral(" --help' for more information.\n"));
    return 2;
}

// One file that the run writes, as it was named on the command line and as it is opened.
struct Output {
    QString what; // "the map", "the trace", "the solution", "the picture", "the JSON"
    QString given;
    QString name;
};

// How a run ended, for the summary: the words the summary gives it.
QString EndName(std::optional<trasa::SearchEnd> end, bool loaded)
{
    if (!loaded)
        return QStringLiteral("not-loaded");
    if (!end)
        return QStringLiteral("failed");
    return *end == trasa::SearchEnd::Solved ? QStringLiteral("solved") : QStringLiteral("no-route");
}

int Solve(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trasa-solve"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRASA_VERSION));
    // The solver reads a map from a pipe to its end, however long its writer takes.
    trasa::SetStreamWait(trasa::StreamWait::UntilEnd);
    // A run ended by a signal leaves no temporary file of an output behind.
    trasa::RemoveTemporaryFilesOnSignals();
    // The names as the bytes of the command line: QCoreApplication::arguments() would change a byte that is
    // not part of valid UTF-8 into another character, and so name another file.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << trasa::NameFromNative(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Searches a route across the map and writes it to the solution file, or to standard output.\n"
        "Two searches: \"routes\" (the default) keeps every route apart and refuses a move onto the route's "
        "own cells, within a queue of 10000 states and routes of 2551 positions; \"states\" takes each "
        "position and velocity once, lets a route cross itself, and finds the route of the fewest moves, or "
        "shows that none exists.\n"
        "Exit status: 0 route found, 1 no route found, 2 failure or wrong usage."));
    // -h and --help alone: Qt's --help-all would add nothing, as the solver takes no options of Qt's.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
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
    const QCommandLineOption statsOption(
        QStringLiteral("stats"),
        QStringLiteral("At the end, print one line on standard error: how the search ended, its expansions, "
                       "the longest route, the route's moves and the time in ms."));
    parser.addOption(statsOption);
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("At the end, write the same facts with the map's name and size and the exit status "
                       "to FILE as one line of JSON, however the run ended."),
        QStringLiteral("FILE"));
    parser.addOption(jsonOption);
    const QCommandLineOption searchOption(
        QStringLiteral("search"),
        QStringLiteral("The search: routes (every route apart, the default) or states (each state once)."),
        QStringLiteral("KIND"), QStringLiteral("routes"));
    parser.addOption(searchOption);
    const QCommandLineOption maxStatesOption(
        QStringLiteral("max-states"),
        QStringLiteral("With --search states: the most states that the search may reach, from 1 to %1 "
                       "(default %2).")
            .arg(trasa::StateSearch::MostMaxStates)
            .arg(trasa::StateSearch::DefaultMaxStates),
        QStringLiteral("N"), QString::number(trasa::StateSearch::DefaultMaxStates));
    parser.addOption(maxStatesOption);
    parser.addPositionalArgument(QStringLiteral("MAP"),
                                 QStringLiteral("The map file; - reads standard input."));
    parser.addPositionalArgument(
        QStringLiteral("SOLUTION"),
        QStringLiteral("The solution file to write; - or none writes standard output. Left out while the "
                       "trace, the picture or the JSON goes to standard output, no solution is written."),
        QStringLiteral("[SOLUTION]"));

    if (!parser.parse(commandLine))
        return UsageError(parser.errorText());
    // What goes to stdout must get there whole, or the run is a failure.
    const auto printOut = [](const QString& text, const QString& what) {
        if (PrintTo(stdout, text))
            return 0;
        PrintTo(stderr, QStringLiteral("Cannot write the ") + what + QLatin1Char('\n'));
        return 2;
    };
    if (parser.isSet(helpOption))
        return printOut(HelpText(parser), QStringLiteral("help text"));
    if (parser.isSet(versionOption))
        return printOut(QCoreApplication::applicationName() + QLatin1Char(' ') +
                            QCoreApplication::applicationVersion() + QLatin1Char('\n'),
                        QStringLiteral("version"));
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return UsageError(QStringLiteral("no map file given"));
    if (arguments.size() > 2)
        return UsageError(QStringLiteral("one map file and one solution file at most, but also given: ") +
                          arguments.mid(2).join(QLatin1Char(' ')));

    const bool picture = parser.isSet(pictureOption);
    if (parser.isSet(pictureSizeOption) && !picture)
        return UsageError(QStringLiteral("--picture-size is given without --picture"));
    const int pictureSize = ParsePictureSize(parser.value(pictureSizeOption));
    if (pictureSize == 0)
        return UsageError(QStringLiteral("the picture size must be a whole number from %1 to %2: %3")
                              .arg(1)
                              .arg(MaxPictureSize)
                              .arg(parser.value(pictureSizeOption)));

    const QString searchKind = parser.value(searchOption);
    if (searchKind != QLatin1String("routes") && searchKind != QLatin1String("states"))
        return UsageError(QStringLiteral("the search must be routes or states: ") + searchKind);
    const bool eachState = searchKind == QLatin1String("states");
    if (parser.isSet(maxStatesOption) && !eachState)
        return UsageError(QStringLiteral("--max-states is given without --search states"));
    const qint64 maxStates = ParseMaxStates(parser.value(maxStatesOption));
    if (maxStates == 0)
        return UsageError(QStringLiteral("the most states must be a whole number from %1 to %2: %3")
                              .arg(1)
                              .arg(trasa::StateSearch::MostMaxStates)
                              .arg(parser.value(maxStatesOption)));

    // The outputs besides the trace; the solution, where it is not named, goes to standard output when
    // nothing else does.
    std::vector<Output> outputs;
    if (arguments.size() == 2)
        outputs.push_back({QStringLiteral("the solution"), arguments[1], OutputName(arguments[1])});
    if (picture)
        outputs.push_back({QStringLiteral("the picture"), parser.value(pictureOption),
                           OutputName(parser.value(pictureOption))});
    const bool json = parser.isSet(jsonOption);
    if (json)
        outputs.push_back(
            {QStringLiteral("the JSON"), parser.value(jsonOption), OutputName(parser.value(jsonOption))});
    const auto toStdout = [](const Output& output) {
        return output.given == QLatin1String("-") || trasa::NamesStandardOutput(output.name);
    };
    const int onStdout =
        int(parser.isSet(traceOption)) + int(std::count_if(outputs.begin(), outputs.end(), toStdout));
    if (onStdout > 1)
        return UsageError(QStringLiteral(
            "only one of the trace, the solution, the picture and the JSON can go to standard output"));
    const bool solutionNamed = arguments.size() == 2;
    const bool writesSolution = solutionNamed || onStdout == 0;
    const QString solutionName = solutionNamed ? OutputName(arguments[1]) : QStringLiteral("/dev/stdout");
    if (!solutionNamed && writesSolution)
        outputs.insert(outputs.begin(), {QStringLiteral("the solution"), QStringLiteral("-"), solutionName});
    // Nothing is written over the map, and no output over another (the trace included, where standard
    // output is a file that another output names).
    if (parser.isSet(traceOption))
        outputs.insert(outputs.begin(),
                       {QStringLiteral("the trace"), QStringLiteral("-"), QStringLiteral("/dev/stdout")});
    outputs.insert(outputs.begin(), {QStringLiteral("the map"), arguments[0], InputName(arguments[0])});
    for (size_t i = 1; i < outputs.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (trasa::SameFile(outputs[j].name, outputs[i].name))
                return UsageError(
                    QStringLiteral("%1 '%2' and %3 '%4' are the same file")
                        .arg(outputs[j].what, outputs[j].given, outputs[i].what, outputs[i].given));
        }
    }
    const QString pictureName = picture ? OutputName(parser.value(pictureOption)) : QString();

    // The surface exists only for a picture: without one the search paints nothing at all.
    std::optional<trasa::PixelSurface> surface;
    if (picture)
        surface.emplace(QSize(pictureSize, pictureSize));
    trasa::CellCanvas* const canvas = surface ? &*surface : nullptr;
    QFile out;
    if (parser.isSet(traceOption) && !out.open(stdout, QIODevice::WriteOnly)) {
        PrintTo(stderr, QStringLiteral("Cannot write the trace\n"));
        return 2;
    }
    trasa::HeadlessHost host(solutionName, out.isOpen() ? &out : nullptr, canvas);
    if (!writesSolution)
        host.writeNoSolution();

    trasa::MapData map;
    bool loaded = false;
    // The first failure told on stderr, for the summary.
    QString firstFailure;
    const auto fail = [&](const QString& text) {
        if (firstFailure.isNull())
            firstFailure = text;
        PrintTo(stderr, text + QLatin1Char('\n'));
    };
    const QString jsonName = json ? OutputName(parser.value(jsonOption)) : QString();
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
            fail(failure.textWithReason());
        } catch (const std::bad_alloc&) {
            fail(QStringLiteral("Out of memory."));
        }
        return false;
    };
    trasa::RouteSearch search;
    trasa::StateSearch stateSearch(maxStates);
    // The counts of the search that ran.
    const auto counts = [&] {
        if (eachState)
            return stateSearch.outcome();
        trasa::SearchOutcome outcome;
        outcome.expansions = search.expansions();
        outcome.longestRoute = search.longestRoute();
        outcome.routeMoves = search.routeMoves();
        return outcome;
    };
    std::optional<trasa::SearchEnd> end;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = 0;
    // The summary: the facts of the search, however it ended, for people on stderr and for programs as JSON.
    const auto summarize = [&](int status) {
        const double ms = std::round(double(elapsed) / 1000.0) / 1000.0;
        const QString how = EndName(end, loaded);
        const bool solved = end == trasa::SearchEnd::Solved;
        bool summarized = true;
        const trasa::SearchOutcome done = counts();
        if (parser.isSet(statsOption)) {
            QString line = QStringLiteral("end %1, expansions %2, longest route %3")
                               .arg(how)
                               .arg(done.expansions)
                               .arg(done.longestRoute);
            if (eachState)
                line += QStringLiteral(", states %1").arg(stateSearch.statesReached());
            if (solved)
                line += QStringLiteral(", moves %1").arg(done.routeMoves);
            PrintTo(stderr, line + QStringLiteral(", time %1 ms\n").arg(ms, 0, 'f', 3));
        }
        if (json) {
            QJsonObject facts{
                {QStringLiteral("map"), arguments[0]},
                {QStringLiteral("width"), loaded ? QJsonValue(map.MapWidth) : QJsonValue()},
                {QStringLiteral("height"), loaded ? QJsonValue(qint64(map.rowCount())) : QJsonValue()},
                {QStringLiteral("end"), how},
                {QStringLiteral("expansions"), done.expansions},
                {QStringLiteral("longest_route"), done.longestRoute},
                {QStringLiteral("moves"), solved ? QJsonValue(done.routeMoves) : QJsonValue()},
                {QStringLiteral("time_ms"), ms},
                {QStringLiteral("status"), status},
                {QStringLiteral("failure"), firstFailure.isNull() ? QJsonValue() : QJsonValue(firstFailure)},
            };
            if (eachState) {
                facts.insert(QStringLiteral("search"), QStringLiteral("states"));
                facts.insert(QStringLiteral("states"), stateSearch.statesReached());
            }
            try {
                trasa::WriteText(jsonName, QJsonDocument(facts).toJson(QJsonDocument::Compact) + '\n');
            } catch (const trasa::Failure& failure) {
                PrintTo(stderr, failure.textWithReason() + QLatin1Char('\n'));
                summarized = false;
            }
        }
        return summarized;
    };
    // The trace printed so far comes out before anything on stderr, however the search ends; a trace or a
    // picture that could not be written whole makes the run a failure, told after the search's own outcome.
    const auto finish = [&](int status, const QString& message) {
        elapsed = clock.nsecsElapsed();
        const bool written = host.flushTrace();
        const bool traced = !out.isOpen() || (out.flush() && written && out.error() == QFileDevice::NoError);
        if (status == 2)
            fail(message);
        else if (!message.isEmpty())
            PrintTo(stderr, message + QLatin1Char('\n'));
        const bool pictured = writePicture();
        if (!traced)
            fail(QStringLiteral("Cannot write the trace"));
        const int ended = traced && pictured ? status : 2;
        return summarize(ended) ? ended : 2;
    };
    try {
        const trasa::Cell start = trasa::LoadMap(map, InputName(arguments[0]), canvas);
        loaded = true;
        if (eachState) {
            std::optional<trasa::FixedSolutionFile> solution;
            if (writesSolution)
                solution.emplace(solutionName);
            trasa::SearchOptions options;
            options.canvas = canvas;
            options.trace = host.traceBuffer();
            options.routeFound = solution ? &*solution : nullptr;
            end = stateSearch.RunSearch(map, start, options).end;
        } else {
            end = search.RunSearch(map, start, host);
        }
        if (end == trasa::SearchEnd::Solved)
            return finish(0, QString());
        return finish(1, QStringLiteral("No route found"));
    } catch (const trasa::Failure& failure) {
        return finish(2, failure.textWithReason());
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
