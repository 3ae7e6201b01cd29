/*
 * Collects trace text in a buffer that is emptied to the device whenever it fills, and writes the
 * numbers too long for the inline paths.
 */
#include "TraceBuffer.h"

#include <QIODevice>

#include <algorithm>

namespace trasa {

TraceBuffer::TraceBuffer(QIODevice* device) : m_device(device), m_buffer(size_t(BufferSize + MaxLine)) {}

TraceBuffer::~TraceBuffer()
{
    flush();
}

void TraceBuffer::addLines(const char* text, qsizetype size)
{
    while (size > 0) {
        // m_used is below BufferSize here, since every fill flushes, so each round copies at least
        // one character.
        const qsizetype part = std::min(size, BufferSize - m_used);
        std::memcpy(m_buffer.data() + m_used, text, size_t(part));
        m_used += part;
        text += part;
        size -= part;
        if (m_used >= BufferSize)
            flush();
    }
}

bool TraceBuffer::flush()
{
    if (m_used > 0 && !m_failed)
        m_failed = m_device->write(m_buffer.data(), m_used) != m_used;
    // Reset after a failure too, or addLines() would find no room.
    m_used = 0;
    return !m_failed;
}

char* TraceBuffer::WriteLargeMagnitude(char* out, quint32 magnitude)
{
    char digits[10];
    char* first = digits + sizeof digits;
    // 1234567 yields 67, 45 and 23 from the back, leaving 1.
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

} // namespace trasa
