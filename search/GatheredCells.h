#pragma once

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <vector>

namespace trasa {

// The cells of one route, gathered by their numbers where no route sets are kept; its cost follows the
// number of cells in it and not the size of the map: open addressing, emptied in one step by moving to a new
// generation.
class GatheredCells {
public:
    // Empties the set and makes room for `count` cells.
    void clear(size_t count)
    {
        size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        if (size > m_slots.size() || ++m_generation == 0) {
            m_slots.assign(std::max(size, m_slots.size()), Slot{});
            m_generation = 1;
        }
        m_mask = m_slots.size() - 1;
        m_shift = 64 - std::countr_zero(m_slots.size());
    }
    void insert(quint64 key)
    {
        size_t i = slot(key);
        while (m_slots[i].generation == m_generation && m_slots[i].key != key)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{key, m_generation};
    }
    bool contains(quint64 key) const
    {
        for (size_t i = slot(key); m_slots[i].generation == m_generation; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return true;
        }
        return false;
    }

private:
    struct Slot {
        quint64 key = 0;
        quint32 generation = 0;
    };
    // Fibonacci hashing: the top bits of the product, as many as the slots take. Cell numbers of a route
    // follow the map's columns and rows, and the top bits spread such sequences evenly.
    size_t slot(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 63;
    quint32 m_generation = 0;
};

} // namespace trasa
