#pragma once

#include "LargeMemory.h"
#include "MoveRules.h"

#include <QtGlobal>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace trasa {

// The states (position and velocity) that a search has seen, each exactly once.
//
// States on a rectangle of cells with velocities up to a speed per component are bits of a flat table, cell
// by cell, the velocities of one cell together, so that the eight children of one expansion, which share
// their cell and whose velocities differ by an acceleration, fall on a few adjacent words. Any other state
// (a speed above the table's, a cell off the rectangle) is kept exactly in a hash set. The table is
// allocated zeroed and so takes memory only where states are marked.
class VisitedStates {
public:
    // The largest speed per component that a table is made for on a side of that many cells: a point
    // gains at most 1 a move in each component, so reaching a speed k takes a straight run of more than
    // k(k-1)/2 cells, and a look-ahead of LookAheadSteps velocities stays on the map; one more for safety.
    static qint32 TableSpeed(quint64 side);
    // The most bits that a table may take.
    static constexpr quint64 MaxTableBits = quint64(1) << 33;

    VisitedStates() = default;
    VisitedStates(const VisitedStates&) = delete;
    VisitedStates& operator=(const VisitedStates&) = delete;

    // Forgets every state; the table covers cols x rows cells at speeds up to speedX and speedY (each
    // lowered until the table takes at most MaxTableBits).
    void reset(quint64 cols, quint64 rows, qint32 speedX, qint32 speedY);
    // Frees the memory.
    void release();

    Q_ALWAYS_INLINE bool contains(qint32 x, qint32 y, qint32 vx, qint32 vy) const
    {
        quint64 bit;
        if (inTable(x, y, vx, vy, bit))
            return (m_table[bit >> 6] >> (bit & 63)) & 1;
        return hashContains(Key{x, y, vx, vy});
    }
    // Marks the state as seen.
    Q_ALWAYS_INLINE void insert(qint32 x, qint32 y, qint32 vx, qint32 vy)
    {
        quint64 bit;
        if (inTable(x, y, vx, vy, bit))
            m_table[bit >> 6] |= quint64(1) << (bit & 63);
        else
            hashInsert(Key{x, y, vx, vy});
    }

    // The children of one expansion share their cell (x, y) and have the velocities (vx, vy) + a for the
    // accelerations a of MoveRules::Accelerations: of those whose bits (bit i for the i-th acceleration)
    // `children` has, the ones not seen.
    Q_ALWAYS_INLINE quint32 unseen(qint32 x, qint32 y, qint32 vx, qint32 vy, quint32 children) const
    {
        quint64 base;
        quint32 fresh = 0;
        if (aroundInTable(x, y, vx, vy, base)) {
            // The 3 x 3 velocities around (vx, vy) are three runs of three bits, one run per row velocity:
            // each is read by one load, and the nine bits are put in the accelerations' order.
            const quint64 first = base - m_spanX - 1;
            const quint32 block =
                ThreeBits(first) | ThreeBits(first + m_spanX) << 3 | ThreeBits(first + 2 * m_spanX) << 6;
            return ~quint32(BlockToAccelerations[block]) & children;
        }
        for (quint32 bits = children; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            const MoveRules::Acceleration a = MoveRules::Accelerations[size_t(i)];
            if (!contains(x, y, vx + a.x, vy + a.y))
                fresh |= 1u << i;
        }
        return fresh;
    }
    // Marks those children as seen.
    Q_ALWAYS_INLINE void insertChildren(qint32 x, qint32 y, qint32 vx, qint32 vy, quint32 children)
    {
        quint64 base;
        if (aroundInTable(x, y, vx, vy, base)) {
            for (quint32 bits = children; bits != 0; bits &= bits - 1) {
                const quint64 bit = base + quint64(m_around[std::countr_zero(bits)]);
                m_table[bit >> 6] |= quint64(1) << (bit & 63);
            }
            return;
        }
        for (quint32 bits = children; bits != 0; bits &= bits - 1) {
            const MoveRules::Acceleration a = MoveRules::Accelerations[size_t(std::countr_zero(bits))];
            insert(x, y, vx + a.x, vy + a.y);
        }
    }
    // Has the memory of those children fetched ahead of their test.
    Q_ALWAYS_INLINE void prefetchChildren(qint32 x, qint32 y, qint32 vx, qint32 vy) const
    {
        quint64 base;
        if (aroundInTable(x, y, vx, vy, base)) {
            __builtin_prefetch(&m_table[base >> 6]);
        }
    }

