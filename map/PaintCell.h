#pragma once

#include "Colours.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace trasa {

class CellCanvas;

// Fills the square of the cell (column, row) in one colour. The side of a square is the image area's shorter
// side divided by the number of cells per side. With 0 cells per side it fails with "Division by zero" before
// anything else happens, also when there is no image area to paint (image null).
void PaintCell(CellCanvas* image, TColor colour, qint32 column, qint32 row, qint32 cellsPerSide);

// Paints the cells of one map row whose characters are in the map colour table, the character at position k
// in column k, exactly as PaintCell would one after another from the left (the same "Division by zero"
// included), but in one pass over the surface and with one repaint request for the row.
void PaintMapRow(CellCanvas* image, QByteArrayView line, qint32 row, qint32 cellsPerSide);

} // namespace trasa
