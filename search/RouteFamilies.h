#pragma once

#include "RouteStore.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace trasa {

using FamilyRef = quint32;

// The children of one expansion, queued one after another: they stand on the same cell and share their
// route, their own position included. Families are made and used up in queue order, so they live in a ring
// beside the queue: the live ones are those from the family of the queue's head to the newest, and a family
// is gone as soon as the head has passed its last member, with nothing to free. Each holds its route in the
// route store once, whatever the number of its members; the routes of live families are what the store
// keeps when it compacts.
//
// With route sets on, each family also carries the set of the cells that its members may not move to, a bit
// per cell number: the cells that every set holds (walls and cells off the map) and its route's cells, so
// that "is this cell free of walls and of the route" is one test. A route never comes back to a cell that it
// has left, so a family's set is its parent's with its own cell added; a family on its parent's cell has
// its parent's set, and shares it rather than copying it while the set is recent (m_shareAge, whose
// invariant the sharing asserts).
class RouteFamilies {
public:
    static constexpr qint64 NoCell = -1;

    // Room for `capacity` families at once, and the route store's first room (RouteStore).
    explicit RouteFamilies(qint32 capacity = 1, qsizetype routeRoom = RouteStore::DefaultRoom);

    // The first family, in an empty ring: one member at the start cell, with the route of that one position.
    FamilyRef start(qint32 col, qint32 row, qint64 cellNumber);
    enum class Sets { AsTheyAre, Off };
    // A new family after a member of `parent`, which is the family of the queue's head (the oldest live
    // one), at the cell (col, row) of route index `index`; `moved` tells whether that cell is another than
    // the parent's. cellNumber is the cell's number in the sets, or NoCell when no set holds it.
    // `gridVersion` is the caller's version of the grid that the family was made on, 0 for none. Where route
    // sets are off, `near` is which of the cells around the family's cell its route holds (near()), for a
    // family that moved; one on its parent's cell has its parent's. A caller that knows that route sets are
    // off may say so in `S`.
    template <Sets S = Sets::AsTheyAre>
    FamilyRef add(FamilyRef parent, bool moved, qint32 col, qint32 row, qint32 index, qint64 cellNumber,
                  quint32 gridVersion, quint32 near = NearUnknown)
    {
        Q_ASSERT(S == Sets::AsTheyAre || !setsOn());
        // A family's route ends with a stretch of its own cell; standing still only lengthens that stretch.
        RouteRef route = m_families[parent].route;
        Q_ASSERT(moved == (m_routes[route].col != col || m_routes[route].row != row));
        if (moved) {
            if (m_routes.full()) [[unlikely]] {
                compactRoutes(parent);
                route = m_families[parent].route;
            }
            route = m_routes.extend(route, col, row, index);
        }
        const FamilyRef family = push(route, gridVersion);
        if (S == Sets::AsTheyAre && m_setWords > 0) {
            // A family on its parent's cell has its parent's route and so its set: it shares the set while
            // the set is recent enough that its slot cannot be taken again before the family is gone.
            SetRef set = m_setOf[parent];
            // The invariant of m_shareAge.
            Q_ASSERT(((family - parent) & m_mask) <= capacity());
            if (moved || ((m_nextSet - set) & m_mask) > m_shareAge) {
                const SetRef parentSet = set;
                set = newSet();
                copySet(parentSet, set);
                // The parent's set holds the parent's cell already.
                if (moved)
                    addToSet(set, cellNumber);
            }
            m_setOf[family] = set;
        } else {
            m_nearOf[family] = moved ? near : m_nearOf[parent];
        }
        return family;
    }
    // Drops every family and route.
    void clear();
    // Drops every family and keeps the routes, for a queue whose families are made again in its order with
    // adopt(): one family of the route on no grid for each, in queue order. Route sets are rebuilt after.
    void restart()
    {
        m_next = 0;
        m_nextSet = 0;
    }
    FamilyRef adopt(RouteRef route)
    {
        const FamilyRef family = push(route, 0);
        m_nearOf[family] = NearUnknown;
        return family;
    }
    // Routes that someone else holds beside the families (states queued without one): compactions keep
    // them, calling `held` once to keep them and once to move them, with a visitor that takes each by
    // reference.
    using HeldRoutes = std::function<void(const std::function<void(RouteRef&)>& visit)>;
    void holdRoutes(HeldRoutes held) { m_held = std::move(held); }

    RouteRef route(FamilyRef family) const { return m_families[family].route; }
    quint32 gridVersion(FamilyRef family) const { return m_families[family].gridVersion; }
    const RouteStore& routes() const { return m_routes; }

