#pragma once

#include <QByteArrayList>
#include <QString>

namespace trasa::bench {

// Writes a square map of the given side with walls around a free inside, "S" near the top left and "C" near
// the bottom right; returns the file name.
QString WriteWalledMap(const QString& fileName, int side);

// Writes a square map of the given side, lines ended by CR LF: walls around the edge, inside a fixed
// pseudo-random mix of walls, free and gray cells with an "S" and a "C"; returns the file name.
QString WriteLargeMap(const QString& fileName, int side);

// Writes a square map of the given side with the map of the file `source` in its middle and walls in every
// other cell; returns the file name. The search makes the same expansions on it as on the source, moved
// by the offset of the middle, since a wall stops a look-ahead and a move as the edge of the map does.
QString WriteWalledCopy(const QString& fileName, const QString& source, int side);

// A winding track on a square of the given side: walls around the edge, lanes `lane` cells wide running
// across the map one below the other, parted by a wall of one cell that leaves a gap of `lane` cells at its
// right and left end by turns; "S" at the start of the first lane, "C" at the end of the last.
QByteArrayList SerpentineRows(int side, int lane);
QString WriteSerpentine(const QString& fileName, int side, int lane);

// The side of the large map that the benchmarks share.
inline constexpr int LargeSide = 3000;
// A large map of LargeSide written once into a temporary folder for the whole run; returns its name.
const QString& LargeMapFile();

} // namespace trasa::bench
