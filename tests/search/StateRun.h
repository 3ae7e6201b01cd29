#pragma once

#include "RecordingHost.h"

#include "FailureText.h"
#include "SearchOptions.h"
#include "TImage.h"
#include "TestFiles.h"
#include "TraceBuffer.h"

#include <QBuffer>
#include <QFile>

#include <functional>
#include <optional>
#include <vector>

// Everything that a state search shows of itself.
struct StateRun {
    QString end; // "Solved", "QueueEmpty", "Stopped" or the failure's text
    trasa::SearchOutcome outcome;
    qint64 reached = 0;
    QByteArray solution; // "<no file>" where none was written
    QByteArray trace;
    std::vector<size_t> frames;
    size_t finalSurface = 0;
    int written = 0;
};

inline QString EndName(trasa::SearchEnd end)
{
    switch (end) {
    case trasa::SearchEnd::Solved:
        return QStringLiteral("Solved");
    case trasa::SearchEnd::QueueEmpty:
        return QStringLiteral("QueueEmpty");
    case trasa::SearchEnd::Stopped:
        return QStringLiteral("Stopped");
    case trasa::SearchEnd::LimitReached:
        return QStringLiteral("LimitReached");
    case trasa::SearchEnd::Failed:
        return QStringLiteral("Failed");
    }
    return QString();
}

// What the test does to the map while the search processes its events.
struct MapChange {
    int atEvents = 0; // 0 for none
    QByteArrayList rows;
};

// Runs the search (StateSearch or the baseline) on the rows, painting on a surface of 45 x 45 pixels and
// processing events after every expansion.
template <typename Search>
StateRun RunStates(Search& search, const QByteArrayList& rows, const MapChange& change = {},
                   const std::function<void(RecordingHost&)>& setUp = {})
{
    TestFiles files;
    LoadedMap loaded = LoadRows(files, rows);
    const QString fileName = files.path(QStringLiteral("solution.txt"));
    trasa::TImage image;
    image.resize(45, 45);
    RecordingHost surroundings(fileName, &image);
    surroundings.recordFrames = true;
    surroundings.onEvents = [&](int events) {
        if (events == change.atEvents)
            ReplaceGrid(loaded, change.rows);
        return true;
    };
    if (setUp)
        setUp(surroundings);
    QBuffer traceBytes;
    traceBytes.open(QIODevice::WriteOnly);
    StateRun run;
    {
        trasa::TraceBuffer trace(&traceBytes);
        surroundings.buffer = &trace;
        const trasa::SearchOptions options = surroundings.options();
        std::optional<trasa::SearchOutcome> outcome;
        const QString failure =
            FailureText([&] { outcome = search.RunSearch(loaded.map, loaded.start, options); });
        run.end = outcome ? EndName(outcome->end) : failure;
        run.outcome = search.outcome();
    }
    run.reached = search.statesReached();
    run.solution = QFile::exists(fileName) ? TestFiles::read(fileName) : QByteArray("<no file>");
    run.trace = traceBytes.data();
    run.frames = surroundings.frames;
    run.finalSurface = SurfaceHash(&image);
    run.written = surroundings.saved;
    return run;
}
