#pragma once

#include "CellCanvas.h"
#include "PixelSurface.h"
#include "SurfaceColour.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <vector>

class QPainter;

namespace trasa {

// What is drawn over the shown surface in the image area's own painting, never onto the surface: frames
// taken one at a time, each drawn as often as the area is repainted until the next is taken.
class ImageOverlay {
public:
    virtual ~ImageOverlay() = default;
    // Takes what the frames drawn from now on show over the image area, whose rectangle is given, and
    // returns where they differ from the frame taken before (all of the area for the first).
    virtual QRegion takeFrame(const QRect& area) = 0;
    // Draws the frame taken last over the image area; the painter is clipped to the part repainted.
    virtual void paintOver(QPainter& painter, const QRect& area) const = 0;
};

// The image area: a widget that shows a retained surface (PixelSurface, which does all the painting) at its
// top-left corner, at the surface's own size. There is no surface until something is painted or the surface
// is reset; where the widget reaches past the surface, the parent's background shows. The cells that the map
// and the search paint land on the surface at once; the repaints that show them are gathered and asked for at
// most once a frame, and always once more within a frame of the last painting, so the screen is never more
// than a frame behind the surface.
class TImage : public QWidget, public CellCanvas {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    bool hasSurface() const { return m_pixels.hasSurface(); }
    // The surface as painted so far; a null surface before the first painting.
    const PixelSurface& surface() const { return m_pixels; }
    // The same pixels seen as an image, for drawing and comparing; valid until the next painting or load.
    QImage surfaceImage() const;

    // Creates the surface, all white and at the widget's current size, when there is none yet.
    void ensureSurface();
    // Replaces the surface by an all-white one at the widget's current size.
    void resetSurface() override;
    // Fills the part of the rectangle that lies on the surface and marks just that part for repainting.
    void fillRect(const QRect& rect, TColor colour);

    // The cell's square: its side is the widget's shorter side divided by cellsPerSide. The surface is made
    // first if there is none, also when the side comes to 0 pixels.
    void fillCell(TColor colour, qint32 column, qint32 row, qint32 cellsPerSide) override;
    // The painted cells of one map row in one pass over the surface, with one repaint request for the row.
    void fillMapRow(QByteArrayView line, qint32 row, qint32 cellsPerSide) override;
    // The surface's revision, a resize of the widget counted as a change of the cells' squares.
    quint64 revision() override;

    // The time between two repaints of the image area: a frame of a 60 Hz screen.
    static constexpr int FrameMilliseconds = 16;
    // Asks now for the repaint of everything painted since the last one; the frame timer calls it.
    void flushRepaint();
    // What has been painted and is not yet asked to be repainted.
    QRegion pendingRepaint() const;

    // Draws the overlay over the surface from now on (null for none) and repaints the whole image area.
    void setOverlay(ImageOverlay* overlay);
    const ImageOverlay* overlay() const { return m_overlay; }
    // For an overlay that has changed: its next frame is taken when the repaint is asked for, gathered
    // with the cells painted meanwhile, and only where it differs from the frame before is repainted.
    void overlayChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Keeps the surface's image area at the widget's size and makes the surface if there is none.
    void prepareSurface();
    // Marks a rectangle for repainting: at once when the last repaint is a frame ago, else at the frame's
    // end.
    void markDirty(const QRect& rect);
    // Adds to what is to be repainted, without asking for the repaint.
    void addPending(const QRect& rect);
    void addPending(const QRegion& region);
    // Asks for the repaint of what is pending at once when the last repaint is a frame ago, else at the
    // frame's end.
    void scheduleRepaint();
    // Marks the tiles that the rectangle touches.
    void markTiles(const QRect& rect);

    // The pieces marked for repainting are kept as they are up to MostPendingRects of them; past that, as
    // the tiles of TileSide pixels a side that they touch, row by row over the widget's rectangle as it
    // was then (m_tiled is not empty), so that cells painted far apart ask for their own neighbourhoods
    // alone, at a cost that does not grow with their number, unless the rectangle around them costs less
    // to repaint.
    static constexpr int MostPendingRects = 16;
    static constexpr int TileSide = 32;
    static constexpr qint64 PiecePixels = 4 * TileSide * TileSide;

    PixelSurface m_pixels;
    QRegion m_pending;
    std::vector<bool> m_tiled;
    int m_tileColumns = 0;
    int m_tileRows = 0;
    QElapsedTimer m_sinceRepaint;
    QTimer m_frameTimer;
    ImageOverlay* m_overlay = nullptr;
    // Whether the overlay has changed since its frame was taken, and the image area it was taken for.
    bool m_overlayChanged = false;
    QRect m_overlayArea;
};

} // namespace trasa
