/*
 * Turns the argument bytes of the command line into a CommandLine and supplies the texts for help,
 * version and wrong usage. ParseCommandLine goes through the arguments once and tries each as a
 * file name, as "--", as one of the program's options, then as one of Qt's; the first match
 * decides, and what matches nothing is a usage error. The OwnOptions table serves both the parser
 * and HelpText, so a new entry there is accepted and listed alike. Qt's options are only
 * recognised and copied on in order, since QApplication reads them itself.
 */
#include "CommandLine.h"

#include "NativeFile.h"
#include "SearchPace.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace trasa {

namespace {

// An option of the program: "--name" or "-s"; one with a value takes it as "--name VALUE", "--name=VALUE"
// or "-s VALUE".
struct OwnOption {
    const char* name;
    // Matched only by an argument of exactly two bytes, so short options can't be joined ("-hv")
    // or carry their value in the same argument.
    char shortName;        // 0 where it has none
    // Also decides whether ParseCommandLine takes a value for the option or refuses one.
    const char* valueName; // nullptr for an option without a value
    const char* help;
    // Takes the option with its value into the command line: the error line for a value it cannot take,
    // else empty.
    QString (*take)(CommandLine& line, const QString& value);
};

// HelpText lists the options in this order. Where an option with a value is repeated, the last one
// counts, as each take overwrites the field it sets.
const OwnOption OwnOptions[] = {
    {"help", 'h', nullptr, "print this help and exit",
     [](CommandLine& line, const QString&) {
         // Any request but Window makes ParseCommandLine return right after this option.
         line.request = CommandLine::Request::Help;
         return QString();
     }},
    {"version", 'v', nullptr, "print the version and exit",
     [](CommandLine& line, const QString&) {
         line.request = CommandLine::Request::Version;
         return QString();
     }},
    {"pace", 0, "N|full", "search at N expanded states a second (1 to 100000), or at full speed",
     [](CommandLine& line, const QString& value) {
         if (value == QLatin1String("full")) {
             line.pace = 0;
             return QString();
         }
         // Only plain digits pass, so a sign or a space is refused, and six of them at most
         // (999999) can't overflow an int: "0500" gives 500, "+500" is an error.
         const bool digits =
             !value.isEmpty() && value.size() <= 6 &&
             std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
         // What isn't a number becomes 0 and fails the range check below together with a typed
         // "0", so full speed is reached only by the word "full".
         const int pace = digits ? value.toInt() : 0;
         if (pace < 1 || pace > SearchPace::MaxPerSecond)
             return QStringLiteral("invalid pace '%1': give 1 to %2, or full")
                 .arg(value)
                 .arg(SearchPace::MaxPerSecond);
         line.pace = pace;
         return QString();
     }},
    {"search", 0, "routes|states",
     "search keeping every route apart (routes, the default) or taking each state once (states)",
     [](CommandLine& line, const QString& value) {
         if (value != QLatin1String("routes") && value != QLatin1String("states"))
             return QStringLiteral("invalid search '%1': give routes or states").arg(value);
         line.eachState = value == QLatin1String("states");
         return QString();
     }},
};

// Qt's own options, read by QApplication and its platform: with one dash or two, each followed by its value
// where it takes one.
struct QtOption {
    const char* name;
    bool takesValue;
};

// takesValue has to agree with what Qt consumes: if "style" were false here, "fusion" in "-style
// fusion" would be read as the map file.
constexpr QtOption QtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"display", true},         {"name", true},
    {"visual", true},          {"geometry", true},
    {"qwindowgeometry", true}, {"title", true},
    {"qwindowtitle", true},    {"icon", true},
    {"qwindowicon", true},     {"session", true},
    {"style", true},           {"stylesheet", true},
    {"reverse", false},        {"widgetcount", false},
    {"testability", false},    {"nograb", false},
    {"dograb", false},
};

