#pragma once

#include "LargeMemory.h"

#include <QtGlobal>

#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trasa {

// The states that a state search has reached, in the order in which they were queued: the queue is the
// part from the head on, and every state knows the one whose expansion queued it, so that its route can be
// followed back to the start. Sixteen bytes a state, kept in blocks, so that growing copies nothing and
// holds no second copy; a block takes memory only where states are written. A velocity is kept in 16 bits
// a component; one beyond them (on a map of an extent that no track has) is kept beside the blocks.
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
    Q_ALWAYS_INLINE Node operator[](quint64 index) const
    {
        const Packed& p = m_blocks[index >> BlockBits][index & BlockMask];
        if (p.vx == Wide) [[unlikely]]
            return wide(index);
        return {p.x, p.y, p.vx, p.vy, p.parent};
    }
    Q_ALWAYS_INLINE void push(const Node& node)
    {
        if ((m_size & BlockMask) == 0 && (m_size >> BlockBits) == m_blocks.size())
            addBlock();
        Packed& p = m_blocks[m_size >> BlockBits][m_size & BlockMask];
        p.x = node.x;
        p.y = node.y;
        p.parent = node.parent;
        if (node.vx > Wide && node.vx <= std::numeric_limits<qint16>::max() &&
            node.vy >= std::numeric_limits<qint16>::min() && node.vy <= std::numeric_limits<qint16>::max())
            [[likely]] {
            p.vx = qint16(node.vx);
            p.vy = qint16(node.vy);
        } else {
            pushWide(node);
        }
        ++m_size;
    }
    // Forgets every state and frees the memory.
    void release()
    {
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_wide.clear();
        m_size = 0;
    }

private:
    struct Packed {
        qint32 x;
        qint32 y;
        quint32 parent;
        qint16 vx; // Wide: the velocity is in m_wide
        qint16 vy;
    };
    static constexpr qint16 Wide = std::numeric_limits<qint16>::min();
    // Sixteen large pages a block.
    static constexpr int BlockBits = 21;
    static constexpr quint64 BlockMask = (quint64(1) << BlockBits) - 1;
    void addBlock()
    {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(MakeLargeArray<Packed>(size_t(1) << BlockBits));
    }
    Node wide(quint64 index) const
    {
        const Packed& p = m_blocks[index >> BlockBits][index & BlockMask];
        const auto& [vx, vy] = m_wide.at(index);
        return {p.x, p.y, vx, vy, p.parent};
    }
    void pushWide(const Node& node)
    {
        Packed& p = m_blocks[m_size >> BlockBits][m_size & BlockMask];
        p.vx = Wide;
        p.vy = 0;
        m_wide[m_size] = {node.vx, node.vy};
    }

    std::vector<LargeArray<Packed>> m_blocks;
    std::unordered_map<quint64, std::pair<qint32, qint32>> m_wide; // by index
    quint64 m_size = 0;
};

} // namespace trasa
