#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace trasa {

// The lines of a text, held as one buffer of their characters (the breaks left out) and a compact index of
// where each line starts: about two bytes per line beside the characters, whatever the text's shape, where a
// list of separate arrays costs dozens of bytes even for an empty line.
class TextLines {
public:
    TextLines() = default;
    // Splits text by the line rules of SplitLines, reusing its buffer for the characters.
    explicit TextLines(QByteArray text);
    // The given lines, in order.
    TextLines(const QByteArrayList& lines);
    TextLines(std::initializer_list<QByteArray> lines) : TextLines(QByteArrayList(lines)) {}

    qsizetype size() const { return qsizetype(m_offsets.size()); }
    bool isEmpty() const { return m_offsets.empty(); }
    QByteArrayView operator[](qsizetype line) const
    {
        const qsizetype begin = start(line);
        return QByteArrayView(m_chars.constData() + begin, end(line) - begin);
    }
    QByteArrayView first() const { return (*this)[0]; }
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
    // Lines are indexed in blocks of BlockLines: a block whose lines all start within 64 KiB of its first
    // keeps 16-bit offsets from that start; a block of longer lines keeps full offsets in m_wide.
    static constexpr int BlockShift = 6;
    static constexpr qsizetype BlockLines = qsizetype(1) << BlockShift;
    struct Block {
        qint64 base = 0;  // where the block's first line starts
        qint64 wide = -1; // index of the block's first line in m_wide, or -1
    };

    qsizetype start(qsizetype line) const
    {
        const Block& block = m_blocks[size_t(line >> BlockShift)];
        return block.wide < 0 ? qsizetype(block.base + m_offsets[size_t(line)])
                              : qsizetype(m_wide[size_t(block.wide + (line & (BlockLines - 1)))]);
    }
    qsizetype end(qsizetype line) const { return line + 1 < size() ? start(line + 1) : m_chars.size(); }
    // Records where the lines of one block start, from the first of them.
    void addBlock(const qsizetype* starts, qsizetype count);

    QByteArray m_chars;
    std::vector<quint16> m_offsets;
    std::vector<Block> m_blocks;
    std::vector<qint64> m_wide;
};

} // namespace trasa
