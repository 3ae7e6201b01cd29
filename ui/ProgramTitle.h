#pragma once

#include <QString>

namespace trasa {

// The program's title as the executable's file name gives it: the name without its folder, cut before its
// first ".", every character after the first in lower case ("MAPS.EXE" gives "Maps").
QString ProgramTitle(const QString& executablePath);

// Gives the application object the title of the running executable; message boxes are captioned with it.
void TakeProgramTitle();

// Gives the application object what identifies the program on the desktop: the title above and the desktop
// entry "trasa", by which Wayland compositors match the window to trasa.desktop and its icon.
void IdentifyApplication();

} // namespace trasa