    bool setsOn() const { return m_setWords > 0; }
    // The route set of the family; null when route sets are off. It stays where it is until the
    // family goes or the sets are rebuilt.
    const quint64* set(FamilyRef family) const { return m_setWords > 0 ? setWhereOn(family) : nullptr; }
    // set() where route sets are on.
    const quint64* setWhereOn(FamilyRef family) const
    {
        Q_ASSERT(m_setWords > 0);
        return &m_sets[size_t(m_setOf[family]) * m_setWords];
    }
    // Whether the cell of that number is in the set.
    static bool SetHolds(const quint64* set, quint64 cellNumber)
    {
        return (set[cellNumber / 64] >> (cellNumber % 64)) & 1;
    }
    // Which of the 3 x 3 cells around the cell of that number are in the set, as a window of bits: the cell
    // (dx, dy) from it, each of dx and dy in -1 .. 1, is bit AroundBit(dx, dy, AroundSpacing(column)), and
    // the bits between and above those are undefined. `column` is the step in numbers from one column to
    // the next. Each column of three is one triple of numbers; with short columns all three lie in one read
    // of eight bytes, which is the window as it stands, and longer ones are read triple by triple.
    static quint64 SetAround(const quint64* set, quint64 cellNumber, quint64 column)
    {
        const quint64 first = cellNumber - column - 1;
        if (AroundSpacing(column) == column)
            return SetBytes(set, first / 8) >> (first % 8);
        return SetTriple(set, first) | SetTriple(set, cellNumber - 1) << 3 |
               SetTriple(set, cellNumber + column - 1) << 6;
    }
    // The step between the bits of two neighbouring columns in SetAround's window.
    static constexpr quint64 AroundSpacing(quint64 column)
    {
        return std::endian::native == std::endian::little && column <= ShortColumn ? column : 3;
    }
    static constexpr quint64 AroundBit(int dx, int dy, quint64 spacing)
    {
        return quint64(dx + 1) * spacing + quint64(dy + 1);
    }
    // The longest column whose three triples around a cell, 2 * column + 3 bits from the first, fit in the 57
    // bits that a read of eight bytes holds after the bits before the first in its byte.
    static constexpr quint64 ShortColumn = 27;
    // Turns route sets on with room for `cells` cell numbers (or off, for 0) and fills them anew for every
    // live family from `oldest` on: the numbers for which `blocked` is true, and the cells of its route with
    // the numbers that cellNumber gives (NoCell for a cell that no set holds).
    void rebuildSets(quint64 cells, const std::function<bool(quint64 number)>& blocked,
                     const std::function<qint64(qint32 col, qint32 row)>& cellNumber, FamilyRef oldest);
    // The other way to know a route's cells, for maps too large for sets: the caller keeps one mark per cell
    // for the cells of one route at a time, and follows the head from family to family. follow() makes the
    // marks those of the family's route: from the route marked before, it unmarks the stretches up to the
    // two routes' common beginning and marks the new route's stretches from there, calling mark(col, row, on)
    // for each (a route holds each cell in one stretch only). The route marked is kept by compactions.
    template <typename Mark> void follow(FamilyRef family, Mark mark)
    {
        const RouteRef to = m_families[family].route;
        if (to == m_followed)
            return;
        // A stretch comes after the stretches before it in the store, so the later of two is never an
        // ancestor of the other; NoRoute, the empty beginning of every route, counts as the earliest.
        RouteRef from = m_followed;
        RouteRef common = to;
        while (from != common) {
            if (from + 1 > common + 1) {
                mark(m_routes[from].col, m_routes[from].row, false);
                from = m_routes[from].parent;
            } else {
                common = m_routes[common].parent;
            }
        }
        for (RouteRef ref = to; ref != common; ref = m_routes[ref].parent)
            mark(m_routes[ref].col, m_routes[ref].row, true);
        m_followed = to;
    }
    // The route whose cells are marked, NoRoute for none; and that none are, as when the marks are made anew.
    RouteRef followed() const { return m_followed; }
    void unfollow() { m_followed = NoRoute; }
    // The family that the next add() makes.
    FamilyRef next() const { return m_next; }
    // Where route sets are off: which of the eight cells around the family's cell its route holds, as the
    // caller wrote them to add() (or 0 for the first family); NearUnknown where that is not known. The
    // cells of a route do not change, so neither does the answer, whatever the map.
    quint32 near(FamilyRef family) const { return m_nearOf[family]; }
    static constexpr quint32 NearUnknown = 1;

private:
    // A slot of m_sets. Slots are taken in turn, round a ring as long as the families' one.
    using SetRef = quint32;

    struct Family {
        RouteRef route = NoRoute;
        quint32 gridVersion = 0; // as given to add()
    };

