#include "PaintCell.h"

#include "CellCanvas.h"
#include "Failure.h"

#include <algorithm>
#include <array>

namespace trasa {

namespace {

// The first step of every painting: the division, which fails with 0 cells per side, also without an image
// area.
void CheckCellsPerSide(qint32 cellsPerSide)
{
    if (cellsPerSide == 0)
        throw Failure(QStringLiteral("Division by zero"));
}

constexpr std::array<bool, 256> PaintedCharacters()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = MapColour(char(c)).has_value();
    return table;
}

constexpr std::array<bool, 256> paintedCharacters = PaintedCharacters();

} // namespace

void PaintCell(CellCanvas* image, TColor colour, qint32 column, qint32 row, qint32 cellsPerSide)
{
    CheckCellsPerSide(cellsPerSide);
    if (image)
        image->fillCell(colour, column, row, cellsPerSide);
}

void PaintMapRow(CellCanvas* image, QByteArrayView line, qint32 row, qint32 cellsPerSide)
{
    // A row without a painted character paints nothing, so it cannot fail either.
    if (std::none_of(line.begin(), line.end(),
                     [](char c) { return paintedCharacters[static_cast<unsigned char>(c)]; }))
        return;
    CheckCellsPerSide(cellsPerSide);
    if (image)
        image->fillMapRow(line, row, cellsPerSide);
}

} // namespace trasa
