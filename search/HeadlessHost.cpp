/*
 * Keeps a trace buffer only when given a device; without one, tracing does nothing.
 */
#include "HeadlessHost.h"

#include <utility>

namespace trasa {

HeadlessHost::HeadlessHost(QString solutionFileName, QIODevice* trace, CellCanvas* image)
    : m_solutionFileName(std::move(solutionFileName)), m_image(image)
{
    if (trace)
        m_trace.emplace(trace);
}

HeadlessHost::~HeadlessHost() = default;

// RouteSearch writes straight to traceBuffer() when there is one, and then skips this call.
void HeadlessHost::stateExpanding(qint32 x, qint32 y, qint32 vx, qint32 vy)
{
    if (m_trace)
        m_trace->add(x, y, vx, vy);
}

bool HeadlessHost::flushTrace()
{
    // With no trace, nothing can fail: true.
    return !m_trace || m_trace->flush();
}

} // namespace trasa
