#include "TImage.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace trasa {

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &TImage::flushRepaint);
}

void TImage::markDirty(const QRect& rect)
{
    m_pending += rect;
    // Many small pieces cost more to gather than the pixels between them cost to repaint.
    if (m_pending.rectCount() > 16)
        m_pending = m_pending.boundingRect();
    scheduleRepaint();
}

void TImage::scheduleRepaint()
{
    if (m_frameTimer.isActive())
        return;
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : FrameMilliseconds;
    if (since >= FrameMilliseconds)
        flushRepaint();
    else
        m_frameTimer.start(int(FrameMilliseconds - since));
}

void TImage::flushRepaint()
{
    m_frameTimer.stop();
    if (m_overlay && std::exchange(m_overlayChanged, false)) {
        m_overlayArea = rect();
        m_pending += m_overlay->takeFrame(m_overlayArea);
        if (m_pending.rectCount() > 16)
            m_pending = m_pending.boundingRect();
    }
    if (m_pending.isEmpty())
        return;
    update(m_pending);
    m_pending = QRegion();
    m_sinceRepaint.start();
}

QImage TImage::surfaceImage() const
{
    if (m_pixels.isNull())
        return QImage();
    return QImage(m_pixels.constBits(), m_pixels.width(), m_pixels.height(), m_pixels.bytesPerLine(),
                  QImage::Format_RGB32);
}

void TImage::prepareSurface()
{
    m_pixels.setAreaSize(size());
    if (!m_pixels.hasSurface())
        resetSurface();
}

void TImage::ensureSurface()
{
    prepareSurface();
}

void TImage::resetSurface()
{
    m_pixels.setAreaSize(size());
    markDirty(m_pixels.reset());
}

void TImage::fillRect(const QRect& rect, TColor colour)
{
    if (const QRect changed = m_pixels.fillRect(rect, colour); !changed.isEmpty())
        markDirty(changed);
}

void TImage::fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide)
{
    prepareSurface();
    if (const QRect changed = m_pixels.paintCell(colour, column, row, cellsPerSide); !changed.isEmpty())
        markDirty(changed);
}

void TImage::fillMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide)
{
    prepareSurface();
    if (const QRect changed = m_pixels.paintMapRow(line, row, cellsPerSide); !changed.isEmpty())
        markDirty(changed);
}

void TImage::setOverlay(ImageOverlay* overlay)
{
    m_overlay = overlay;
    m_overlayChanged = false;
    if (m_overlay) {
        m_overlayArea = rect();
        m_overlay->takeFrame(m_overlayArea);
    }
    update();
}

void TImage::overlayChanged()
{
    if (!m_overlay)
        return;
    m_overlayChanged = true;
    scheduleRepaint();
}

void TImage::paintEvent(QPaintEvent* event)
{
    const QRect dirty = m_pixels.hasSurface() ? event->rect().intersected(m_pixels.rect()) : QRect();
    if (dirty.isEmpty() && !m_overlay)
        return;
    QPainter painter(this);
    if (!dirty.isEmpty())
        painter.drawImage(dirty.topLeft(), surfaceImage(), dirty);
    if (m_overlay) {
        // A repaint of the whole area (a resize, a grab) draws the overlay as it stands; where the frame
        // taken for it differs from the one shown before, that part is repainted on the screen too.
        if ((m_overlayChanged || m_overlayArea != rect()) && (QRegion(rect()) - event->region()).isEmpty()) {
            m_overlayChanged = false;
            m_overlayArea = rect();
            if (const QRegion changed = m_overlay->takeFrame(m_overlayArea); !changed.isEmpty()) {
                m_pending += changed;
                scheduleRepaint();
            }
        }
        painter.setClipRegion(event->region());
        m_overlay->paintOver(painter, rect());
    }
}

} // namespace trasa
