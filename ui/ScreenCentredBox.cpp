#include "ScreenCentredBox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace trasa {

ScreenCentredBox::ScreenCentredBox(Icon icon, const QString& title, const QString& text,
                                   StandardButtons buttons, QWidget* owner)
    : QMessageBox(icon, title, text, buttons, owner, BoxWindowFlags)
{
}

int ScreenCentredBox::exec()
{
    for (;;) {
        m_showAgain = false;
        m_hidden = false;
        const int result = QMessageBox::exec();
        if (!m_hidden)
            return result;
        // Shown again in the normal state. The box and its platform window may each hold the state that was
        // asked for: a platform that did not put the window in it has not told of the normal state.
        setWindowState(Qt::WindowNoState);
        if (m_window)
            m_window->setWindowStates(Qt::WindowNoState);
    }
}

void ScreenCentredBox::windowStateChanged(Qt::WindowState state)
{
    if (state != Qt::WindowMinimized && state != Qt::WindowMaximized && state != Qt::WindowFullScreen)
        return;
    if (m_showAgain)
        return;
    // On Wayland a client can neither see that the compositor has minimised its window nor bring it back;
    // and a box of fixed size that the compositor has maximised ends the program at its next frame, since it
    // does not take the size asked for (weston 10 calls that a protocol error). The box is hidden before
    // the compositor's answer is handled, which ends the modal loop, and exec() shows it anew. Not at once,
    // since the title bar that asked for the state is still handling its click.
    m_showAgain = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Unless it has been answered meanwhile.
            if (isVisible()) {
                m_hidden = true;
                hide();
            }
        },
        Qt::QueuedConnection);
}

int ScreenCentredBox::WidthForTitle(const QString& title)
{
    // Title bars draw in the system's title font, or larger; 14 pixels is the least seen.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    if (QFontInfo(font).pixelSize() < 14)
        font.setPixelSize(14);
    return QFontMetrics(font).horizontalAdvance(title) + 2 * TitleBarButtonsWidth;
}

void ScreenCentredBox::showEvent(QShowEvent* event)
{
    // QMessageBox fixes its size to its layout's least size when it is shown: a row as wide as the title
    // needs widens that, whatever else the layout holds.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()); grid && !m_titleRoom) {
        m_titleRoom =
            new QSpacerItem(WidthForTitle(windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addItem(m_titleRoom, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (QWindow* window = windowHandle(); window && window != m_window) {
        m_window = window;
        connect(window, &QWindow::windowStateChanged, this, &ScreenCentredBox::windowStateChanged);
    }
    QMessageBox::showEvent(event);
    const QWidget* window = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace trasa
