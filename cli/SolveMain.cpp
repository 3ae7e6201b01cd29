#include "Failure.h"
#include "LoadMap.h"
#include "MapData.h"
#include "NativeFile.h"
#include "PixelSurface.h"
#include "PngPicture.h"
#include "RouteSearch.h"
#include "SolutionFile.h"
#include "StateSearch.h"
#include "TraceBuffer.h"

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
#include <variant>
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

// The options of the command line.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Displays help on commandline options.")};
    QCommandLineOption trace{
        QStringLiteral("trace"),
        QStringLiteral("Print X,Y,VX,VY of every expanded state, in order of expansion.")};
    QCommandLineOption picture{
        QStringLiteral("picture"),
        QStringLiteral("Also write the map as the window paints it at the end of the search (the expanded "
                       "states, the route found) to FILE, a PNG picture."),
        QStringLiteral("FILE")};
    QCommandLineOption pictureSize{QStringLiteral("picture-size"),
                                   QStringLiteral("The picture's width and height in pixels, from 1 to %1 "
                                                  "(default %2).")
                                       .arg(MaxPictureSize)
                                       .arg(DefaultPictureSize),
                                   QStringLiteral("N"), QString::number(DefaultPictureSize)};
    QCommandLineOption stats{
        QStringLiteral("stats"),
        QStringLiteral("At the end, print one line on standard error: how the search ended, its expansions, "
                       "the longest route, the route's moves and the time in ms.")};
    QCommandLineOption json{
        QStringLiteral("json"),
        QStringLiteral("At the end, write the same facts with the map's name and size and the exit status "
                       "to FILE as one line of JSON, however the run ended."),
        QStringLiteral("FILE")};
    QCommandLineOption search{
        QStringLiteral("search"),
        QStringLiteral("The search: routes (every route apart, the default) or states (each state once)."),
        QStringLiteral("KIND"), QStringLiteral("routes")};
    QCommandLineOption maxStates{QStringLiteral("max-states"),
                                 QStringLiteral("With --search states: the most states that the search may "
                                                "reach, from 1 to %1 (default %2).")
                                     .arg(trasa::StateSearch::MostMaxStates)
                                     .arg(trasa::StateSearch::DefaultMaxStates),
                                 QStringLiteral("N"), QString::number(trasa::StateSearch::DefaultMaxStates)};
};

// What the command line asks of the run.
struct Request {
    QString mapGiven; // the map file as it was named
    QString mapName;  // and as it is opened
    bool trace = false;
    bool stats = false;
    bool eachState = false; // the search that takes each state once
    qint64 maxStates = trasa::StateSearch::DefaultMaxStates;
    bool writesSolution = false;
    QString solutionName;
    int pictureSize = 0;
    QString pictureName;         // empty for no picture
    QString jsonName;            // empty for no JSON
    std::vector<Output> outputs; // the files that the command line names, then all, the map first
};

// The exit status of a run that ends before its search: the help or the version printed, wrong usage.
using Done = int;

// What goes to stdout must get there whole, or the run is a failure.
int PrintOut(const QString& text, const QString& what)
{
    if (PrintTo(stdout, text))
        return 0;
    PrintTo(stderr, QStringLiteral("Cannot write the ") + what + QLatin1Char('\n'));
    return 2;
}

// Returns the version option, which the parser makes.
QCommandLineOption AddOptions(QCommandLineParser& parser, const Options& options)
{
    parser.setApplicationDescription(QStringLiteral(
        "Searches a route across the map and writes it to the solution file, or to standard output.\n"
        "Two searches: \"routes\" (the default) keeps every route apart and refuses a move onto the route's "
        "own cells, within a queue of 10000 states and routes of 2551 positions; \"states\" takes each "
        "position and velocity once, lets a route cross itself, and finds the route of the fewest moves, or "
        "shows that none exists.\n"
        "Exit status: 0 route found, 1 no route found, 2 failure or wrong usage."));
    // -h and --help alone: Qt's --help-all would add nothing, as the solver takes no options of Qt's.
    parser.addOption(options.help);
    const QCommandLineOption version = parser.addVersionOption();
    for (const QCommandLineOption* option :
         {&options.trace, &options.picture, &options.pictureSize, &options.stats, &options.json,
          &options.search, &options.maxStates})
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("MAP"),
                                 QStringLiteral("The map file; - reads standard input."));
    parser.addPositionalArgument(
        QStringLiteral("SOLUTION"),
        QStringLiteral("The solution file to write; - or none writes standard output. Left out while the "
                       "trace, the picture or the JSON goes to standard output, no solution is written."),
        QStringLiteral("[SOLUTION]"));
    return version;
}

