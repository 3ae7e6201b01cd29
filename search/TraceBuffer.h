#pragma once

#include <QtGlobal>

#include <array>
#include <cstring>
#include <vector>

class QIODevice;

namespace trasa {

// Trace lines "X,Y,VX,VY" of expanded states, formatted in place into a buffer and handed to a device when
// it fills, at flush() and on destruction. The search writes to it directly, one inline call per state.
class TraceBuffer {
public:
    explicit TraceBuffer(QIODevice* device);
    ~TraceBuffer();
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    void add(qint32 x, qint32 y, qint32 vx, qint32 vy)
    {
        // The buffer keeps room for one more line behind BufferSize.
        char* const line = m_buffer.data() + m_used;
        m_used += WriteLine(line, x, y, vx, vy) - line;
        if (m_used >= BufferSize)
            flush();
    }
    // Adds lines written by WriteLine before.
    void addLines(const char* text, qsizetype size);

    // Four numbers of at most eleven characters each, three commas and the line break.
    static constexpr qsizetype MaxLine = 4 * 11 + 4;
    // Writes the line of a state at `out` and returns its end; it may write three characters more behind
    // that end, within MaxLine + 3 from `out`.
    Q_ALWAYS_INLINE static char* WriteLine(char* out, qint32 x, qint32 y, qint32 vx, qint32 vy)
    {
        char* end = WriteDecimal(out, x);
        *end++ = ',';
        end = WriteDecimal(end, y);
        *end++ = ',';
        end = WriteDecimal(end, vx);
        *end++ = ',';
        end = WriteDecimal(end, vy);
        *end++ = '\n';
        return end;
    }
    // Hands the buffered lines to the device. False once any of the trace could not be written there; what
    // follows such a failure is dropped.
    bool flush();

private:
    static constexpr qsizetype BufferSize = 1 << 16;

    // "00" to "99", for writing numbers two digits at a time.
    static constexpr std::array<char, 200> DigitPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
            pairs[size_t(2 * i)] = char('0' + i / 10);
            pairs[size_t(2 * i + 1)] = char('0' + i % 10);
        }
        return pairs;
    }();

    // The numbers from -SmallLeast to SmallMost in decimal, those of at most two digits, the velocities, and
    // the cells of maps up to 10000 a side: the text in the first bytes of four (the rest zero), and its
    // length.
    static constexpr qint32 SmallLeast = 99;
    static constexpr qint32 SmallMost = 9999;
    struct SmallNumber {
        std::array<char, 4> text;
        quint32 length;
    };
    static constexpr std::array<SmallNumber, SmallLeast + 1 + SmallMost> SmallNumbers = [] {
        std::array<SmallNumber, SmallLeast + 1 + SmallMost> numbers{};
        for (qint32 n = -SmallLeast; n <= SmallMost; ++n) {
            SmallNumber& small = numbers[size_t(n + SmallLeast)];
            const qint32 magnitude = n < 0 ? -n : n;
            if (n < 0)
                small.text[small.length++] = '-';
            for (qint32 unit = 1000; unit > 1; unit /= 10) {
                if (magnitude >= unit)
                    small.text[small.length++] = char('0' + magnitude / unit % 10);
            }
            small.text[small.length++] = char('0' + magnitude % 10);
        }
        return numbers;
    }();

    // Writes the number in decimal, a minus sign before a negative one, and returns the end of what it
    // wrote. It may write three characters more behind that end. The numbers of the table above, almost
    // all that a trace holds, are a lookup and one store of four bytes. Otherwise signs and numbers below
    // 100 are written without a branch on them, and numbers below 10000 two digits at a time.
    Q_ALWAYS_INLINE static char* WriteDecimal(char* out, qint32 number)
    {
        if (quint32(number) + quint32(SmallLeast) <= quint32(SmallLeast + SmallMost)) {
            const SmallNumber& small = SmallNumbers[quint32(number) + quint32(SmallLeast)];
            std::memcpy(out, small.text.data(), small.text.size());
            return out + small.length;
        }
        const bool negative = number < 0;
        *out = '-';
        out += negative;
        const quint32 magnitude = negative ? 0u - quint32(number) : quint32(number);
        if (magnitude < 100)
            return WriteBelow100(out, magnitude);
        if (magnitude >= 10000) [[unlikely]]
            return WriteLargeMagnitude(out, magnitude);
        const quint32 hundreds = magnitude / 100;
        out = WriteBelow100(out, hundreds);
        std::memcpy(out, &DigitPairs[2 * (magnitude - 100 * hundreds)], 2);
        return out + 2;
    }
    // A number of one or two digits; it may write one character more behind the end.
    Q_ALWAYS_INLINE static char* WriteBelow100(char* out, quint32 number)
    {
        // "07" for 7: its second digit alone.
        const char* pair = &DigitPairs[2 * number];
        const bool oneDigit = number < 10;
        out[0] = pair[oneDigit];
        out[1] = pair[1];
        return out + 2 - oneDigit;
    }
    // Writes a magnitude of 10000 or more in decimal and returns the end of what it wrote.
    static char* WriteLargeMagnitude(char* out, quint32 magnitude);

    QIODevice* m_device;
    std::vector<char> m_buffer; // lines not yet written, m_used characters of it
    qsizetype m_used = 0;
    bool m_failed = false;
};

} // namespace trasa
