#pragma once

#include "MapData.h"

#include <QString>

namespace trasa {

class CellCanvas;

// Reads the map file into the grid and paints every wall, start, goal and free cell onto the image area
// (image may be null: then nothing is drawn, but every failure is the same). Returns the start cell, the
// last "S" in reading order, or (0,0) without one.
// Fails with "Cannot open file <name>" or "List index out of bounds (0)" leaving everything unchanged, and
// with "Division by zero" when the first line is empty and a later one holds a painted character.
Cell LoadMap(MapData& map, const QString& fileName, CellCanvas* image);

// The start cell of the grid as it stands, as LoadMap yields it: the last "S" in reading order, or (0,0).
Cell StartCell(const MapData& map);
// Paints the grid as it stands onto a fresh surface of the image area's current size, as a load would,
// without reading the file again.
void PaintMap(const MapData& map, CellCanvas* image);

} // namespace trasa
