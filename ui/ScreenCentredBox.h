#pragma once

#include <QMessageBox>
#include <QSpacerItem>

namespace trasa {

// The room that a title bar keeps for its buttons (minimise, maximise, close) on each side of the title
// that it centres.
constexpr int TitleBarButtonsWidth = 80;

// A message box of the program. It belongs to the window that opens it, so that the platform keeps it
// above that window (a box of no window can end up behind it on Wayland, with the window taking no input);
// it comes in the middle of that window's screen where the platform lets a program place its windows,
// where Qt would put it over the window; and it is wide enough to show its title whole in its title bar.
class ScreenCentredBox : public QMessageBox {
public:
    ScreenCentredBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                     QWidget* owner);

    // The least width of a window whose title bar shows this title whole.
    static int WidthForTitle(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Owned by the layout.
    QSpacerItem* m_titleRoom = nullptr;
};

} // namespace trasa
