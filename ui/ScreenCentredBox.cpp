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
    : QMessageBox(icon, title, text, buttons, owner)
{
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
