#include "NativeFile.h"
#include "ProgramTitle.h"
#include "Unit1.h"

#include <QApplication>

#include <cstdio>

namespace {

// Whether the window has anything to be shown on. On X and Wayland systems a display is named by DISPLAY or
// WAYLAND_DISPLAY unless a platform is chosen outright (QT_QPA_PLATFORM or Qt's -platform argument);
// elsewhere the system always has one.
bool HasDisplay(int argc, char** argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    return false;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#endif
}

} // namespace

// The program takes no command line of its own: start-up builds and shows the window and runs the event
// loop until the window is closed.
int main(int argc, char** argv)
{
    if (!HasDisplay(argc, argv)) {
        // Without this Qt gives up on its own with an abort and several lines of advice.
        std::fputs("trasa: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    // A file-size limit makes writing the solution fail, reported as such, instead of ending the program.
    trasa::IgnoreFileSizeSignal();
    QApplication application(argc, argv);
    trasa::IdentifyApplication();
    int result = 0;
    {
        trasa::TForm1 window;
        window.show();
        result = QApplication::exec();
        // Leaving this block releases the search queue, then the map grid, with the window.
    }
    return result;
}
