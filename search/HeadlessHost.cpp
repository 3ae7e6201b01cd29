#include "HeadlessHost.h"

#include <QIODevice>

#include <array>
#include <cstring>
#include <utility>

namespace trasa {

namespace {

constexpr qsizetype TraceBufferSize = 1 << 16;
// Four numbers of at most eleven characters each, three commas and the line break.
constexpr qsizetype MaxTraceLine = 4 * 11 + 4;

// "00" to "99", for writing numbers two digits at a time.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// Writes a magnitude of 100 or more in decimal and returns the end of what it wrote.
Q_NEVER_INLINE char* WriteLargeMagnitude(char* out, quint32 magnitude)
{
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

// Writes the number in decimal, a minus sign before a negative one, and returns the end of what it wrote.
// It may write one character more behind that end. Signs and numbers below 100 are written without a
// branch on them, as they follow no pattern along a trace.
Q_ALWAYS_INLINE char* WriteDecimal(char* out, qint32 number)
{
    const bool negative = number < 0;
    *out = '-';
    out += negative;
    const quint32 magnitude = negative ? 0u - quint32(number) : quint32(number);
    if (magnitude >= 100)
        return WriteLargeMagnitude(out, magnitude);
    // "07" for 7: its second digit alone.
    const char* pair = &DigitPairs[2 * magnitude];
    const bool oneDigit = magnitude < 10;
    out[0] = pair[oneDigit];
    out[1] = pair[1];
    return out + 2 - oneDigit;
}

} // namespace

HeadlessHost::HeadlessHost(QString solutionFileName, QIODevice* trace)
    : m_solutionFileName(std::move(solutionFileName)), m_trace(trace)
{
    if (m_trace)
        m_buffer.resize(size_t(TraceBufferSize + MaxTraceLine));
}

HeadlessHost::~HeadlessHost()
{
    flushTrace();
}

void HeadlessHost::stateExpanding(qint32 x, qint32 y, qint32 vx, qint32 vy)
{
    if (!m_trace)
        return;
    // Written in place: the buffer keeps room for one more line behind TraceBufferSize.
    char* const line = m_buffer.data() + m_used;
    char* end = WriteDecimal(line, x);
    *end++ = ',';
    end = WriteDecimal(end, y);
    *end++ = ',';
    end = WriteDecimal(end, vx);
    *end++ = ',';
    end = WriteDecimal(end, vy);
    *end++ = '\n';
    m_used += end - line;
    if (m_used >= TraceBufferSize)
        flushTrace();
}

bool HeadlessHost::flushTrace()
{
    if (m_trace && m_used > 0 && !m_traceFailed)
        m_traceFailed = m_trace->write(m_buffer.data(), m_used) != m_used;
    m_used = 0;
    return !m_traceFailed;
}

} // namespace trasa
