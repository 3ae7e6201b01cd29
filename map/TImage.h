#pragma once

#include "Colours.h"

#include <QImage>
#include <QWidget>

namespace trasa {

// The image area: a widget that shows a retained surface at its top-left corner, at the surface's own size.
// There is no surface until something is painted or the surface is reset; where the widget reaches past the
// surface, the parent's background shows.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    bool hasSurface() const { return m_hasSurface; }
    // The surface as painted so far; a null image before the first painting.
    const QImage& surface() const { return m_surface; }

    // Creates the surface, all white and at the widget's current size, when there is none yet.
    void ensureSurface();
    // Replaces the surface by an all-white one at the widget's current size.
    void resetSurface();
    // Fills the part of the rectangle that lies on the surface and marks just that part for repainting.
    void fillRect(const QRect& rect, TColor colour);
    // Writable pixels of one line of the surface, for painting many cells at once; whoever writes them marks
    // what changed with markDirty.
    QRgb* scanLine(int y) { return reinterpret_cast<QRgb*>(m_surface.scanLine(y)); }
    // Marks a rectangle of the surface for repainting.
    void markDirty(const QRect& rect) { update(rect); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_surface;
    bool m_hasSurface = false;
};

} // namespace trasa
