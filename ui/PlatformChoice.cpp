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

bool XDisplayAnswers(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    // libxcb is loaded only to ask, as Qt's xcb platform loads it, so that the program needs no X library
    // where there is none: without it no X display can answer.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return false;
    struct Connection;
    using Connect = Connection* (*)(const char*, int*);
    using HasError = int (*)(Connection*);
    using Disconnect = void (*)(Connection*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect && hasError && disconnect) {
        Connection* connection = connect(display.constData(), nullptr);
        // xcb_connect never gives null; a failed connection is one that has an error.
        answers = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    dlclose(xcb);
    return answers;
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
QString NamedPlatformsFailure(const QByteArray& named, const QByteArray& xDisplay)
{
    QStringList tried;
    for (const QByteArray& entry : named.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name == "xcb") {
            if (XDisplayAnswers(xDisplay))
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
        choice.failure = NamedPlatformsFailure(named, xDisplay.isNull() ? display : xDisplay);
        return choice;
    }
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // A compositor that hands its client a connection of its own (WAYLAND_SOCKET) is taken at its word:
    // asking would use that connection up.
    const bool waylandSocket = !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
    const bool xAnswers = XDisplayAnswers(display);
    const bool waylandAnswers =
        waylandSocket || WaylandCompositorAnswers(wayland, qgetenv("XDG_RUNTIME_DIR"));
    PlatformChoice choice;
    choice.platforms = PreferredPlatforms(xAnswers, waylandAnswers);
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

bool XDisplayAnswers(const QByteArray&)
{
    return false;
}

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
