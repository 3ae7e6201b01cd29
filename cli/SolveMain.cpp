#include "Failure.h"
#include "HeadlessHost.h"
#include "LoadMap.h"
#include "MapData.h"
#include "NativeFile.h"
#include "RouteSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <new>
#include <optional>

// trasa-solve: loads a map, runs the route search without a window and writes the solution file.
// Exit status: 0 the solution was written, 1 no route found, 2 a failure or wrong usage.

namespace {

// The parser's help with the usage line naming the program, not the path it was started by.
QString HelpText(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    const QString startedAs = QCoreApplication::arguments().constFirst();
    if (text.startsWith(QStringLiteral("Usage: ") + startedAs))
        text.replace(7, startedAs.size(), QCoreApplication::applicationName());
    return text;
}

// Writes the text with every file name in it as the exact bytes it was given as. True when all of it got out.
bool PrintTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = trasa::NativeName(text);
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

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
    parser.addPositionalArgument(QStringLiteral("MAP"), QStringLiteral("The map file."));
    parser.addPositionalArgument(QStringLiteral("SOLUTION"), QStringLiteral("The solution file to write."));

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

    QFile out;
    std::optional<trasa::HeadlessHost> host;
    if (parser.isSet(traceOption)) {
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            PrintTo(stderr, QStringLiteral("Cannot write the trace\n"));
            return 2;
        }
        host.emplace(arguments[1], &out);
    } else {
        host.emplace(arguments[1]);
    }

    // The trace printed so far comes out before anything on stderr, however the search ends; a trace that
    // could not be written whole makes the run a failure, told after the search's own outcome.
    const auto finish = [&](int status, const QString& message) {
        const bool written = host->flushTrace();
        const bool traced = !out.isOpen() || (out.flush() && written && out.error() == QFileDevice::NoError);
        if (!message.isEmpty())
            PrintTo(stderr, message + QLatin1Char('\n'));
        if (traced)
            return status;
        PrintTo(stderr, QStringLiteral("Cannot write the trace\n"));
        return 2;
    };
    try {
        trasa::MapData map;
        const trasa::Cell start = trasa::LoadMap(map, arguments[0], nullptr);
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
