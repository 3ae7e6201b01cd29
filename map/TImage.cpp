#include "TImage.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace trasa {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::ensureSurface()
{
    if (!m_hasSurface)
        resetSurface();
}

void TImage::resetSurface()
{
    // A surface of the same size is painted white again rather than made anew: on a large area that spares
    // the memory system most of the work.
    const QSize size(std::max(width(), 0), std::max(height(), 0));
    if (m_surface.size() != size)
        m_surface = QImage(size, QImage::Format_RGB32);
    m_surface.fill(ToQRgb(clWhite));
    m_hasSurface = true;
    update();
}

void TImage::fillRect(const QRect& rect, TColor colour)
{
    const QRect area = rect.intersected(m_surface.rect());
    if (area.isEmpty())
        return;
    const QRgb rgb = ToQRgb(colour);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(m_surface.scanLine(y));
        std::fill(line + area.left(), line + area.left() + area.width(), rgb);
    }
    update(area);
}

void TImage::paintEvent(QPaintEvent* event)
{
    if (!m_hasSurface)
        return;
    const QRect dirty = event->rect().intersected(m_surface.rect());
    if (dirty.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(dirty.topLeft(), m_surface, dirty);
}

} // namespace trasa
