#pragma once

#include "LoadMap.h"
#include "MapData.h"
#include "RouteSearch.h"
#include "SearchHost.h"
#include "TImage.h"
#include "TestFiles.h"
#include "TraceBuffer.h"

#include <QByteArrayList>
#include <QHash>

#include <functional>
#include <ostream>
#include <vector>

// A host that records what the search tells it, and can act when the search processes events.
struct TraceEntry {
    qint32 x;
    qint32 y;
    qint32 vx;
    qint32 vy;
    friend bool operator==(const TraceEntry&, const TraceEntry&) = default;
};

inline void PrintTo(const TraceEntry& e, std::ostream* os)
{
    *os << e.x << ',' << e.y << ',' << e.vx << ',' << e.vy;
}

inline size_t SurfaceHash(const trasa::TImage* image)
{
    if (!image || !image->hasSurface())
        return 0;
    const auto& surface = image->surface();
    return qHashBits(surface.constBits(), size_t(surface.sizeInBytes()));
}

class RecordingHost : public trasa::SearchHost {
public:
    explicit RecordingHost(QString fileName, trasa::TImage* image = nullptr)
        : fileName(std::move(fileName)), surface(image)
    {
    }

    trasa::TImage* image() override { return surface; }
    bool processesEvents() override { return answersEvents; }
    trasa::TraceBuffer* traceBuffer() override { return buffer; }
    EventsDue eventsDue(bool first) override { return onEventsDue ? onEventsDue(first) : EventsDue{true, 1}; }
    bool processEvents() override
    {
        ++events;
        if (recordFrames)
            frames.push_back(SurfaceHash(surface));
        return onEvents ? onEvents(events) : true;
    }
    QString solutionFileName() override { return fileName; }
    void showSaved() override
    {
        ++saved;
        if (recordFrames)
            frames.push_back(SurfaceHash(surface));
        if (onSaved)
            onSaved();
    }
    void stateExpanding(qint32 x, qint32 y, qint32 vx, qint32 vy) override
    {
        trace.push_back({x, y, vx, vy});
    }

    QString fileName;
    trasa::TImage* surface;
    bool recordFrames = false;
    // What the host answers when a search starts: whether it processes events, and a trace buffer to have
    // the trace written to in place of stateExpanding().
    bool answersEvents = true;
    trasa::TraceBuffer* buffer = nullptr;
    // How the host answers whether events are due; unset, after every expansion.
    std::function<EventsDue(bool first)> onEventsDue;
    // Called at each processing of events with the number of processings so far, which is the number of
    // expansions where events are due after every one; false stops the search.
    std::function<bool(int expansion)> onEvents;
    std::function<void()> onSaved;

    int events = 0;
    int saved = 0;
    std::vector<TraceEntry> trace;
    std::vector<size_t> frames;
};

// A map written to a file and loaded as the window loads it.
struct LoadedMap {
    trasa::MapData map;
    trasa::Cell start;
};

inline LoadedMap LoadRows(const TestFiles& files, const QByteArrayList& rows)
{
    const QString name = files.write(QStringLiteral("map.txt"), rows.join("\r\n") + "\r\n");
    LoadedMap loaded;
    loaded.start = trasa::LoadMap(loaded.map, name, nullptr);
    return loaded;
}

// Replaces the loaded map's grid by these rows, as a map loaded while the search processes its events.
inline void ReplaceGrid(LoadedMap& loaded, const QByteArrayList& rows)
{
    loaded.map.MapGrid = rows;
    loaded.map.MapWidth = rows.isEmpty() ? 0 : qint32(rows.first().size());
    loaded.map.MaxCol = loaded.map.MapWidth - 1;
    loaded.map.MaxRow = qint32(rows.size()) - 1;
}
