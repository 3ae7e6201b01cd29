#pragma once

#include <QRect>

class QWidget;

namespace trasa {

// Where a window whose frame lies at frame goes so that all of it lies in the available area of its screen:
// where it fits, it stays as it is; else it is moved the least, and made no wider and no higher than the
// area. An empty area leaves it as it is.
QRect FitOnScreen(const QRect& frame, const QRect& available);

// Keeps the top-level window, frame included, whole on its screen as it starts: it is fitted when it is
// first shown, and once more when its frame has come, which happens only once it shows. After that it stays
// wherever its user puts it.
void KeepWholeOnScreen(QWidget* window);

} // namespace trasa
