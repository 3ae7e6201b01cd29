#include "CommandLine.h"
#include "NativeFile.h"
#include "PlatformChoice.h"
#include "ProgramTitle.h"
#include "ScreenFit.h"
#include "Unit1.h"

#include <QApplication>
#include <QByteArrayList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

using trasa::PrintTo;

// The working folder as its bytes name it; empty where it cannot be known (it was removed).
QString CurrentFolder()
{
    QByteArray folder(4096, '\0');
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    return trasa::NameFromNative(folder.constData());
}

} // namespace

// Reads the command line before any display is opened, builds and shows the window, opens the files given on
// the command line and runs the event loop until the window is closed.
int main(int argc, char** argv)
{
    QByteArrayList given;
    for (int i = 0; i < argc; ++i)
        given.append(argv[i]);
    const trasa::CommandLine line = trasa::ParseCommandLine(given, CurrentFolder());
    switch (line.request) {
    case trasa::CommandLine::Request::Help:
    case trasa::CommandLine::Request::Version:
        if (PrintTo(stdout, line.request == trasa::CommandLine::Request::Help ? trasa::HelpText()
                                                                              : trasa::VersionText()))
            return 0;
        PrintTo(stderr, QStringLiteral("trasa: cannot write to standard output\n"));
        return 1;
    case trasa::CommandLine::Request::UsageError:
        PrintTo(stderr, line.error + u'\n' + trasa::UsageHint());
        return 2;
    case trasa::CommandLine::Request::Window:
        break;
    }
    // Qt would try Wayland first wherever WAYLAND_DISPLAY is set, and give up on a display that does not
    // answer with an abort and several lines of advice.
    trasa::PlatformChoice choice = trasa::ChoosePlatform(line.qtArguments);
    if (!choice.failure.isEmpty()) {
        std::fprintf(stderr, "trasa: %s\n", choice.failure.toLocal8Bit().constData());
        return 1;
    }
    // Qt is given its own options alone: a file name is never taken for one of them.
    QByteArrayList qtArguments = line.qtArguments;
    std::vector<char*> arguments;
    for (QByteArray& argument : qtArguments)
        arguments.push_back(argument.data());
    QByteArray platformOption("-platform");
    QByteArray platforms = choice.platforms;
    if (!platforms.isEmpty())
        arguments.insert(arguments.begin() + 1, {platformOption.data(), platforms.data()});
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    // A file-size limit makes writing the solution fail, reported as such, instead of ending the program.
    trasa::IgnoreFileSizeSignal();
    QApplication application(count, arguments.data());
    // The platform has connected: the X server that answered the question has a client other than it.
    choice.x.close();
    trasa::IdentifyApplication();
    int result = 0;
    {
        trasa::TForm1 window;
        trasa::KeepWholeOnScreen(&window);
        window.OpenOnceShown(line.mapFile, line.solutionFile);
        window.pace().setPerSecond(line.pace);
        window.setEachState(line.eachState);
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
