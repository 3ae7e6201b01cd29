#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace trasa {

// A client connection to an X server, opened to ask whether the server answers, and closed when it goes. An
// X server that has no other client resets when its last client leaves and, while it resets, drops every
// client that is still connecting: held until the window's own connection is open, the question leaves the
// window nothing to run into.
class XConnection {
public:
    XConnection() = default;
    // Connects to the display of this name (DISPLAY's form); answers() says whether the server accepted.
    explicit XConnection(const QByteArray& display);
    XConnection(XConnection&& other) noexcept;
    XConnection& operator=(XConnection&& other) noexcept;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection();

    bool answers() const { return m_connection != nullptr; }
    void close();

private:
    void* m_library = nullptr;
    void* m_connection = nullptr;
    void (*m_disconnect)(void*) = nullptr;
};

// Which of Qt's platforms the window opens on. Where an X display answers (on a Wayland desktop that is
// XWayland) the window takes Qt's xcb platform, so that it opens where its layout puts it and its boxes come
// centred on the screen, which Wayland leaves to the compositor; where only a Wayland compositor answers it
// takes Qt's Wayland platform. A platform the user names (QT_QPA_PLATFORM or -platform) is always taken,
// unless every platform named needs a display and none of them answers.
struct PlatformChoice {
    // The platforms to try, in this order, separated by ";"; empty to leave the choice to Qt.
    QByteArray platforms;
    // Set when no display answers: one line that says what was tried, for the program to end with.
    QString failure;
    // The connection that found the X server answering, where one did; to be closed once the window's
    // platform has connected.
    XConnection x;
};

// The platforms that answer, the preferred one first: "xcb;wayland", "xcb", "wayland" or "".
QByteArray PreferredPlatforms(bool xAnswers, bool waylandAnswers);

// Whether a Wayland compositor accepts a connection on the socket of this name (WAYLAND_DISPLAY's form: a
// name in the runtime folder, or an absolute path).
bool WaylandCompositorAnswers(const QByteArray& display, const QByteArray& runtimeDir);

// The choice for Qt's arguments (the program's name first) and the environment. On systems without X or
// Wayland it leaves the choice to Qt.
PlatformChoice ChoosePlatform(const QByteArrayList& qtArguments);

} // namespace trasa
