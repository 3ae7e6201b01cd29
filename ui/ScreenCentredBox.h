#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QWindow>

namespace trasa {

// The room that a title bar keeps for its buttons (minimise, maximise, close) on each side of the title
// that it centres.
constexpr int TitleBarButtonsWidth = 80;

// The window hints of a box: a title bar with the title and a close button, and nothing else.
constexpr Qt::WindowFlags BoxWindowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                           Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A message box of the program. It belongs to the window that opens it, so that the platform keeps it
// above that window (a box of no window can end up behind it on Wayland, with the window taking no input);
// it comes in the middle of that window's screen where the platform lets a program place its windows,
// where Qt would put it over the window; and it is wide enough to show its title whole in its title bar.
// Its title bar has a close button and no buttons to minimise or maximise it. Where the title bar offers
// them all the same (Qt's own title bar on Wayland draws all three buttons whatever the hints), the box
// takes neither state: asked for one, it is shown again at once as it was, since a minimised box leaves
// the window that it blocks unusable until the user finds it, and a maximised one would not take the size.
class ScreenCentredBox : public QMessageBox {
public:
    ScreenCentredBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                     QWidget* owner);

    // The least width of a window whose title bar shows this title whole.
    static int WidthForTitle(const QString& title);

    // Shows the box modally until it is answered, however often it is minimised or maximised in between.
    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Told of every state that the box's platform window is set to, the title bar's requests included.
    void windowStateChanged(Qt::WindowState state);

    // Owned by the layout.
    QSpacerItem* m_titleRoom = nullptr;
    // The platform window whose states are followed.
    QPointer<QWindow> m_window;
    // Set when the box is to be hidden and shown again, and when it has been hidden for that.
    bool m_showAgain = false;
    bool m_hidden = false;
};

} // namespace trasa
