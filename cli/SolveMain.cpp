#include "Failure.h"
#include "HeadlessHost.h"
#include "LoadMap.h"
#include "MapData.h"
#include "RouteSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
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

void PrintTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trasa-solve"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRASA_VERSION));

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

    if (!parser.parse(QCoreApplication::arguments())) {
        PrintTo(stderr, parser.errorText() + QLatin1Char('\n') + HelpText(parser));
        return 2;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        PrintTo(stdout, HelpText(parser));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        PrintTo(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                            QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return 0;
    }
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

    // The trace printed so far comes out before anything on stderr, however the search ends.
    const auto flushTrace = [&] {
        host->flushTrace();
        if (out.isOpen())
            out.flush();
    };
    try {
        trasa::MapData map;
        const trasa::Cell start = trasa::LoadMap(map, arguments[0], nullptr);
        trasa::RouteSearch search;
        const trasa::SearchEnd end = search.RunSearch(map, start, *host);
        flushTrace();
        if (end == trasa::SearchEnd::Solved)
            return 0;
        PrintTo(stderr, QStringLiteral("No route found\n"));
        return 1;
    } catch (const trasa::Failure& failure) {
        flushTrace();
        PrintTo(stderr, failure.text() + QLatin1Char('\n'));
        return 2;
    }
}
