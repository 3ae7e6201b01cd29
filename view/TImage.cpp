#include "TImage.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>

namespace trasa {

namespace {

// The surface colour of each character, 0 for the characters that are not painted (a surface colour is
// always opaque, so 0 is none of them).
constexpr std::array<QRgb, 256> SurfaceColours()
{
    std::array<QRgb, 256> table{};
    for (int c = 0; c < 256; ++c)
        if (const std::optional<TColor> colour = MapColour(char(c)))
            table[c] = ToQRgb(*colour);
    return table;
}

constexpr std::array<QRgb, 256> surfaceColours = SurfaceColours();

QRgb SurfaceColour(char c)
{
    return surfaceColours[static_cast<unsigned char>(c)];
}

} // namespace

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
    if (m_pending.isEmpty())
        return;
    update(m_pending);
    m_pending = QRegion();
    m_sinceRepaint.start();
}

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
    forgetKnownColours();
    markDirty(rect());
}

void TImage::fillRect(const QRect& rect, TColor colour)
{
    const QRect area = rect.intersected(m_surface.rect());
    if (area.isEmpty())
        return;
    forgetKnownColours();
    fillArea(area, ToQRgb(colour));
}

void TImage::fillArea(const QRect& area, QRgb rgb)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(m_surface.scanLine(y));
        std::fill(line + area.left(), line + area.left() + area.width(), rgb);
    }
    markDirty(area);
}

qint64 TImage::cellSide(qint32 cellsPerSide)
{
    const qint64 side = std::min(width(), height()) / cellsPerSide;
    ensureSurface();
    return side;
}

QRgb* TImage::knownColour(qint64 side, qint32 cellsPerSide, qint32 column, qint32 row)
{
    if (side < KnownColourMinSide) {
        forgetKnownColours();
        return nullptr;
    }
    if (side != m_knownSide || cellsPerSide != m_knownCellsPerSide) {
        m_knownSide = side;
        m_knownCellsPerSide = cellsPerSide;
        m_knownColumns = qint32(std::min<qint64>(cellsPerSide, (m_surface.width() + side - 1) / side));
        m_knownRows = qint32(std::min<qint64>(cellsPerSide, (m_surface.height() + side - 1) / side));
        m_knownColours.assign(size_t(m_knownColumns) * size_t(m_knownRows), 0);
    }
    if (column < 0 || row < 0 || column >= m_knownColumns || row >= m_knownRows)
        return nullptr;
    return &m_knownColours[size_t(row) * size_t(m_knownColumns) + size_t(column)];
}

void TImage::fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide)
{
    const qint64 side = cellSide(cellsPerSide);
    if (side <= 0)
        return;
    // Painting a cell in the colour that it already has changes no pixel.
    const QRgb rgb = ToQRgb(colour);
    QRgb* known = knownColour(side, cellsPerSide, column, row);
    if (known && *known == rgb)
        return;

    // Cells of a long row can lie far beyond the surface: clip in 64 bits before narrowing to a QRect.
    const QRect bounds = m_surface.rect();
    const qint64 left = std::max<qint64>(qint64(column) * side, 0);
    const qint64 top = std::max<qint64>(qint64(row) * side, 0);
    const qint64 right = std::min<qint64>((qint64(column) + 1) * side, bounds.width());
    const qint64 bottom = std::min<qint64>((qint64(row) + 1) * side, bounds.height());
    if (left >= right || top >= bottom)
        return;
    fillArea(QRect(int(left), int(top), int(right - left), int(bottom - top)), rgb);
    if (known)
        *known = rgb;
}

void TImage::fillMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide)
{
    const qint64 side = cellSide(cellsPerSide);
    if (side <= 0)
        return;
    const QRect bounds = m_surface.rect();
    const qint64 top = qint64(row) * side;
    if (row < 0 || top >= bounds.height())
        return;
    const qint64 bottom = std::min<qint64>(top + side, bounds.height());
    const qint64 width = bounds.width();
    // Only the cells that start on the surface can show; the last of them may be cut off at its edge.
    const qsizetype columns = qsizetype(std::min<qint64>(line.size(), (width + side - 1) / side));
    const char* chars = line.data();
    for (qsizetype col = 0; col < columns; ++col)
        if (const QRgb rgb = SurfaceColour(chars[col]))
            if (QRgb* known = knownColour(side, cellsPerSide, qint32(col), row))
                *known = rgb;
    for (qint64 y = top; y < bottom; ++y) {
        QRgb* pixels = reinterpret_cast<QRgb*>(m_surface.scanLine(int(y)));
        if (side == 1) {
            for (qsizetype col = 0; col < columns; ++col)
                if (const QRgb rgb = SurfaceColour(chars[col]))
                    pixels[col] = rgb;
            continue;
        }
        for (qsizetype col = 0; col < columns; ++col) {
            if (const QRgb rgb = SurfaceColour(chars[col])) {
                const qint64 left = col * side;
                std::fill(pixels + left, pixels + std::min(left + side, width), rgb);
            }
        }
    }
    markDirty(QRect(0, int(top), int(std::min<qint64>(columns * side, width)), int(bottom - top)));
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
