#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

namespace trasa {

// The states that a state search has reached, in the order in which they were queued: the queue is the
// part from the head on, and every state knows the one whose expansion queued it, so that its route can be
// followed back to the start. Twenty bytes a state, kept in blocks, so that growing copies nothing and
// holds no second copy.
class StateStore {
public:
    static constexpr quint32 NoParent = 0xFFFFFFFFu;
    struct Node {
        qint32 x;
        qint32 y;
        qint32 vx;
        qint32 vy;
        quint32 parent; // NoParent for the start state
    };

    quint64 size() const { return m_size; }
    const Node& operator[](quint64 index) const { return m_blocks[index >> BlockBits][index & BlockMask]; }
    Q_ALWAYS_INLINE void push(const Node& node)
    {
        if ((m_size & BlockMask) == 0 && (m_size >> BlockBits) == m_blocks.size())
            addBlock();
        m_blocks[m_size >> BlockBits][m_size & BlockMask] = node;
        ++m_size;
    }
    // Forgets every state and frees the memory.
    void release()
    {
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_size = 0;
    }

private:
    static constexpr int BlockBits = 16;
    static constexpr quint64 BlockMask = (quint64(1) << BlockBits) - 1;
    void addBlock()
    {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(std::make_unique_for_overwrite<Node[]>(size_t(1) << BlockBits));
    }

    std::vector<std::unique_ptr<Node[]>> m_blocks;
    quint64 m_size = 0;
};

} // namespace trasa