    qint32 speedX() const { return m_speedX; }
    qint32 speedY() const { return m_speedY; }
    // The bytes that the table and the hash set take, allocated (not necessarily touched).
    quint64 tableBytes() const { return m_words * sizeof(quint64); }
    quint64 hashBytes() const { return m_slots * sizeof(Key); }
    // The states kept in the hash set.
    quint64 hashedStates() const { return m_hashed; }

private:
    struct Key {
        qint32 x;
        qint32 y;
        qint32 vx;
        qint32 vy;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // No state is this one: a velocity that large never lands on a map.
    static constexpr Key EmptyKey = {0, 0, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::min()};

    Q_ALWAYS_INLINE bool inTable(qint32 x, qint32 y, qint32 vx, qint32 vy, quint64& bit) const
    {
        const quint64 ux = quint64(qint64(vx) + m_speedX);
        const quint64 uy = quint64(qint64(vy) + m_speedY);
        if (quint64(quint32(x)) >= m_cols || quint64(quint32(y)) >= m_rows || ux >= m_spanX || uy >= m_spanY)
            return false;
        bit = ((quint64(quint32(y)) * m_cols + quint32(x)) * m_spanY + uy) * m_spanX + ux;
        return true;
    }
    // Whether every child of the cell (x, y) and the velocity (vx, vy) is in the table, and the bit of
    // that velocity's own state.
    Q_ALWAYS_INLINE bool aroundInTable(qint32 x, qint32 y, qint32 vx, qint32 vy, quint64& base) const
    {
        const quint64 ux = quint64(qint64(vx) + m_speedX - 1);
        const quint64 uy = quint64(qint64(vy) + m_speedY - 1);
        if (quint64(quint32(x)) >= m_cols || quint64(quint32(y)) >= m_rows || ux + 2 >= m_spanX ||
            uy + 2 >= m_spanY)
            return false;
        base = ((quint64(quint32(y)) * m_cols + quint32(x)) * m_spanY + uy + 1) * m_spanX + ux + 1;
        return true;
    }
    // The three bits of the table from `bit` on.
    Q_ALWAYS_INLINE quint32 ThreeBits(quint64 bit) const
    {
        quint64 word;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(m_table.get()) + (bit >> 3), sizeof(word));
        return quint32(word >> (bit & 7)) & 7;
    }
    // The nine bits of a block of velocities (bit 3 * (ay + 1) + (ax + 1) for the velocity + (ax, ay)) as
    // the bits of the eight accelerations, in their order.
    static constexpr std::array<quint8, 512> BlockToAccelerations = [] {
        std::array<quint8, 512> table{};
        for (int block = 0; block < 512; ++block) {
            for (size_t i = 0; i < MoveRules::Accelerations.size(); ++i) {
                const MoveRules::Acceleration a = MoveRules::Accelerations[i];
                if (block >> (3 * (a.y + 1) + (a.x + 1)) & 1)
                    table[size_t(block)] |= quint8(1u << i);
            }
        }
        return table;
    }();
    bool hashContains(const Key& key) const;
    void hashInsert(const Key& key);
    void grow();
    quint64 slotOf(const Key& key) const;

    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    LargeArray<quint64> m_table;
    quint64 m_words = 0;
    quint64 m_cols = 0;
    quint64 m_rows = 0;
    qint32 m_speedX = 0;
    qint32 m_speedY = 0;
    quint64 m_spanX = 0; // 2 * m_speedX + 1
    quint64 m_spanY = 0;
    // The step in bits from a state to its children at each acceleration.
    std::array<qint64, MoveRules::Accelerations.size()> m_around{};

    std::unique_ptr<Key[], Free> m_hash; // open addressing, EmptyKey in the free slots
    quint64 m_slots = 0;                 // a power of two, or 0
    quint64 m_hashed = 0;
};

} // namespace trasa