// The first step: the command line read into a request, or the run's end where it says all.
std::variant<Request, Done> ReadArguments(const QStringList& commandLine)
{
    QCommandLineParser parser;
    const Options options;
    const QCommandLineOption version = AddOptions(parser, options);
    if (!parser.parse(commandLine))
        return UsageError(parser.errorText());
    if (parser.isSet(options.help))
        return PrintOut(HelpText(parser), QStringLiteral("help text"));
    if (parser.isSet(version))
        return PrintOut(QCoreApplication::applicationName() + QLatin1Char(' ') +
                            QCoreApplication::applicationVersion() + QLatin1Char('\n'),
                        QStringLiteral("version"));
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return UsageError(QStringLiteral("no map file given"));
    if (arguments.size() > 2)
        return UsageError(QStringLiteral("one map file and one solution file at most, but also given: ") +
                          arguments.mid(2).join(QLatin1Char(' ')));
    const bool picture = parser.isSet(options.picture);
    if (parser.isSet(options.pictureSize) && !picture)
        return UsageError(QStringLiteral("--picture-size is given without --picture"));
    Request request;
    request.pictureSize = ParsePictureSize(parser.value(options.pictureSize));
    if (request.pictureSize == 0)
        return UsageError(QStringLiteral("the picture size must be a whole number from %1 to %2: %3")
                              .arg(1)
                              .arg(MaxPictureSize)
                              .arg(parser.value(options.pictureSize)));
    const QString search = parser.value(options.search);
    if (search != QLatin1String("routes") && search != QLatin1String("states"))
        return UsageError(QStringLiteral("the search must be routes or states: ") + search);
    request.eachState = search == QLatin1String("states");
    if (parser.isSet(options.maxStates) && !request.eachState)
        return UsageError(QStringLiteral("--max-states is given without --search states"));
    request.maxStates = ParseMaxStates(parser.value(options.maxStates));
    if (request.maxStates == 0)
        return UsageError(QStringLiteral("the most states must be a whole number from %1 to %2: %3")
                              .arg(1)
                              .arg(trasa::StateSearch::MostMaxStates)
                              .arg(parser.value(options.maxStates)));
    request.mapGiven = arguments[0];
    request.mapName = InputName(arguments[0]);
    request.trace = parser.isSet(options.trace);
    request.stats = parser.isSet(options.stats);
    if (arguments.size() == 2)
        request.outputs.push_back({QStringLiteral("the solution"), arguments[1], OutputName(arguments[1])});
    if (picture) {
        request.pictureName = OutputName(parser.value(options.picture));
        request.outputs.push_back(
            {QStringLiteral("the picture"), parser.value(options.picture), request.pictureName});
    }
    if (parser.isSet(options.json)) {
        request.jsonName = OutputName(parser.value(options.json));
        request.outputs.push_back({QStringLiteral("the JSON"), parser.value(options.json), request.jsonName});
    }
    return request;
}

// The second step: the outputs checked against each other and the map. The solution, where it is not
// named, goes to standard output when nothing else does. The exit status of a usage error, or none.
std::optional<Done> CheckOutputs(Request& request)
{
    std::vector<Output>& outputs = request.outputs;
    const auto toStdout = [](const Output& output) {
        return output.given == QLatin1String("-") || trasa::NamesStandardOutput(output.name);
    };
    const int onStdout = int(request.trace) + int(std::count_if(outputs.begin(), outputs.end(), toStdout));
    if (onStdout > 1)
        return UsageError(QStringLiteral(
            "only one of the trace, the solution, the picture and the JSON can go to standard output"));
    const bool solutionNamed = !outputs.empty() && outputs.front().what == QLatin1String("the solution");
    request.writesSolution = solutionNamed || onStdout == 0;
    request.solutionName = solutionNamed ? outputs.front().name : QStringLiteral("/dev/stdout");
    if (!solutionNamed && request.writesSolution)
        outputs.insert(outputs.begin(),
                       {QStringLiteral("the solution"), QStringLiteral("-"), request.solutionName});
    // Nothing is written over the map, and no output over another (the trace included, where standard
    // output is a file that another output names).
    if (request.trace)
        outputs.insert(outputs.begin(),
                       {QStringLiteral("the trace"), QStringLiteral("-"), QStringLiteral("/dev/stdout")});
    outputs.insert(outputs.begin(), {QStringLiteral("the map"), request.mapGiven, request.mapName});
    for (size_t i = 1; i < outputs.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (trasa::SameFile(outputs[j].name, outputs[i].name))
                return UsageError(
                    QStringLiteral("%1 '%2' and %3 '%4' are the same file")
                        .arg(outputs[j].what, outputs[j].given, outputs[i].what, outputs[i].given));
        }
    }
    return std::nullopt;
}

