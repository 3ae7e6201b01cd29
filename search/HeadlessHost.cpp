#include "HeadlessHost.h"

#include <QIODevice>

#include <array>
#include <cstring>
#include <utility>

namespace trasa {

namespace {

constexpr qsizetype TraceBufferSize = 1 << 16;

// "00" to "99", for writing numbers two digits at a time.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// Writes the number in decimal, a minus sign before a negative one, and returns the end of what it wrote.
char* WriteDecimal(char* out, qint32 number)
{
    quint32 magnitude = quint32(number);
    if (number < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    if (magnitude < 10) {
        *out++ = char('0' + magnitude);
        return out;
    }
    if (magnitude < 100) {
        std::memcpy(out, &DigitPairs[2 * magnitude], 2);
        return out + 2;
    }
    char digits[10];
    char* first = digits + sizeof digits;
    while (magnitude >= 100) {
        first -= 2;
        std::memcpy(first, &DigitPairs[2 * (magnitude % 100)], 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, &DigitPairs[2 * magnitude], 2);
    } else {
        *--first = char('0' + magnitude);
    }
    const size_t length = size_t(digits + sizeof digits - first);
    std::memcpy(out, first, length);
    return out + length;
}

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
    // Four numbers of at most eleven characters each, three commas and the line break.
    char line[4 * 11 + 4];
    char* end = WriteDecimal(line, x);
    *end++ = ',';
    end = WriteDecimal(end, y);
    *end++ = ',';
    end = WriteDecimal(end, vx);
    *end++ = ',';
    end = WriteDecimal(end, vy);
    *end++ = '\n';
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + (end - line));
    std::memcpy(m_buffer.data() + used, line, size_t(end - line));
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
