/*
 * Paints one cell purple, then stamps it so that repeats are skipped.
 */
#include "SearchPainter.h"

#include "Colours.h"

namespace trasa {

void SearchPainter::paintNewPurple(qint32 col, qint32 row)
{
    PaintCell(m_image, clPurple, col, row, m_map->MapWidth);
    remember(col, row);
}

} // namespace trasa