// A run of the search: what it is given, and what it leaves for the report.
struct Run {
    explicit Run(const Request& request) : solution(request.solutionName)
    {
        // The surface exists only for a picture: without one the search paints nothing at all.
        if (!request.pictureName.isEmpty())
            surface.emplace(QSize(request.pictureSize, request.pictureSize));
    }
    trasa::CellCanvas* canvas() { return surface ? &*surface : nullptr; }

    std::optional<trasa::PixelSurface> surface;
    QFile traceOut;
    std::optional<trasa::TraceBuffer> trace;
    trasa::SolutionFile solution;
    trasa::MapData map;
    bool loaded = false;
    trasa::SearchOutcome outcome;
    qint64 statesReached = 0; // by the state search
    qint64 elapsed = 0;       // the load and the search, in nanoseconds
};

// The third step: the map loaded and searched, with no events, as nothing changes the map while the
// search runs. A failure of either, running out of memory included, is caught here, the one place: the
// outcome is then the search's so far with the failure's text.
template <typename Engine> void SearchWith(Engine& search, const Request& request, Run& run)
{
    QElapsedTimer clock;
    clock.start();
    const auto failed = [&](const QString& text) {
        run.outcome = search.outcome();
        run.outcome.failure = text;
    };
    try {
        const trasa::Cell start = trasa::LoadMap(run.map, request.mapName, run.canvas());
        run.loaded = true;
        const trasa::SearchOptions options{run.canvas(), run.trace ? &*run.trace : nullptr, nullptr,
                                           request.writesSolution ? &run.solution : nullptr};
        run.outcome = search.RunSearch(run.map, start, options);
    } catch (const trasa::Failure& failure) {
        failed(failure.textWithReason());
    } catch (const std::bad_alloc&) {
        failed(QStringLiteral("Out of memory."));
    }
    run.elapsed = clock.nsecsElapsed();
}

void Search(const Request& request, Run& run)
{
    if (request.eachState) {
        trasa::StateSearch search(request.maxStates);
        SearchWith(search, request, run);
        run.statesReached = search.statesReached();
    } else {
        trasa::RouteSearch search;
        SearchWith(search, request, run);
    }
}

// How a run ended: the one mapping of the outcome that the message, the summary and the exit status
// come from.
struct Ending {
    int status;      // 0 a route found, 1 none, 2 a failure
    QString name;    // in the summary: "solved", "no-route", "failed", "not-loaded"
    QString message; // on stderr: the failure's text or "No route found"; empty for none
};

Ending EndingOf(const Run& run)
{
    if (!run.loaded)
        return {2, QStringLiteral("not-loaded"), run.outcome.failure};
    switch (run.outcome.end) {
    case trasa::SearchEnd::Solved:
        return {0, QStringLiteral("solved"), QString()};
    case trasa::SearchEnd::QueueEmpty:
        return {1, QStringLiteral("no-route"), QStringLiteral("No route found")};
    case trasa::SearchEnd::Stopped:
    case trasa::SearchEnd::LimitReached:
    case trasa::SearchEnd::Failed:
        break;
    }
    return {2, QStringLiteral("failed"), run.outcome.failure};
}

// The failures told on stderr, the first kept for the summary.
struct Failures {
    QString first;
    void tell(const QString& text)
    {
        if (first.isNull())
            first = text;
        PrintTo(stderr, text + QLatin1Char('\n'));
    }
};

// The picture of whatever the search painted, however it ended; none where nothing was painted (the load
// failed). True when there was none to write or it was written whole.
bool WritePicture(const Request& request, const Run& run, Failures& failures)
{
    if (!run.surface || !run.surface->hasSurface())
        return true;
    const qint32 width = run.map.MapWidth;
    if (width > request.pictureSize) {
        const QString every =
            width <= MaxPictureSize
                ? QStringLiteral("--picture-size %1 shows every cell").arg(width)
                : QStringLiteral("every cell would show at %1, more than the largest picture size, %2")
                      .arg(width)
                      .arg(MaxPictureSize);
        PrintTo(stderr, QStringLiteral("The map's %1 cells a side are 0 pixels on a picture of %2 pixels: "
                                       "nothing of it shows; %3\n")
                            .arg(width)
                            .arg(request.pictureSize)
                            .arg(every));
    }
    try {
        trasa::WritePicture(request.pictureName, *run.surface);
        return true;
    } catch (const trasa::Failure& failure) {
        failures.tell(failure.textWithReason());
    } catch (const std::bad_alloc&) {
        failures.tell(QStringLiteral("Out of memory."));
    }
    return false;
}

