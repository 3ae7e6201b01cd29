#include "NativeFile.h"
#include "PlatformChoice.h"
#include "ProgramTitle.h"
#include "Unit1.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <vector>

// The program takes no command line of its own: start-up builds and shows the window and runs the event
// loop until the window is closed.
int main(int argc, char** argv)
{
    // Qt would try Wayland first wherever WAYLAND_DISPLAY is set, and give up on a display that does not
    // answer with an abort and several lines of advice.
    const trasa::PlatformChoice choice = trasa::ChoosePlatform(argc, argv);
    if (!choice.failure.isEmpty()) {
        std::fprintf(stderr, "trasa: %s\n", choice.failure.toLocal8Bit().constData());
        return 1;
    }
    std::vector<char*> arguments(argv, argv + argc);
    QByteArray platformOption("-platform");
    QByteArray platforms = choice.platforms;
    if (!platforms.isEmpty())
        arguments.insert(arguments.begin() + 1, {platformOption.data(), platforms.data()});
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    // A file-size limit makes writing the solution fail, reported as such, instead of ending the program.
    trasa::IgnoreFileSizeSignal();
    QApplication application(count, arguments.data());
    trasa::IdentifyApplication();
    int result = 0;
    {
        trasa::TForm1 window;
        window.show();
        result = QApplication::exec();
        // Leaving this block releases the search queue, then the map grid, with the window.
    }
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt's Wayland platform (Qt 6.4) now and then never returns from its teardown: the display waits for
        // its event thread, which waits in libwayland for a read that never comes, and the program would
        // stay on with its window gone. Nothing is left to do but end.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(result);
    }
    return result;
}