    FamilyRef push(RouteRef route, quint32 gridVersion)
    {
        const FamilyRef family = m_next;
        m_next = (m_next + 1) & m_mask;
        m_families[family] = Family{route, gridVersion};
        return family;
    }
    // Keeps the stretches of the live families' routes, from `oldest` on, and drops the rest.
    void compactRoutes(FamilyRef oldest);
    // The cells first .. first + 2 of the set, in three bits. A set's words lie in order in memory, so on a
    // little-endian machine the bits of eight bytes from the one that holds `first` are in order too (the
    // bytes read past the set are its neighbour's, or the last word of m_sets, and are dropped).
    static quint32 SetTriple(const quint64* set, quint64 first)
    {
        if constexpr (std::endian::native == std::endian::little) {
            return quint32(SetBytes(set, first / 8) >> (first % 8)) & 7;
        } else {
            return quint32(SetHolds(set, first)) | quint32(SetHolds(set, first + 1)) << 1 |
                   quint32(SetHolds(set, first + 2)) << 2;
        }
    }
    // Eight bytes of the sets from the byte `byte` of the set, in memory order.
    static quint64 SetBytes(const quint64* set, quint64 byte)
    {
        quint64 bits;
        std::memcpy(&bits, reinterpret_cast<const unsigned char*>(set) + byte, sizeof bits);
        return bits;
    }
    SetRef newSet()
    {
        const SetRef set = m_nextSet;
        m_nextSet = (m_nextSet + 1) & m_mask;
        return set;
    }
    void copySet(SetRef from, SetRef to)
    {
        quint64* target = &m_sets[size_t(to) * m_setWords];
        const quint64* source = &m_sets[size_t(from) * m_setWords];
        // Word by word, the words from the last one down in one straight line entered at the set's length: a
        // copy of bytes could alias anything, and the search's state would be read again.
        static_assert(MaxSetWords == 9);
        switch (m_setWords) {
#define TRASA_COPY_WORD(n)                                                                                   \
    case n:                                                                                                  \
        target[n - 1] = source[n - 1];                                                                       \
        [[fallthrough]]
            TRASA_COPY_WORD(9);
            TRASA_COPY_WORD(8);
            TRASA_COPY_WORD(7);
            TRASA_COPY_WORD(6);
            TRASA_COPY_WORD(5);
            TRASA_COPY_WORD(4);
            TRASA_COPY_WORD(3);
            TRASA_COPY_WORD(2);
            TRASA_COPY_WORD(1);
#undef TRASA_COPY_WORD
        default:
            break;
        }
    }
    void addToSet(SetRef set, qint64 cellNumber)
    {
        if (cellNumber == NoCell)
            return;
        m_sets[size_t(set) * m_setWords + quint64(cellNumber) / 64] |= quint64(1)
                                                                       << (quint64(cellNumber) % 64);
    }

    // The ring, a power of two long and longer than the most families live at once, so that the live ones
    // never fill it: from the oldest one to m_next, the newest one's successor.
    std::vector<Family> m_families;
    quint32 m_mask;
    FamilyRef m_next = 0;
    RouteStore m_routes;
    RouteRef m_followed = NoRoute; // follow()
    HeldRoutes m_held;             // holdRoutes()
    // The longest sets, for the most cells that sets are kept for (RouteSearch::RouteSetCells).
    static constexpr size_t MaxSetWords = 9;
    std::vector<quint64> m_sets;   // m_setWords words per slot of the ring, then one word for SetTriple
    std::vector<SetRef> m_setOf;   // each family's slot, beside the ring of families
    std::vector<quint32> m_nearOf; // near(), beside the ring of families, while route sets are off
    SetRef m_nextSet = 0;
    // The most slots taken since a set's own (it included) for the set to be shared by a new family.
    // Invariant: at every add(), the families made after its parent (the oldest live one), the new one
    // included, are at most `capacity`. It holds because the caller makes a family only for children that it
    // queues (none for an expansion that accepts no move), once they are known to fit in a queue of at most
    // `capacity` states: each of those families has a member queued behind the parent's. While a family
    // lives, the parent of every add() is that family or an older one, so at most `capacity` families, and
    // as many slots, are made after it: as m_shareAge + capacity is less than the ring's length, the slot of
    // a set that it shares is not taken again before it is gone.
    quint32 m_shareAge;
    // The `capacity` given to the constructor.
    quint32 capacity() const
    {
        return m_mask - m_shareAge;
    }
    size_t m_setWords = 0;
    std::vector<quint64> m_blocked; // the cells that every set holds, m_setWords words
};

} // namespace trasa
