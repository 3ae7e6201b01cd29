#pragma once

#include "RouteStore.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <vector>

namespace trasa {

using FamilyRef = quint32;

// The children of one expansion, queued one after another: they stand on the same cell and share their
// route, their own position included. Families are made and used up in queue order, so they live in a ring
// beside the queue; each holds its route in the route store once, whatever the number of its members.
//
// With cell sets on, each family also carries the set of its route's cells, a bit per cell number, so that
// "is this cell on the route" is one test; a route never comes back to a cell that it has left, so a family's
// set is its parent's with its own cell added.
class RouteFamilies {
public:
    static constexpr qint64 NoCell = -1;

    // Room for `capacity` families at once.
    explicit RouteFamilies(qint32 capacity = 1);

    // The first family, in an empty ring: one member at the start cell, with the route of that one position.
    FamilyRef start(qint32 col, qint32 row, qint64 cellNumber);
    // A new family of `members` states after a member of `parent`, at the cell (col, row) of route index
    // `index`; cellNumber is the cell's number in the sets, or NoCell when no set holds it.
    FamilyRef add(FamilyRef parent, qint32 col, qint32 row, qint32 index, qint32 members, qint64 cellNumber)
    {
        // Standing still only lengthens the last run.
        RouteRef route = m_families[parent].route;
        if (m_routes[route].col == col && m_routes[route].row == row)
            m_routes.acquire(route);
        else
            route = m_routes.extend(route, col, row, index);
        const FamilyRef family = push(route, members);
        if (m_setChunks > 0) {
            copySet(parent, family);
            addToSet(family, cellNumber);
        }
        return family;
    }
    // One member of the oldest family has left the queue; the family goes with its last member.
    void memberDone(FamilyRef family)
    {
        Q_ASSERT(family == m_oldest);
        if (--m_families[family].members == 0) {
            m_routes.release(m_families[family].route);
            m_oldest = (m_oldest + 1) & m_mask;
            --m_count;
        }
    }
    // Drops every family and route.
    void clear();

    RouteRef route(FamilyRef family) const { return m_families[family].route; }
    const RouteStore& routes() const { return m_routes; }
    RouteStore& routes() { return m_routes; }
    qsizetype count() const { return m_count; }

    // Sets are stored in chunks of 256 cells, copied whole.
    struct SetChunk {
        quint64 words[4];
    };

    bool setsOn() const { return m_setChunks > 0; }
    // The cell set of the family's route; null when cell sets are off. It stays where it is until the
    // family goes or the sets are rebuilt.
    const SetChunk* set(FamilyRef family) const
    {
        return m_setChunks > 0 ? &m_sets[size_t(family) * m_setChunks] : nullptr;
    }
    // Whether the cell of that number is in the set.
    static bool SetHolds(const SetChunk* set, quint64 cellNumber)
    {
        return (set[cellNumber / 256].words[(cellNumber / 64) % 4] >> (cellNumber % 64)) & 1;
    }
    // Turns cell sets on with room for `cells` cell numbers (or off, for 0) and fills them anew for every
    // family from its route, with the numbers that cellNumber gives (NoCell for a cell that no set holds).
    void rebuildSets(quint64 cells, const std::function<qint64(qint32 col, qint32 row)>& cellNumber);

private:
    struct Family {
        RouteRef route = NoRoute;
        qint32 members = 0;
    };

    FamilyRef push(RouteRef route, qint32 members)
    {
        Q_ASSERT(size_t(m_count) < m_families.size());
        const FamilyRef family = (m_oldest + quint32(m_count)) & m_mask;
        ++m_count;
        m_families[family] = Family{route, members};
        return family;
    }
    void copySet(FamilyRef from, FamilyRef to)
    {
        SetChunk* target = &m_sets[size_t(to) * m_setChunks];
        const SetChunk* source = &m_sets[size_t(from) * m_setChunks];
        if (m_setChunks == 1)
            *target = *source;
        else
            std::copy_n(source, m_setChunks, target);
    }
    void addToSet(FamilyRef family, qint64 cellNumber)
    {
        if (cellNumber == NoCell)
            return;
        SetChunk& chunk = m_sets[size_t(family) * m_setChunks + quint64(cellNumber) / 256];
        chunk.words[(quint64(cellNumber) / 64) % 4] |= quint64(1) << (quint64(cellNumber) % 64);
    }

    std::vector<Family> m_families; // the ring, a power of two long
    quint32 m_mask;
    quint32 m_oldest = 0;
    qsizetype m_count = 0;
    RouteStore m_routes;
    std::vector<SetChunk> m_sets; // m_setChunks chunks per slot of the ring
    size_t m_setChunks = 0;
};

} // namespace trasa
