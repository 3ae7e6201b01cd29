#include "PlatformChoice.h"

#include <QByteArrayList>
#include <QStringList>
#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define TRASA_X_AND_WAYLAND 1
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#endif

namespace trasa {

QByteArray PreferredPlatforms(bool xAnswers, bool waylandAnswers)
{
    QByteArrayList platforms;
    if (xAnswers)
        platforms.append("xcb");
    if (waylandAnswers)
        platforms.append("wayland");
    return platforms.join(';');
}

#ifdef TRASA_X_AND_WAYLAND

XConnection::XConnection(const QByteArray& display)
{
    if (display.isEmpty())
        return;
    // libxcb is loaded only to ask, as Qt's xcb platform loads it, so that the program needs no X library
    // where there is none: without it no X display can answer.
    m_library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!m_library)
        return;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(m_library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(m_library, "xcb_connection_has_error"));
    m_disconnect = reinterpret_cast<void (*)(void*)>(dlsym(m_library, "xcb_disconnect"));
    void* connection = connect && hasError && m_disconnect ? connect(display.constData(), nullptr) : nullptr;
    // xcb_connect never gives null; a failed connection is one that has an error, and is freed all the same.
    if (connection && hasError(connection) == 0) {
        m_connection = connection;
        return;
    }
    if (connection)
        m_disconnect(connection);
    close();
}

XConnection::XConnection(XConnection&& other) noexcept
    : m_library(std::exchange(other.m_library, nullptr)),
      m_connection(std::exchange(other.m_connection, nullptr)),
      m_disconnect(std::exchange(other.m_disconnect, nullptr))
{
}

XConnection& XConnection::operator=(XConnection&& other) noexcept
{
    if (this != &other) {
        close();
        m_library = std::exchange(other.m_library, nullptr);
        m_connection = std::exchange(other.m_connection, nullptr);
        m_disconnect = std::exchange(other.m_disconnect, nullptr);
    }
    return *this;
}

XConnection::~XConnection()
{
    close();
}

void XConnection::close()
{
    if (m_connection)
        m_disconnect(std::exchange(m_connection, nullptr));
    if (m_library)
        dlclose(std::exchange(m_library, nullptr));
    m_disconnect = nullptr;
}

bool WaylandCompositorAnswers(const QByteArray& display, const QByteArray& runtimeDir)
{
    if (display.isEmpty())
        return false;
    QByteArray path = display;
    if (!display.startsWith('/')) {
        if (runtimeDir.isEmpty())
            return false;
        path = runtimeDir + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(address.sun_path) || path.contains('\0'))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return answers;
}

namespace {

// The value of Qt's option of this name (with one dash or two) in the arguments; the last one counts, as Qt
// reads them in order. Null where it is not given.
QByteArray QtOptionValue(const QByteArrayList& arguments, const char* name)
{
    QByteArray value;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (argument.startsWith('-') && argument.mid(argument.startsWith("--") ? 2 : 1) == name)
            value = arguments[++i];
    }
    return value;
}

QString NoXServer(const QByteArray& display)
{
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    return QStringLiteral("no X server answers on DISPLAY %1").arg(QString::fromLocal8Bit(display));
}

QString NoCompositor(const QByteArray& display)
{
    return QStringLiteral("no Wayland compositor answers on WAYLAND_DISPLAY %1")
        .arg(QString::fromLocal8Bit(display));
}

// For platforms that the user names (a ";" list of names, each perhaps with ":options"): why none of them
// can open the window, naming each; empty where one of them answers or is a platform that needs no display
// or that this program cannot ask, which is left to Qt.
// An X server that answers leaves its connection in x.
QString NamedPlatformsFailure(const QByteArray& named, const QByteArray& xDisplay, XConnection& x)
{
    QStringList tried;
    for (const QByteArray& entry : named.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name == "xcb") {
            x = XConnection(xDisplay);
            if (x.answers())
                return {};
            tried.append(QStringLiteral("platform xcb: ") + NoXServer(xDisplay));
        } else if (name.startsWith("wayland")) {
            if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
                return {};
            // Qt's Wayland platform takes wayland-0 where no display is named.
            QByteArray display = qgetenv("WAYLAND_DISPLAY");
            if (display.isEmpty())
                display = "wayland-0";
            if (WaylandCompositorAnswers(display, qgetenv("XDG_RUNTIME_DIR")))
                return {};
            tried.append(QStringLiteral("platform ") + QString::fromLocal8Bit(name) + QStringLiteral(": ") +
                         NoCompositor(display));
        } else if (!name.isEmpty()) {
            return {};
        }
    }
    if (tried.isEmpty())
        return {};
    return QStringLiteral("no display to open the window on (%1)").arg(tried.join(QStringLiteral(", ")));
}

} // namespace

PlatformChoice ChoosePlatform(const QByteArrayList& qtArguments)
{
    const QByteArray display = qgetenv("DISPLAY");
    // Qt takes -platform before QT_QPA_PLATFORM, and its xcb platform takes -display before DISPLAY.
    QByteArray named = QtOptionValue(qtArguments, "platform");
    if (named.isNull())
        named = qgetenv("QT_QPA_PLATFORM");
    if (!named.isEmpty()) {
        const QByteArray xDisplay = QtOptionValue(qtArguments, "display");
        PlatformChoice choice;
        choice.failure = NamedPlatformsFailure(named, xDisplay.isNull() ? display : xDisplay, choice.x);
        return choice;
    }
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // A compositor that hands its client a connection of its own (WAYLAND_SOCKET) is taken at its word:
    // asking would use that connection up.
    const bool waylandSocket = !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
    PlatformChoice choice;
    choice.x = XConnection(display);
    const bool waylandAnswers =
        waylandSocket || WaylandCompositorAnswers(wayland, qgetenv("XDG_RUNTIME_DIR"));
    choice.platforms = PreferredPlatforms(choice.x.answers(), waylandAnswers);
    if (!choice.platforms.isEmpty())
        return choice;
    if (display.isEmpty() && wayland.isEmpty()) {
        choice.failure =
            QStringLiteral("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return choice;
    }
    QStringList tried;
    if (!display.isEmpty())
        tried.append(NoXServer(display));
    if (!wayland.isEmpty())
        tried.append(NoCompositor(wayland));
    choice.failure =
        QStringLiteral("no display to open the window on (%1)").arg(tried.join(QStringLiteral(", ")));
    return choice;
}

#else

XConnection::XConnection(const QByteArray&) {}
XConnection::XConnection(XConnection&&) noexcept {}
XConnection& XConnection::operator=(XConnection&&) noexcept
{
    return *this;
}
XConnection::~XConnection() = default;
void XConnection::close() {}

bool WaylandCompositorAnswers(const QByteArray&, const QByteArray&)
{
    return false;
}

PlatformChoice ChoosePlatform(const QByteArrayList&)
{
    return {};
}

#endif

} // namespace trasa
