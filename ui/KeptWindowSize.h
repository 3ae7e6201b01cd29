#pragma once

#include <QObject>

class QWidget;
class QWindow;

namespace trasa {

// Keeps a top-level widget at its size where the platform only means to restate that size. On Wayland a
// compositor leaves the size to the client on every change of the active window (its configure event
// carries no size), and Qt 6.4's Wayland platform then sets the window anew to the size of its frame less
// the frame's margins. Where logical and device pixels differ, it takes that frame from the logical
// geometry, whose margins are rounded to whole logical pixels while its title bar's margins are whole
// device pixels: at a scale of 2 the margins of 3 device pixels count as 4, and the window grows by a
// logical pixel each way every time a dialog or box comes or goes. Such a resize, by at most one logical
// pixel each way while the window is in its normal state, never reaches the widget: the platform window is
// put back to the widget's size, and the widget sees no change of size.
class KeptWindowSize : public QObject {
public:
    // Watches the widget's platform window from its first showing on; owned by the widget.
    explicit KeptWindowSize(QWidget* window);

    // Whether a resize of a window from one size to another, in logical pixels, is no change but the
    // platform's rounding: on Wayland, at a device pixel ratio other than 1, in the normal state.
    static bool IsRoundingOnly(const QWindow* window, QSize from, QSize to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QWindow* m_window = nullptr;
};

} // namespace trasa
