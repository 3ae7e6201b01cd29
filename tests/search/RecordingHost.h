#pragma once

#include "LoadMap.h"
#include "MapData.h"
#include "RouteFound.h"
#include "RouteSearch.h"
#include "SearchEvents.h"
#include "SearchOptions.h"
#include "TImage.h"
#include "TestFiles.h"
#include "TraceBuffer.h"

#include <QByteArrayList>
#include <QHash>
#include <QIODevice>

#include <functional>
#include <ostream>
#include <vector>

// A state as a line of the trace.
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

// A device that keeps the trace lines written to it as entries, or hands each to onEntry where that is set.
class TraceRecorder : public QIODevice {
public:
    TraceRecorder() { open(QIODevice::WriteOnly); }
    std::vector<TraceEntry> entries;
    std::function<void(const TraceEntry&)> onEntry;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_partial.append(data, size);
        qsizetype from = 0;
        for (qsizetype end; (end = m_partial.indexOf('\n', from)) >= 0; from = end + 1) {
            const QList<QByteArray> numbers = m_partial.mid(from, end - from).split(',');
            const TraceEntry entry{numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                                   numbers[3].toInt()};
            if (onEntry)
                onEntry(entry);
            else
                entries.push_back(entry);
        }
        m_partial.remove(0, from);
        return size;
    }

private:
    QByteArray m_partial;
};

// The events and the route found of a driver that records what the search does: the states expanded, in
// order, as its trace (up to date at each processing of events, at the route found and at trace()), the
// processings and the solutions written, and the surface at each of those moments where it records frames.
class RecordingHost : public trasa::SearchEvents, public trasa::RouteFound {
public:
    explicit RecordingHost(QString fileName = QString(), trasa::TImage* image = nullptr)
        : fileName(std::move(fileName)), surface(image), m_trace(&m_recorder)
    {
    }

    // What the search is given: this host's image, its events where it answers them, a trace buffer (the
    // one given in `buffer`, else the host's own) and this host as the route found.
    trasa::SearchOptions options()
    {
        return {surface, buffer ? buffer : &m_trace, answersEvents ? this : nullptr, this};
    }

    Due eventsDue(bool first) override { return onEventsDue ? onEventsDue(first) : Due{true, 1}; }
    bool processEvents() override
    {
        ++events;
        m_trace.flush();
        if (recordFrames)
            frames.push_back(SurfaceHash(surface));
        return onEvents ? onEvents(events) : true;
    }
    QString solutionFileName() override { return fileName; }
    void solutionWritten() override
    {
        ++saved;
        m_trace.flush();
        if (recordFrames)
            frames.push_back(SurfaceHash(surface));
        if (onSaved)
            onSaved();
    }
    // The states traced so far to the host's own trace buffer.
    const std::vector<TraceEntry>& trace()
    {
        m_trace.flush();
        return m_recorder.entries;
    }

    QString fileName;
    trasa::TImage* surface;
    bool recordFrames = false;
    // What the search is given: whether the host's events, and a trace buffer of the test's in place of
    // the host's own (whose trace then stays empty).
    bool answersEvents = true;
    trasa::TraceBuffer* buffer = nullptr;
    // How the host answers whether events are due; unset, after every expansion.
    std::function<Due(bool first)> onEventsDue;
    // Called at each processing of events with the number of processings so far, which is the number of
    // expansions where events are due after every one; false stops the search.
    std::function<bool(int expansion)> onEvents;
    std::function<void()> onSaved;

    int events = 0;
    int saved = 0;
    std::vector<size_t> frames;

private:
    TraceRecorder m_recorder;
    trasa::TraceBuffer m_trace;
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