// Qt's options that are written with their value after "=" in the same argument.
constexpr const char* QtOptionsWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

// Compares the whole name after the dashes, so "-style" is found here but "-style=fusion" is not;
// that form is left to IsQtOptionWithEquals.
const QtOption* FindQtOption(const QByteArray& argument)
{
    if (!argument.startsWith('-'))
        return nullptr;
    const QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
    for (const QtOption& option : QtOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

bool IsQtOptionWithEquals(const QByteArray& argument)
{
    const QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
    for (const char* prefix : QtOptionsWithEquals)
        if (argument.startsWith('-') && name.startsWith(prefix))
            return true;
    return false;
}

// The program's option that the argument names ("--name", "--name=VALUE" or "-s"), or nullptr.
const OwnOption* FindOwnOption(const QByteArray& argument)
{
    for (const OwnOption& option : OwnOptions) {
        if (argument.startsWith("--")) {
            // Cut at the first "=", so "--pace=500" gives "pace". The name must match in full;
            // abbreviations such as "--pa" are not accepted.
            const QByteArray name = argument.mid(2).split('=').constFirst();
            if (name == option.name)
                return &option;
        } else if (option.shortName && argument.size() == 2 && argument[0] == '-' &&
                   argument[1] == option.shortName) {
            return &option;
        }
    }
    return nullptr;
}

// The name made absolute. "." and empty parts are left out, as they name the folder they stand in; ".." is
// kept, since the parent of a folder reached through a link is not the folder that its path names.
QString AbsoluteName(const QString& name, const QString& currentDir)
{
    const QString joined = QDir::isAbsolutePath(name) ? name : currentDir + u'/' + name;
    const QStringList parts = joined.split(u'/');
    QStringList kept;
    // The last part stays even when empty or ".", so "maps/" keeps its closing slash. With
    // currentDir "/data", "./a//b/../m.txt" becomes "/data/a/b/../m.txt"; the empty part before
    // the leading slash is dropped too, and the return puts that slash back.
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (i + 1 == parts.size() || (!parts[i].isEmpty() && parts[i] != QLatin1String(".")))
            kept.append(parts[i]);
    return u'/' + kept.join(u'/');
}

CommandLine UsageError(const QString& line)
{
    // Starts from a fresh CommandLine, so nothing read before the error is handed on with it.
    CommandLine wrong;
    wrong.request = CommandLine::Request::UsageError;
    wrong.error = QStringLiteral("trasa: ") + line;
    return wrong;
}

} // namespace

CommandLine ParseCommandLine(const QByteArrayList& arguments, const QString& currentDir)
{
    CommandLine line;
    // QApplication needs a program name first, also where the system gave none.
    line.qtArguments.append(arguments.isEmpty() ? QByteArray("trasa") : arguments.constFirst());
    QStringList files;
    bool optionsEnd = false;
    // The body also advances i where an option takes the next argument as its value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        const QString text = NameFromNative(argument);
        // A lone "-" is a file name here, as is everything after "--": "-- -m.txt" names the file
        // "-m.txt".
        if (optionsEnd || argument == "-" || !argument.startsWith('-')) {
            files.append(text);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        if (const OwnOption* option = FindOwnOption(argument)) {
            // The option as error lines show it, without its value: "--pace=" is shown as
            // "--pace".
            const QString shown = option->shortName && !argument.startsWith("--")
                                      ? QStringLiteral("-") + QLatin1Char(option->shortName)
                                      : QStringLiteral("--") + QLatin1String(option->name);
            const qsizetype equals = argument.indexOf('=');
            QString value;
            if (!option->valueName) {
                if (equals >= 0)
                    return UsageError(QStringLiteral("option '%1' doesn't allow an argument").arg(shown));
            } else if (equals >= 0) {
                // "--pace=" gives an empty value, which is not a missing one: take gets it and
                // refuses it as invalid.
                value = NameFromNative(argument.mid(equals + 1));
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value even when it begins with a dash, so "--pace
                // --help" reports an invalid pace "--help".
                value = NameFromNative(arguments[++i]);
            } else {
                return UsageError(QStringLiteral("option '%1' requires an argument").arg(shown));
            }
            if (const QString wrong = option->take(line, value); !wrong.isEmpty())
                return UsageError(wrong);
            // Help and the version are given at once, whatever follows.
            if (line.request != CommandLine::Request::Window)
                return line;
            continue;
        }
        if (const QtOption* option = FindQtOption(argument)) {
            line.qtArguments.append(argument);
            if (option->takesValue) {
                if (i + 1 == arguments.size())
                    return UsageError(QStringLiteral("option '%1' requires an argument").arg(text));
                // Passed on as the bytes given, without going through text.
                line.qtArguments.append(arguments[++i]);
            }
            continue;
        }
        if (IsQtOptionWithEquals(argument)) {
            line.qtArguments.append(argument);
            continue;
        }
        return UsageError(QStringLiteral("unrecognized option '%1'").arg(text));
    }
    // Counted only after the loop, so "a b c --help" still prints the help. The error names the
    // first file too many.
    if (files.size() > 2)
        return UsageError(QStringLiteral("extra operand '%1'").arg(files[2]));
    if (files.size() > 0)
        line.mapFile = AbsoluteName(files[0], currentDir);
    if (files.size() > 1)
        line.solutionFile = AbsoluteName(files[1], currentDir);
    return line;
}

QString HelpText()
{
    QString text = QStringLiteral(
        "Usage: trasa [OPTIONS] [MAP [SOLUTION]]\n"
        "Opens the window that searches a route across a map drawn in characters.\n"
        "\n"
        "  MAP       the map file to load once the window shows, as \"Nacist mapu\" would\n"
        "  SOLUTION  the solution file that \"Zpracovat\" writes, as \"Vyber vystup\" would choose it\n"
        "\n"
        "Options:\n");
    for (const OwnOption& option : OwnOptions) {
        // Four spaces stand in for "-h, ", so that the long names line up.
        QString names = option.shortName ? QStringLiteral("-%1, ").arg(QLatin1Char(option.shortName))
                                         : QStringLiteral("    ");
        names += QStringLiteral("--") + QLatin1String(option.name);
        if (option.valueName)
            names += u' ' + QLatin1String(option.valueName);
        // A negative width pads on the right: "-h, --help" gets 8 spaces to reach 18. Longer names
        // aren't cut, so the 26 characters of "--search" with its value push their help text
        // further right.
        text += QStringLiteral("  %1  %2\n").arg(names, -18).arg(QLatin1String(option.help));
    }
    text +=
        QStringLiteral("\n"
                       "Keys of the window, also items of the map area's context menu (the right mouse\n"
                       "button on the map, or the menu key):\n"
                       "  F2  Details  the start and goals outlined, the queued states marked, the next\n"
                       "               state framed with its move, the route found, a readout and legend\n"
                       "  F3  Slower   the next slower pace\n"
                       "  F4  Faster   the next faster pace, up to full speed\n"
                       "  F5  Pause    pauses the search, or lets it go on\n"
                       "  F6  Step     while paused, expands exactly one more state\n"
                       "  F7  Stop     ends the search, writing nothing\n"
                       "\n"
                       "Qt's own options, such as -platform NAME and -display DISPLAY, are passed on to Qt.\n"
                       "\n"
                       "Exit status: 0 the window was closed, 1 a failure such as no display to open it on,\n"
                       "2 wrong usage.\n");
    return text;
}

QString VersionText()
{
    // TRASA_VERSION has to be a string literal, as it is joined to its neighbours when compiled.
    return QStringLiteral("trasa " TRASA_VERSION "\n");
}

QString UsageHint()
{
    return QStringLiteral("Try 'trasa --help' for more information.\n");
}

} // namespace trasa
