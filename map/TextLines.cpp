#include "TextLines.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace trasa {

namespace {

// Finds the line breaks of a text from the left, with one memchr per kind of break.
class BreakScanner {
public:
    BreakScanner(const char* text, qsizetype size) : m_text(text), m_size(size) {}

    // The position of the first CR or LF at or after from, or the text's size.
    qsizetype next(qsizetype from)
    {
        if (m_lf < from)
            m_lf = find('\n', from);
        if (m_cr < from)
            m_cr = find('\r', from);
        return std::min(m_lf, m_cr);
    }

private:
    qsizetype find(char c, qsizetype from) const
    {
        const void* hit = std::memchr(m_text + from, c, size_t(m_size - from));
        return hit ? static_cast<const char*>(hit) - m_text : m_size;
    }

    const char* m_text;
    qsizetype m_size;
    qsizetype m_lf = -1;
    qsizetype m_cr = -1;
};

// The length of the break at position at: 2 for CR LF, else 1.
qsizetype BreakLength(const char* text, qsizetype size, qsizetype at)
{
    return text[at] == '\r' && at + 1 < size && text[at + 1] == '\n' ? 2 : 1;
}

qsizetype CountLines(const char* text, qsizetype size)
{
    qsizetype lines = 0;
    BreakScanner scanner(text, size);
    qsizetype at = 0;
    while (at < size) {
        const qsizetype brk = scanner.next(at);
        ++lines;
        if (brk == size)
            break;
        at = brk + BreakLength(text, size, brk);
    }
    return lines;
}

} // namespace

struct TextLines::Pending {
    qsizetype starts[BlockLines];
    qsizetype count = 0;
};

TextLines::TextLines(QByteArray text)
{
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    const qsizetype size = text.size();
    char* const chars = text.data();
    beginIndex(size, CountLines(chars, size));
    Pending pending;

    // Each line's characters move down over the breaks before it; the breaks go.
    qsizetype write = 0;
    qsizetype read = 0;
    BreakScanner scanner(chars, size);
    while (read < size) {
        const qsizetype brk = scanner.next(read);
        const qsizetype length = brk - read;
        if (write != read && length > 0)
            std::memmove(chars + write, chars + read, size_t(length));
        addStart(write, pending);
        write += length;
        if (brk == size)
            break;
        read = brk + BreakLength(chars, size, brk);
    }
    endIndex(write, pending);
    text.truncate(write);
    text.squeeze();
    m_chars = std::move(text);
}

TextLines::TextLines(const QByteArrayList& lines)
{
    qsizetype total = 0;
    for (const QByteArray& line : lines)
        total += line.size();
    m_chars.reserve(total);
    beginIndex(total + lines.size(), lines.size());
    Pending pending;
    for (const QByteArray& line : lines) {
        addStart(m_chars.size(), pending);
        m_chars += line;
    }
    endIndex(m_chars.size(), pending);
}

void TextLines::beginIndex(qsizetype textSize, qsizetype lines)
{
    // Four bytes a line cost at most twice the text where its lines, breaks included, average two bytes or
    // more; for shorter lines, or text beyond 32-bit offsets, the compact index is kept.
    m_compact = 2 * lines > textSize || textSize > qsizetype(std::numeric_limits<quint32>::max());
    if (m_compact) {
        m_offsets.reserve(size_t(lines));
        m_blocks.reserve(size_t((lines + BlockLines - 1) / BlockLines));
    } else {
        m_starts.reserve(size_t(lines) + 1);
    }
}

void TextLines::addStart(qsizetype start, Pending& pending)
{
    ++m_lines;
    if (!m_compact) {
        m_starts.push_back(quint32(start));
        return;
    }
    pending.starts[pending.count++] = start;
    if (pending.count == BlockLines) {
        addBlock(pending.starts, pending.count);
        pending.count = 0;
    }
}

void TextLines::endIndex(qsizetype end, Pending& pending)
{
    if (!m_compact) {
        m_starts.push_back(quint32(end));
        return;
    }
    if (pending.count > 0)
        addBlock(pending.starts, pending.count);
    pending.count = 0;
}

void TextLines::addBlock(const qsizetype* starts, qsizetype count)
{
    Block block;
    block.base = starts[0];
    if (starts[count - 1] - block.base <= 0xFFFF) {
        for (qsizetype i = 0; i < count; ++i)
            m_offsets.push_back(quint16(starts[i] - block.base));
    } else {
        block.wide = qint64(m_wide.size());
        m_wide.insert(m_wide.end(), starts, starts + count);
        m_offsets.insert(m_offsets.end(), size_t(count), quint16(0));
    }
    m_blocks.push_back(block);
}

QByteArrayList TextLines::toList() const
{
    QByteArrayList lines;
    lines.reserve(size());
    for (const QByteArrayView line : *this)
        lines.append(line.toByteArray());
    return lines;
}

bool operator==(const TextLines& a, const TextLines& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const TextLines& a, const QByteArrayList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != QByteArrayView(b[i]))
            return false;
    return true;
}

} // namespace trasa
