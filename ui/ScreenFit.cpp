#include "ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace trasa {

namespace {

// The room that the window's frame takes on each side, as far as the platform has told.
QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// Watches its window's first show, and its platform window until the frame is known: a window manager on X
// frames the window once it is mapped (the window moves), Qt's own decorations on Wayland come when the
// window is first configured (its platform window is resized).
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && type == QEvent::Show && !m_shown) {
            m_shown = true;
            if (QWindow* platformWindow = m_window->windowHandle())
                platformWindow->installEventFilter(this);
            fit();
        } else if (watched != m_window && m_unframed &&
                   (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose) &&
                   FrameMargins(m_window) != *m_unframed) {
            fit();
        }
        return false;
    }

private:
    void fit()
    {
        const QMargins margins = FrameMargins(m_window);
        // Without a frame yet, the window is fitted again when one comes.
        m_unframed = margins.isNull() ? std::optional(margins) : std::nullopt;
        const QScreen* screen = m_window->screen();
        if (!screen)
            return;
        const QRect frame = m_window->frameGeometry();
        const QRect fitted = FitOnScreen(frame, screen->availableGeometry());
        if (fitted == frame)
            return;
        m_window->resize(fitted.size().shrunkBy(margins));
        m_window->move(fitted.topLeft());
    }

    QWidget* m_window;
    bool m_shown = false;
    std::optional<QMargins> m_unframed;
};

} // namespace

QRect FitOnScreen(const QRect& frame, const QRect& available)
{
    if (available.isEmpty())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    fitted.moveLeft(
        std::clamp(fitted.left(), available.left(), available.left() + available.width() - fitted.width()));
    fitted.moveTop(
        std::clamp(fitted.top(), available.top(), available.top() + available.height() - fitted.height()));
    return fitted;
}

void KeepWholeOnScreen(QWidget* window)
{
    window->installEventFilter(new ScreenKeeper(window));
}

} // namespace trasa
