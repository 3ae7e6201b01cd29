#include "Failure.h"
#include "LoadMap.h"
#include "SolutionFile.h"
#include "StatesBaseline.h"
#include "TestMaps.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>

// trasa-states-baseline: the plain search that takes each state once, as a program of its own, so that the
// solver's state search can be measured against it as whole processes.
// trasa-states-baseline [--trace] [--max-states N] MAP [SOLUTION]: the trace on standard output, the
// solution to SOLUTION if given; status 0 route found, 1 no route found, 2 a failure.
// trasa-states-baseline --serpentine SIDE LANE FILE writes the benchmark's winding track of that side and
// lane width to FILE.

namespace {

int Run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 4 && arguments[0] == QLatin1String("--serpentine")) {
        trasa::bench::WriteSerpentine(arguments[3], arguments[1].toInt(), arguments[2].toInt());
        return 0;
    }
    const bool tracing = arguments.removeAll(QStringLiteral("--trace")) > 0;
    qint64 maxStates = 50'000'000;
    const qsizetype limitAt = arguments.indexOf(QStringLiteral("--max-states"));
    if (limitAt >= 0 && limitAt + 1 < arguments.size()) {
        maxStates = arguments[limitAt + 1].toLongLong();
        arguments.remove(limitAt, 2);
    }
    if (arguments.isEmpty() || arguments.size() > 2 || maxStates < 1) {
        std::fputs("usage: trasa-states-baseline [--trace] [--max-states N] MAP [SOLUTION]\n", stderr);
        return 2;
    }
    QFile out;
    std::optional<trasa::TraceBuffer> trace;
    if (tracing && out.open(stdout, QIODevice::WriteOnly))
        trace.emplace(&out);
    std::optional<trasa::SolutionFile> routeFound;
    if (arguments.size() == 2)
        routeFound.emplace(arguments[1]);
    trasa::SearchOptions options;
    options.trace = trace ? &*trace : nullptr;
    options.routeFound = routeFound ? &*routeFound : nullptr;
    trasa::bench::StatesBaseline search(maxStates);
    int status = 2;
    QString message;
    try {
        trasa::MapData map;
        const trasa::Cell start = trasa::LoadMap(map, arguments[0], nullptr);
        const trasa::SearchOutcome outcome = search.RunSearch(map, start, options);
        status = outcome.end == trasa::SearchEnd::Solved ? 0 : 1;
        if (status == 1)
            message = QStringLiteral("No route found");
    } catch (const trasa::Failure& failure) {
        message = failure.textWithReason();
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory.");
    }
    if (trace) {
        trace->flush();
        out.flush();
    }
    if (!message.isEmpty())
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fprintf(stderr, "expansions %lld, states %lld\n", qlonglong(search.expansions()),
                 qlonglong(search.statesReached()));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory.\n", stderr);
        return 2;
    }
}
