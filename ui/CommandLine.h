#pragma once

#include <QByteArrayList>
#include <QString>

namespace trasa {

// The window program's command line, "trasa [OPTIONS] [MAP [SOLUTION]]", as read before any display is
// opened, so that help, the version and a wrong usage need none.
struct CommandLine {
    enum class Request {
        // Open the window.
        Window,
        // Print HelpText() and end with status 0.
        Help,
        // Print VersionText() and end with status 0.
        Version,
        // Print error, then the pointer to --help, and end with status 2, without a window.
        UsageError,
    };
    Request request = Request::Window;
    // For a usage error: the one line that says what is wrong, "trasa: " first, without a line break.
    QString error;
    // The map and the solution file as absolute paths, as the file dialogs hold them; empty where not given.
    QString mapFile;
    QString solutionFile;
    // The pace of the window's searches: expanded states a second, 0 for full speed (the default).
    qint32 pace = 0;
    // Whether the window's searches take each state once ("--search states") in place of keeping every route
    // apart ("--search routes", the default).
    bool eachState = false;
    // The program's own name and Qt's options (-platform NAME, -display NAME, ...) with their values, as
    // given and in their order: the arguments for QApplication.
    QByteArrayList qtArguments;
};

// Reads the arguments as the bytes of the command line, the program's name first. Relative file names are
// taken from currentDir.
CommandLine ParseCommandLine(const QByteArrayList& arguments, const QString& currentDir);

// The usage: the synopsis, the arguments, every option of the program and the exit statuses.
QString HelpText();
// "trasa VERSION".
QString VersionText();
// The line that follows a usage error.
QString UsageHint();

} // namespace trasa
