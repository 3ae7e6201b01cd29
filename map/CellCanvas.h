#pragma once

#include "Colours.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace trasa {

// The image area as the map and the search see it: a surface on which whole cells are painted, each a
// square whose side is the area's shorter side divided by the cells per side. The window's map view is one;
// the headless solver has none. Callers go through PaintCell and PaintMapRow, which do the division first.
class CellCanvas {
public:
    virtual ~CellCanvas() = default;

    // Fills the square of the cell (column, row) in one colour; cellsPerSide is not 0.
    virtual void fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide) = 0;
    // Fills the squares of one map row whose characters are in the map colour table, exactly as fillCell
    // would one after another from the left; the row holds at least one such character and cellsPerSide is
    // not 0.
    virtual void fillMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide) = 0;
    // Replaces the surface by an all-white one at the area's current size.
    virtual void resetSurface() = 0;
    // A number that changes whenever the canvas's pixels, or the squares that its cells cover, may have
    // changed since it was last read; NoRevision where the canvas keeps no such number, so that anything may
    // have changed at any time.
    static constexpr quint64 NoRevision = 0;
    virtual quint64 revision() { return NoRevision; }

protected:
    CellCanvas() = default;
    CellCanvas(const CellCanvas&) = default;
    CellCanvas& operator=(const CellCanvas&) = default;
};

} // namespace trasa
