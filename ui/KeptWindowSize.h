#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWindow>

class QWidget;

namespace trasa {

// Keeps a top-level widget at its size where the platform only means to restate that size. On Wayland a
// compositor leaves the size to the client on every change of the active window and when the window comes
// back from the maximised state (its configure event carries no size), and Qt 6.4's Wayland platform then
// sets the window to the size of its last frame in the normal state, less the frame's margins. Where logical
// and device pixels differ, it takes that frame from the logical geometry, whose margins are rounded to
// whole logical pixels while its title bar's margins are whole device pixels: at a scale of 2 the margins
// of 3 device pixels count as 4, and the window grows by a logical pixel each way every time a dialog or box
// comes or goes. A resize that the platform makes in the normal state, to the last normal size give or take
// a logical pixel each way, is taken for that rounding: the platform window is put back to that size, and
// the widget is told of no change of size. A resize that the program makes reaches the widget first, as a
// resize event of its own, and is kept as it is; one that the user drags follows the pointer within a logical
// pixel, since the compositor asks for sizes counted from where the drag began.
class KeptWindowSize : public QObject {
public:
    // Watches the widget's platform window from its first showing on; owned by the widget.
    explicit KeptWindowSize(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QPointer<QWindow> m_window;
    // The size of the platform window when last resized in the normal state.
    QSize m_normalSize;
    // The size that the program last gave the widget.
    QSize m_programSize;
};

} // namespace trasa
