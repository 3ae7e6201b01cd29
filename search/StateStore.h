#pragma once

#include "LargeMemory.h"

#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trasa {

// The positions of the routes of a state search: one node for each expanded state that queued a child,
// holding its position and the node of the state that queued it, so that a route is followed back to the
// start. Twelve bytes a node, kept in blocks, so that growing copies nothing and holds no second copy; a
// block takes memory only where nodes are written.
class RouteNodes {
public:
    static constexpr quint32 NoNode = 0xFFFFFFFFu;
    struct Node {
        qint32 x;
        qint32 y;
        quint32 parent; // NoNode for the start
    };

    quint64 size() const { return m_size; }
    const Node& operator[](quint32 index) const { return m_blocks[index >> BlockBits][index & BlockMask]; }
    Q_ALWAYS_INLINE quint32 add(const Node& node)
    {
        if ((m_size & BlockMask) == 0 && (m_size >> BlockBits) == m_blocks.size())
            addBlock();
        m_blocks[m_size >> BlockBits][m_size & BlockMask] = node;
        return quint32(m_size++);
    }
    // Forgets every node and frees the memory.
    void release()
    {
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_size = 0;
    }

private:
    static constexpr int BlockBits = 21;
    static constexpr quint64 BlockMask = (quint64(1) << BlockBits) - 1;
    void addBlock()
    {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(MakeLargeArray<Node>(size_t(1) << BlockBits));
    }

    std::vector<LargeArray<Node>> m_blocks;
    quint64 m_size = 0;
};

// The queue of a state search, first in first out: each state with its position, its velocity and the route
// node of the expansion that queued it. Sixteen bytes a state, in blocks that go back to be filled again
// once every state of theirs has left, so that the queue takes the memory of its longest stretch only. A
// velocity is kept in 16 bits a component; one beyond them (on a map of an extent that no track has) is
// kept beside the blocks.
class StateQueue {
public:
    struct Entry {
        qint32 x;
        qint32 y;
        qint32 vx;
        qint32 vy;
        quint32 route; // the route node of the state that queued it; RouteNodes::NoNode for the start
    };

    bool empty() const { return m_front == m_back; }
    quint64 size() const { return m_back - m_front; }
    // The states queued and taken so far.
    quint64 pushed() const { return m_back; }
    quint64 taken() const { return m_front; }

    // The state `ahead` places behind the front, which is queued.
    Q_ALWAYS_INLINE Entry at(quint64 ahead) const
    {
        const quint64 index = m_front + ahead;
        // Mostly in the front block, whose place is at hand.
        const Packed& p = (m_front ^ index) <= BlockMask ? m_frontBlock[index & BlockMask] : slot(index);
        if (p.vx == Wide) [[unlikely]]
            return wide(index);
        return {p.x, p.y, p.vx, p.vy, p.route};
    }
    Q_ALWAYS_INLINE void push(const Entry& entry)
    {
        if ((m_back & BlockMask) == 0)
            addBlock();
        Packed& p = m_backBlock[m_back & BlockMask];
        p.x = entry.x;
        p.y = entry.y;
        p.route = entry.route;
        if (entry.vx > Wide && entry.vx <= std::numeric_limits<qint16>::max() &&
            entry.vy >= std::numeric_limits<qint16>::min() && entry.vy <= std::numeric_limits<qint16>::max())
            [[likely]] {
            p.vx = qint16(entry.vx);
            p.vy = qint16(entry.vy);
        } else {
            p.vx = Wide;
            p.vy = 0;
            m_wide[m_back] = {entry.vx, entry.vy};
        }
        ++m_back;
    }
    // Calls visit(x, y) with the position of each queued state, the front first, a block at a time.
    template <typename Visit> void forEachPosition(Visit visit) const
    {
        for (quint64 index = m_front; index < m_back;) {
            const Packed* block = m_blocks[size_t((index >> BlockBits) - m_firstBlock)].get();
            const quint64 end = std::min(m_back, ((index >> BlockBits) + 1) << BlockBits);
            for (; index < end; ++index)
                visit(block[index & BlockMask].x, block[index & BlockMask].y);
        }
    }
    // Takes the front state off the queue.
    Q_ALWAYS_INLINE void pop()
    {
        if (m_frontBlock[m_front & BlockMask].vx == Wide) [[unlikely]]
            m_wide.erase(m_front);
        ++m_front;
        if ((m_front & BlockMask) == 0)
            dropTakenBlocks();
    }
    // Forgets every state and frees the memory.
    void release()
    {
        m_blocks.clear();
        m_spare.clear();
        m_wide.clear();
        m_front = 0;
        m_back = 0;
        m_firstBlock = 0;
        m_frontBlock = nullptr;
        m_backBlock = nullptr;
    }

private:
    struct Packed {
        qint32 x;
        qint32 y;
        quint32 route;
        qint16 vx; // Wide: the velocity is in m_wide
        qint16 vy;
    };
    static constexpr qint16 Wide = std::numeric_limits<qint16>::min();
    // A megabyte a block.
    static constexpr int BlockBits = 16;
    static constexpr quint64 BlockMask = (quint64(1) << BlockBits) - 1;

    Q_ALWAYS_INLINE Packed& slot(quint64 index) const
    {
        return m_blocks[size_t((index >> BlockBits) - m_firstBlock)][index & BlockMask];
    }
    Entry wide(quint64 index) const
    {
        const Packed& p = slot(index);
        const auto& [vx, vy] = m_wide.at(index);
        return {p.x, p.y, vx, vy, p.route};
    }
    void addBlock()
    {
        if (m_spare.empty()) {
            m_blocks.push_back(MakeLargeArray<Packed>(size_t(1) << BlockBits));
        } else {
            m_blocks.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
        }
        m_backBlock = m_blocks.back().get();
        if (m_blocks.size() == 1)
            m_frontBlock = m_backBlock;
    }
    // The blocks before the front's go back to be filled again.
    void dropTakenBlocks()
    {
        while (!m_blocks.empty() && (m_firstBlock + 1) << BlockBits <= m_front) {
            m_spare.push_back(std::move(m_blocks.front()));
            m_blocks.pop_front();
            ++m_firstBlock;
        }
        // Where the queue is empty at the end of a block, its next block comes with the next state queued.
        m_frontBlock = m_blocks.empty() ? nullptr : m_blocks.front().get();
    }

    std::deque<LargeArray<Packed>> m_blocks; // the block of m_firstBlock first
    std::vector<LargeArray<Packed>> m_spare;
    std::unordered_map<quint64, std::pair<qint32, qint32>> m_wide; // by index
    quint64 m_front = 0;                                           // the index of the front state
    quint64 m_back = 0;                                            // the index of the next state queued
    quint64 m_firstBlock = 0;
    Packed* m_frontBlock = nullptr; // the block of the front state
    Packed* m_backBlock = nullptr;  // the block of the last state queued
};

} // namespace trasa
