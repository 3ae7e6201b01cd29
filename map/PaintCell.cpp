#include "PaintCell.h"

#include "Failure.h"
#include "TImage.h"

#include <QRect>

#include <algorithm>

namespace trasa {

void PaintCell(TImage* image, TColor colour, qint32 column, qint32 row, qint32 cellsPerSide)
{
    if (cellsPerSide == 0)
        throw Failure(QStringLiteral("Division by zero"));
    if (!image)
        return;
    const qint64 side = std::min(image->width(), image->height()) / cellsPerSide;
    image->ensureSurface();
    if (side <= 0)
        return;

    // Cells of a long row can lie far beyond the surface: clip in 64 bits before narrowing to a QRect.
    const QRect bounds = image->surface().rect();
    const qint64 left = std::max<qint64>(qint64(column) * side, 0);
    const qint64 top = std::max<qint64>(qint64(row) * side, 0);
    const qint64 right = std::min<qint64>((qint64(column) + 1) * side, bounds.width());
    const qint64 bottom = std::min<qint64>((qint64(row) + 1) * side, bounds.height());
    if (left >= right || top >= bottom)
        return;
    image->fillRect(QRect(int(left), int(top), int(right - left), int(bottom - top)), colour);
}

} // namespace trasa
