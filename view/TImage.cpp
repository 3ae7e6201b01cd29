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
    addPending(rect);
    scheduleRepaint();
}

void TImage::addPending(const QRect& rect)
{
    if (!m_tiled.empty()) {
        markTiles(rect);
    } else {
        m_pending += rect;
        // Many small pieces cost more to gather than the pixels around them cost to repaint.
        if (m_pending.rectCount() > MostPendingRects) {
            const QRect covered = this->rect().united(m_pending.boundingRect());
            m_tileColumns = (covered.right() + TileSide) / TileSide;
            m_tileRows = (covered.bottom() + TileSide) / TileSide;
            m_tiled.assign(size_t(m_tileColumns) * size_t(m_tileRows), false);
            for (const QRect& piece : m_pending)
                markTiles(piece);
            m_pending = QRegion();
        }
    }
}

void TImage::addPending(const QRegion& region)
{
    for (const QRect& piece : region)
        addPending(piece);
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
        addPending(m_overlay->takeFrame(m_overlayArea));
    }
    const QRegion pending = pendingRepaint();
    m_pending = QRegion();
    m_tiled.clear();
    if (pending.isEmpty())
        return;
    update(pending);
    m_sinceRepaint.start();
}

void TImage::markTiles(const QRect& rect)
{
    // Pieces lie on the surface, whose origin is the widget's; one that reaches beyond the tiles (the widget
    // grew meanwhile) is also kept as it is.
    const QRect piece = rect.intersected(QRect(0, 0, m_tileColumns * TileSide, m_tileRows * TileSide));
    if (piece.isEmpty()) {
        if (!rect.isEmpty())
            m_pending += rect;
        return;
    }
    for (int row = piece.top() / TileSide; row <= piece.bottom() / TileSide; ++row)
        for (int col = piece.left() / TileSide; col <= piece.right() / TileSide; ++col)
            m_tiled[size_t(row) * size_t(m_tileColumns) + size_t(col)] = true;
    if (piece != rect)
        m_pending += rect;
}

QRegion TImage::pendingRepaint() const
{
    if (m_tiled.empty())
        return m_pending;
    // The marked tiles of each row, as runs.
    QRegion tiles = m_pending;
    for (int row = 0; row < m_tileRows; ++row) {
        const size_t first = size_t(row) * size_t(m_tileColumns);
        for (int col = 0; col < m_tileColumns;) {
            if (!m_tiled[first + size_t(col)]) {
                ++col;
                continue;
            }
            const int start = col;
            while (col < m_tileColumns && m_tiled[first + size_t(col)])
                ++col;
            tiles += QRect(start * TileSide, row * TileSide, (col - start) * TileSide, TileSide);
        }
    }
    // Each piece of a repaint costs about as much as PiecePixels pixels of it: where the tiles would cost
    // more than the rectangle around them, that is asked for.
    const QRect around = tiles.boundingRect();
    qint64 cost = 0;
    for (const QRect& piece : tiles)
        cost += qint64(piece.width()) * piece.height() + PiecePixels;
    return cost < qint64(around.width()) * around.height() ? tiles : QRegion(around);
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
    // After a resize an existing surface keeps its own size; only the side of cells painted from
    // now on follows the widget.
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

quint64 TImage::revision()
{
    // Every painting takes the widget's size as the area's first.
    m_pixels.setAreaSize(size());
    return m_pixels.revision();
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
                addPending(changed);
                scheduleRepaint();
            }
        }
        painter.setClipRegion(event->region());
        m_overlay->paintOver(painter, rect());
    }
}

} // namespace trasa
