#pragma once

#include <QGuiApplication>
#include <QString>

// What a window test can ask of the platform it runs on. Wayland leaves the place of every window to the
// compositor: a client can neither put a window at a point of the screen nor learn where it is, and it cannot
// read back what the screen shows. X and the offscreen platform allow all of it.
inline bool PlatformPlacesWindows()
{
    return QGuiApplication::platformName() != QStringLiteral("wayland");
}

inline bool PlatformReadsScreenBack()
{
    return QGuiApplication::platformName() != QStringLiteral("wayland");
}
