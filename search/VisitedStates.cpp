/*
 * Keeps the set of states already seen, split between a flat bit table and an open-addressing hash
 * set. A reset sizes the table for a rectangle and two speeds, and the inline tests in the header
 * send a state to the hash only when the table doesn't cover it. Nothing is removed singly; the
 * whole set is dropped at once.
 */
#include "VisitedStates.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace trasa {

qint32 VisitedStates::TableSpeed(quint64 side)
{
    if (side <= 1)
        return 1;
    // The largest k with k(k-1)/2 <= side - 1.
    quint64 run = quint64((1.0 + std::sqrt(1.0 + 8.0 * double(side - 1))) / 2.0);
    // The square root is rounded, so both loops settle the exact integer: for side 100, 14 stays,
    // as 14*13/2 = 91 <= 99 but 15*14/2 = 105 is not.
    while (run * (run - 1) / 2 > side - 1)
        --run;
    while ((run + 1) * run / 2 <= side - 1)
        ++run;
    // A point that does not brake looks LookAheadSteps velocities ahead onto the map.
    const quint64 ahead = (side - 1) / quint64(MoveRules::LookAheadSteps) + 1;
    return qint32(std::min<quint64>(std::min(run, ahead) + 1, quint64(1) << 20));
}

void VisitedStates::reset(quint64 cols, quint64 rows, qint32 speedX, qint32 speedY)
{
    release();
    const auto bits = [&] { return cols * rows * quint64(2 * speedX + 1) * quint64(2 * speedY + 1); };
    // Sides below 2^32 keep cols * rows from overflowing. A rectangle refused here leaves all
    // sizes zero, so every state goes to the hash set.
    if (cols > 0 && rows > 0 && cols < (quint64(1) << 32) && rows < (quint64(1) << 32) &&
        cols * rows <= MaxTableBits) {
        // The larger speed gives way first, x on a tie: 5,3 becomes 4,3, then 3,3, then 2,3.
        while ((speedX > 0 || speedY > 0) && bits() > MaxTableBits) {
            if (speedX >= speedY)
                --speedX;
            else
                --speedY;
        }
        if (bits() <= MaxTableBits) {
            m_cols = cols;
            m_rows = rows;
            m_speedX = speedX;
            m_speedY = speedY;
            m_spanX = quint64(2 * speedX + 1);
            m_spanY = quint64(2 * speedY + 1);
            m_words = (bits() + 63) / 64;
            for (size_t i = 0; i < m_around.size(); ++i)
                m_around[i] =
                    qint64(MoveRules::Accelerations[i].y) * qint64(m_spanX) + MoveRules::Accelerations[i].x;
            // A word more, so that three bits are read with one load of eight bytes anywhere.
            m_table = MakeLargeArray<quint64>(size_t(m_words + 1));
        }
    }
}

void VisitedStates::release()
{
    m_table.reset();
    m_words = 0;
    m_cols = 0;
    m_rows = 0;
    m_speedX = 0;
    m_speedY = 0;
    m_spanX = 0;
    m_spanY = 0;
    m_hash.reset();
    m_slots = 0;
    m_hashed = 0;
}

quint64 VisitedStates::slotOf(const Key& key) const
{
    quint64 h = (quint64(quint32(key.x)) << 32 | quint32(key.y)) * 0x9E3779B97F4A7C15ull;
    h ^= (quint64(quint32(key.vx)) << 32 | quint32(key.vy)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    // The mask replaces a modulo because the slot count is a power of two.
    return h & (m_slots - 1);
}

bool VisitedStates::hashContains(const Key& key) const
{
    if (m_slots == 0)
        return false;
    for (quint64 i = slotOf(key);; i = (i + 1) & (m_slots - 1)) {
        if (m_hash[i] == key)
            return true;
        // Keys are never deleted singly, so a free slot ends the probe; one always exists, as at
        // most half are filled.
        if (m_hash[i] == EmptyKey)
            return false;
    }
}

void VisitedStates::hashInsert(const Key& key)
{
    // With 1024 slots, the insert after 512 keys doubles them.
    if (2 * (m_hashed + 1) > m_slots)
        grow();
    quint64 i = slotOf(key);
    while (!(m_hash[i] == EmptyKey)) {
        if (m_hash[i] == key)
            return;
        i = (i + 1) & (m_slots - 1);
    }
    m_hash[i] = key;
    ++m_hashed;
}

void VisitedStates::grow()
{
    const quint64 count = m_slots == 0 ? 1024 : 2 * m_slots;
    std::unique_ptr<Key[], Free> old = std::move(m_hash);
    const quint64 oldSlots = m_slots;
    Key* const fresh = static_cast<Key*>(std::malloc(size_t(count) * sizeof(Key)));
    if (!fresh) {
        // The old array goes back before the throw, leaving the set intact.
        m_hash = std::move(old);
        throw std::bad_alloc();
    }
    std::fill(fresh, fresh + count, EmptyKey);
    m_hash.reset(fresh);
    // Must precede the rehash, since slotOf() masks with it.
    m_slots = count;
    for (quint64 j = 0; j < oldSlots; ++j) {
        if (!(old[j] == EmptyKey)) {
            quint64 i = slotOf(old[j]);
            while (!(m_hash[i] == EmptyKey))
                i = (i + 1) & (m_slots - 1);
            m_hash[i] = old[j];
        }
    }
}

} // namespace trasa
