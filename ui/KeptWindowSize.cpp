#include "KeptWindowSize.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QWidget>

#include <cstdlib>

namespace trasa {

KeptWindowSize::KeptWindowSize(QWidget* window) : QObject(window), m_widget(window)
{
    m_widget->installEventFilter(this);
}

namespace {

// Neither minimised, maximised nor full screen.
bool IsNormal(const QWindow* window)
{
    return !(window->windowStates() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Whether a resize of a window from one size to another, in logical pixels, can be no change but the
// platform's rounding: by at most a logical pixel each way, on Wayland, at a device pixel ratio other than 1.
bool IsRoundingOnly(const QWindow* window, QSize from, QSize to)
{
    if (from == to || std::abs(to.width() - from.width()) > 1 || std::abs(to.height() - from.height()) > 1)
        return false;
    return QGuiApplication::platformName() == QLatin1String("wayland") && window->devicePixelRatio() != 1.0;
}

} // namespace

bool KeptWindowSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        // The platform window exists from the first showing on (or from an earlier winId()).
        if (event->type() == QEvent::Show && m_widget->windowHandle() &&
            m_widget->windowHandle() != m_window) {
            m_window = m_widget->windowHandle();
            m_window->installEventFilter(this);
            m_normalSize = m_widget->size();
            m_programSize = m_normalSize;
        }
        // A resize that the program made reaches the widget first, as an event of its own.
        if (event->type() == QEvent::Resize && !event->spontaneous())
            m_programSize = static_cast<QResizeEvent*>(event)->size();
        return false;
    }
    if (watched != m_window || event->type() != QEvent::Resize || !event->spontaneous())
        return false;
    if (!IsNormal(m_window))
        return false;
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    // The widget's own size is no sign of who made the resize: Qt sets it from the platform window's
    // geometry as it stands when it handles a resize event, which can be the geometry of the next one,
    // already applied by the platform, before that one's resize event comes.
    if (size != m_programSize && IsRoundingOnly(m_window, m_normalSize, size)) {
        // The widget is told of the size only when it differs from what the widget has: back from the
        // maximised state, for one.
        m_window->resize(m_normalSize);
        return true;
    }
    m_normalSize = size;
    return false;
}

} // namespace trasa