// The summary: the facts of the search, however it ended, for people on stderr and for programs as JSON,
// with the exit status. False where the JSON could not be written.
bool Summarize(const Request& request, const Run& run, const Ending& ending, int status,
               const Failures& failures)
{
    const double ms = std::round(double(run.elapsed) / 1000.0) / 1000.0;
    const trasa::SearchOutcome& outcome = run.outcome;
    const bool solved = ending.status == 0;
    if (request.stats) {
        QString line = QStringLiteral("end %1, expansions %2, longest route %3")
                           .arg(ending.name)
                           .arg(outcome.expansions)
                           .arg(outcome.longestRoute);
        if (request.eachState)
            line += QStringLiteral(", states %1").arg(run.statesReached);
        if (solved)
            line += QStringLiteral(", moves %1").arg(outcome.routeMoves);
        PrintTo(stderr, line + QStringLiteral(", time %1 ms\n").arg(ms, 0, 'f', 3));
    }
    if (request.jsonName.isEmpty())
        return true;
    QJsonObject facts{
        {QStringLiteral("map"), request.mapGiven},
        {QStringLiteral("width"), run.loaded ? QJsonValue(run.map.MapWidth) : QJsonValue()},
        {QStringLiteral("height"), run.loaded ? QJsonValue(qint64(run.map.rowCount())) : QJsonValue()},
        {QStringLiteral("end"), ending.name},
        {QStringLiteral("expansions"), outcome.expansions},
        {QStringLiteral("longest_route"), outcome.longestRoute},
        {QStringLiteral("moves"), solved ? QJsonValue(outcome.routeMoves) : QJsonValue()},
        {QStringLiteral("time_ms"), ms},
        {QStringLiteral("status"), status},
        {QStringLiteral("failure"), failures.first.isNull() ? QJsonValue() : QJsonValue(failures.first)},
    };
    if (request.eachState) {
        facts.insert(QStringLiteral("search"), QStringLiteral("states"));
        facts.insert(QStringLiteral("states"), run.statesReached);
    }
    try {
        trasa::WriteText(request.jsonName, QJsonDocument(facts).toJson(QJsonDocument::Compact) + '\n');
    } catch (const trasa::Failure& failure) {
        PrintTo(stderr, failure.textWithReason() + QLatin1Char('\n'));
        return false;
    }
    return true;
}

// The last step: the trace printed so far comes out before anything on stderr, however the search ended;
// a trace or a picture that could not be written whole makes the run a failure, told after the search's
// own ending. Returns the exit status.
int Report(const Request& request, Run& run)
{
    const bool written = !run.trace || run.trace->flush();
    const bool traced = !run.traceOut.isOpen() ||
                        (run.traceOut.flush() && written && run.traceOut.error() == QFileDevice::NoError);
    const Ending ending = EndingOf(run);
    Failures failures;
    if (ending.status == 2)
        failures.tell(ending.message);
    else if (!ending.message.isEmpty())
        PrintTo(stderr, ending.message + QLatin1Char('\n'));
    const bool pictured = WritePicture(request, run, failures);
    if (!traced)
        failures.tell(QStringLiteral("Cannot write the trace"));
    const int status = traced && pictured ? ending.status : 2;
    return Summarize(request, run, ending, status, failures) ? status : 2;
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

    std::variant<Request, Done> read = ReadArguments(commandLine);
    if (const Done* done = std::get_if<Done>(&read))
        return *done;
    Request& request = std::get<Request>(read);
    if (const std::optional<Done> wrong = CheckOutputs(request))
        return *wrong;
    Run run(request);
    if (request.trace) {
        if (!run.traceOut.open(stdout, QIODevice::WriteOnly)) {
            PrintTo(stderr, QStringLiteral("Cannot write the trace\n"));
            return 2;
        }
        run.trace.emplace(&run.traceOut);
    }
    Search(request, run);
    return Report(request, run);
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
