#pragma once

#include "CellGrid.h"
#include "GatheredCells.h"
#include "MoveRules.h"
#include "RouteFamilies.h"

#include <QtGlobal>

#include <array>

namespace trasa {

// The eight accelerations as the bits of a window of cells around a cell: `bits` has them, and
// accelerations[b] is the one of bit b. The windows of the route sets and of the grid's table place them
// differently, but both in the order in which the rules try them.
struct MoveBits {
    quint64 bits = 0;
    std::array<MoveRules::Acceleration, 64> accelerations{};
};

// The accelerations at the bits bitOf(a) of a window of cells.
template <typename BitOf> constexpr MoveBits MoveBitsOf(BitOf bitOf)
{
    MoveBits moves;
    for (const MoveRules::Acceleration a : MoveRules::Accelerations) {
        const quint64 bit = bitOf(a);
        moves.bits |= quint64(1) << bit;
        moves.accelerations[size_t(bit)] = a;
    }
    return moves;
}

// The route test: whether a cell is on the route of the state being expanded, which a move may not land on.
// One of three ways is chosen for each grid (choose()):
// - route sets, on maps of up to RouteSetCells cell numbers: each family carries a bitset of its route's
//   cells, the walls and the cells off the map (RouteFamilies::set), so "free and not on the route" is one
//   bit, and the eight landing cells are one window of bits (aroundMoves());
// - marks, on larger maps with a table: the cells of the head's route are marked in the grid's table and
//   follow the head from family to family (follow()); a head that stays on its cell knows from its family
//   which of the cells around it its route holds (RouteFamilies::near), and needs no marks;
// - gathered cells, on maps too large for a table: the route's cells are gathered once per family.
// Invariant: the marks are those of RouteFamilies::followed(), and a route gathered is that of
// m_gatheredRoute in the route store's generation m_gatheredGeneration; each is made anew where it is not.
class RouteTest {
public:
    // How the route test is made, where a search knows it for its whole length; Any: whichever the grid as
    // it stands has.
    enum class By { Any, Sets, Marks, Gathered };

    // The most cells, the map's rectangle with a border of one cell on every side, whose routes carry their
    // route sets (a map of 22 x 22 is the largest square); on larger maps, however thin, the head's route is
    // marked in the grid's table, or where the map has none, its cells are gathered once for each family.
    // A set is copied for every family, and beyond about ten words that costs more than following the head
    // with the marks, which costs the same on every map.
    static constexpr quint64 RouteSetCells = 24 * 24;

    RouteTest(CellGrid& grid, RouteFamilies& families) : m_grid(grid), m_families(families) {}
    RouteTest(const RouteTest&) = delete;
    RouteTest& operator=(const RouteTest&) = delete;

    // Chooses the way for the grid as now built, and makes the route sets anew, where it has them, for
    // every live family from `oldest` on.
    void choose(FamilyRef oldest);
    // Forgets the route gathered, for a queue emptied.
    void forget() { m_gatheredRoute = NoRoute; }

    // The number of a route's cell in the route sets, or RouteFamilies::NoCell.
    qint64 cellNumber(qint32 col, qint32 row) const
    {
        if (quint64(col) >= m_grid.cols() || quint64(row) >= m_grid.rows())
            return RouteFamilies::NoCell;
        return qint64(m_grid.cellNumber(col, row));
    }
    // Whether the route test reads the marks of the head's route in the grid's table.
    bool marking() const { return m_marking; }
    // The eight accelerations as the bits of the route set's window around a cell (RouteFamilies::SetAround)
    // on the map as it stands.
    const MoveBits& aroundMoves() const { return m_aroundMoves; }
    // Makes the marks in the grid's table those of the family's route.
    void follow(FamilyRef family)
    {
        m_families.follow(family,
                          [this](qint32 col, qint32 row, bool on) { m_grid.markRoute(col, row, on); });
    }

    // Whether the cell is on the route of the family: with the cells' route set, one probe; else with the
    // route marked in the grid's table (marks that follow() made that family's), one probe there; else the
    // cells gathered from the route's stretches.
    // The cells' grid is the route test's, and `families` are its families.
    template <typename Cells>
    Q_ALWAYS_INLINE bool onRoute(const Cells& cells, const RouteFamilies& families, FamilyRef family,
                                 typename Cells::Position cell)
    {
        const quint64 number = cells.cellNumber(cell);
        if (cells.routeSet)
            return RouteFamilies::SetHolds(cells.routeSet, number);
        if constexpr (!Cells::Padded) {
            if (m_marking)
                return cells.grid.onRoute(cell.x, cell.y);
        }
        if (families.route(family) != m_gatheredRoute ||
            families.routes().generation() != m_gatheredGeneration)
            gather(family);
        return m_gathered.contains(number);
    }

private:
    // Gathers the cells of the family's route, where no route sets are kept.
    void gather(FamilyRef family);

    CellGrid& m_grid;
    RouteFamilies& m_families;
    bool m_marking = false;
    MoveBits m_aroundMoves;
    GatheredCells m_gathered;
    RouteRef m_gatheredRoute = NoRoute;
    quint64 m_gatheredGeneration = 0;
};

} // namespace trasa
