#include "HeadlessHost.h"

#include <QIODevice>

#include <utility>

namespace trasa {

namespace {

constexpr qsizetype TraceBufferSize = 1 << 16;

} // namespace

HeadlessHost::HeadlessHost(QString solutionFileName, QIODevice* trace)
    : m_solutionFileName(std::move(solutionFileName)), m_trace(trace)
{
    if (m_trace)
        m_buffer.reserve(TraceBufferSize + 64);
}

HeadlessHost::~HeadlessHost()
{
    flushTrace();
}

void HeadlessHost::stateExpanding(qint32 x, qint32 y, qint32 vx, qint32 vy)
{
    if (!m_trace)
        return;
    m_buffer.append(QByteArray::number(x))
        .append(',')
        .append(QByteArray::number(y))
        .append(',')
        .append(QByteArray::number(vx))
        .append(',')
        .append(QByteArray::number(vy))
        .append('\n');
    if (m_buffer.size() >= TraceBufferSize)
        flushTrace();
}

bool HeadlessHost::flushTrace()
{
    if (m_trace && !m_buffer.isEmpty() && !m_traceFailed)
        m_traceFailed = m_trace->write(m_buffer) != m_buffer.size();
    m_buffer.clear();
    return !m_traceFailed;
}

} // namespace trasa
