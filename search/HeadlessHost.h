#pragma once

#include "SearchHost.h"
#include "TraceBuffer.h"

#include <QString>

#include <optional>

namespace trasa {

// A host without a window: the search never stops early, the solution file name is fixed, each expanded
// state can be traced as a line "X,Y,VX,VY", and the search paints on the given image area, or nowhere.
class HeadlessHost final : public SearchHost {
public:
    // trace, when given, receives the trace lines; they are buffered until flushTrace() or destruction.
    explicit HeadlessHost(QString solutionFileName, QIODevice* trace = nullptr, CellCanvas* image = nullptr);
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    CellCanvas* image() override { return m_image; }
    bool processesEvents() override { return false; }
    bool processEvents() override { return true; }
    QString solutionFileName() override { return m_solutionFileName; }
    bool writesSolution() override { return m_writesSolution; }
    // A host that writes no solution file: the route found is only painted and counted.
    void writeNoSolution() { m_writesSolution = false; }
    void showSaved() override { ++m_savedCount; }
    bool tracesStates() override { return m_trace.has_value(); }
    TraceBuffer* traceBuffer() override { return m_trace ? &*m_trace : nullptr; }
    void stateExpanding(qint32 x, qint32 y, qint32 vx, qint32 vy) override;

    // How many times "Ulozeno" would have been shown.
    int savedCount() const { return m_savedCount; }
    // Hands the buffered trace lines to the trace device. False once any of the trace could not be written
    // there; what follows such a failure is dropped.
    bool flushTrace();

private:
    QString m_solutionFileName;
    std::optional<TraceBuffer> m_trace;
    CellCanvas* m_image;
    int m_savedCount = 0;
    bool m_writesSolution = true;
};

} // namespace trasa
