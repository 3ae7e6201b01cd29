#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace trasa {

// The lines of a text, held as one buffer of their characters (the breaks left out) and an index of where
// each line starts: four bytes a line where lines average two bytes or more, else a compact index of about
// two bytes a line; so the index never costs more than twice the text, where a list of separate arrays costs
// dozens of bytes even for an empty line.
class TextLines {
public:
    TextLines() = default;
    // Splits text by the line rules of SplitLines, reusing its buffer for the characters.
    explicit TextLines(QByteArray text);
    // The given lines, in order.
    TextLines(const QByteArrayList& lines);
    TextLines(std::initializer_list<QByteArray> lines) : TextLines(QByteArrayList(lines)) {}

    qsizetype size() const { return m_lines; }
    bool isEmpty() const { return m_lines == 0; }
    QByteArrayView operator[](qsizetype line) const
    {
        if (m_compact) {
            const qsizetype begin = compactStart(line);
            const qsizetype end = line + 1 < m_lines ? compactStart(line + 1) : m_chars.size();
            return QByteArrayView(m_chars.constData() + begin, end - begin);
        }
        const quint32 begin = m_starts[size_t(line)];
        return QByteArrayView(m_chars.constData() + begin, m_starts[size_t(line) + 1] - begin);
    }
    // The character at position col of the line, which holds it.
    char at(qsizetype line, qsizetype col) const
    {
        return m_chars
            .constData()[(m_compact ? compactStart(line) : qsizetype(m_starts[size_t(line)])) + col];
    }
    QByteArrayView first() const { return (*this)[0]; }
    // The characters of all lines, one after another. Two TextLines share them only when one is a copy of the
    // other.
    const QByteArray& characters() const { return m_chars; }
    void clear() { *this = TextLines(); }
    QByteArrayList toList() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QByteArrayView;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QByteArrayView;

        const_iterator() = default;
        const_iterator(const TextLines* lines, qsizetype line) : m_lines(lines), m_line(line) {}
        QByteArrayView operator*() const { return (*m_lines)[m_line]; }
        const_iterator& operator++()
        {
            ++m_line;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++m_line;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_line == b.m_line;
        }

    private:
        const TextLines* m_lines = nullptr;
        qsizetype m_line = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const TextLines& a, const TextLines& b);
    friend bool operator==(const TextLines& a, const QByteArrayList& b);

private:
    // Where the lines of a block of the compact index start, while it is being filled.
    struct Pending;
    // Makes the index for a text of that many bytes (with its breaks) and lines; then records where each line
    // starts, and where the last one ends.
    void beginIndex(qsizetype textSize, qsizetype lines);
    void addStart(qsizetype start, Pending& pending);
    void endIndex(qsizetype end, Pending& pending);

    // The compact index keeps the lines in blocks of BlockLines: a block whose lines all start within 64 KiB
    // of its first keeps 16-bit offsets from that start; a block of longer lines keeps full offsets in
    // m_wide.
    static constexpr int BlockShift = 6;
    static constexpr qsizetype BlockLines = qsizetype(1) << BlockShift;
    struct Block {
        qint64 base = 0;  // where the block's first line starts
        qint64 wide = -1; // index of the block's first line in m_wide, or -1
    };

    qsizetype compactStart(qsizetype line) const
    {
        const Block& block = m_blocks[size_t(line >> BlockShift)];
        return block.wide < 0 ? qsizetype(block.base + m_offsets[size_t(line)])
                              : qsizetype(m_wide[size_t(block.wide + (line & (BlockLines - 1)))]);
    }
    // Records where the lines of one block start, from the first of them.
    void addBlock(const qsizetype* starts, qsizetype count);

    QByteArray m_chars;
    qsizetype m_lines = 0;
    bool m_compact = false;
    // The plain index: where each line starts, and where the last one ends.
    std::vector<quint32> m_starts;
    // The compact index.
    std::vector<quint16> m_offsets;
    std::vector<Block> m_blocks;
    std::vector<qint64> m_wide;
};

} // namespace trasa
