#include "KeptWindowSize.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace trasa {

KeptWindowSize::KeptWindowSize(QWidget* window) : QObject(window), m_widget(window)
{
    m_widget->installEventFilter(this);
}

bool KeptWindowSize::IsRoundingOnly(const QWindow* window, QSize from, QSize to)
{
    if (from == to || std::abs(to.width() - from.width()) > 1 || std::abs(to.height() - from.height()) > 1)
        return false;
    if (QGuiApplication::platformName() != QLatin1String("wayland") || window->devicePixelRatio() == 1.0)
        return false;
    return !(window->windowStates() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool KeptWindowSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        // The platform window exists from the first showing on (or from an earlier winId()).
        if (event->type() == QEvent::Show && !m_window && m_widget->windowHandle()) {
            m_window = m_widget->windowHandle();
            m_window->installEventFilter(this);
        }
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Resize && event->spontaneous()) {
        const QSize kept = m_widget->size();
        if (IsRoundingOnly(m_window, kept, static_cast<QResizeEvent*>(event)->size())) {
            m_window->resize(kept);
            return true;
        }
    }
    return false;
}

} // namespace trasa
