#pragma once

#include <QString>

namespace trasa::bench {

// Writes a square map of the given side with walls around a free inside, "S" near the top left and "C" near
// the bottom right; returns the file name.
QString WriteWalledMap(const QString& fileName, int side);

} // namespace trasa::bench
