/*
 * Checks how a command line becomes a request, two file names, the options left for Qt, a pace and
 * a search choice, and what the help, version and usage-hint texts contain. A table of cases feeds
 * one parameterized test, which parses each argument list against a fixed folder and compares the
 * result with the row. The parser takes the folder as an argument, so no row depends on where the
 * tests run. Two separate tests cover an entirely empty argument list and the fixed texts; they
 * share no state with the table.
 */
#include "CommandLine.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace trasa;

namespace {

using Request = CommandLine::Request;

// The folder that relative names are taken from, with a non-ASCII letter and a space in it.
const QString Here = QStringLiteral("/home/user/m\u00e1 mapy");

// Rows fill these fields by position, so a new field belongs at the end with a default; inserted
// earlier, it would shift the values of the rows below.
struct LineCase {
    const char* name;
    QByteArrayList arguments; // after the program's name
    Request request;
    // Null means that no error is expected, which the test turns into an empty string before
    // comparing.
    const char* error; // for a usage error, after "trasa: "
    QString mapFile;
    QString solutionFile;
    QByteArrayList qtArguments; // after the program's name
    // 0 is expected both without a pace option and for "full"; a numeric pace runs from 1 to
    // 100000.
    qint32 pace = 0;
    bool eachState = false;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in a
// failure, instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class Parse : public ::testing::TestWithParam<LineCase> {};

TEST_P(Parse, GivesTheRequestTheFilesAndQtsOptions)
{
    const LineCase& c = GetParam();
    // The parser gets the program's name as its first element, as in argv, so the rows list only
    // what follows it.
    const CommandLine line = ParseCommandLine(QByteArrayList{"/usr/bin/trasa"} + c.arguments, Here);
    // Arguments are judged from left to right: help before an unknown option gives Help, the
    // reverse gives UsageError. A surplus file does not end the reading, so "a b c --help" still
    // gives Help.
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.error.toStdString(), c.error ? std::string("trasa: ") + c.error : std::string());
    // For help, version and usage errors the remaining fields are not compared, so what their rows
    // hold there has no effect.
    if (c.request != Request::Window)
        return;
    // A relative name is joined to the folder; "." parts and doubled slashes go, but ".." stays:
    // ".//a/./b/../m.txt" becomes "/a/b/../m.txt" below it. An absolute name is kept, and a
    // missing one leaves the string empty.
    EXPECT_EQ(line.mapFile.toStdString(), c.mapFile.toStdString());
    EXPECT_EQ(line.solutionFile.toStdString(), c.solutionFile.toStdString());
    // Qt's options keep their order and values, and a value is not mistaken for a file: "-platform
    // m.txt" passes both words on and leaves the map name empty.
    EXPECT_EQ(line.qtArguments, QByteArrayList{"/usr/bin/trasa"} + c.qtArguments);
    // The last pace given wins: "--pace 10 --pace full" ends as 0.
    EXPECT_EQ(line.pace, c.pace);
    // Here too the last one wins: "--search=states --search routes" ends as false.
    EXPECT_EQ(line.eachState, c.eachState);
}

// The lambda at the end makes each row's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores. In the row with bytes that are not UTF-8, the byte
// 0xE1 is expected as the single unit 0xDC00 + 0xE1 = 0xDCE1.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        LineCase{"nothing", {}, Request::Window, nullptr, {}, {}, {}},
        LineCase{"map_relative",
                 {"maps/walled-room.txt"},
                 Request::Window,
                 nullptr,
                 Here + "/maps/walled-room.txt",
                 {},
                 {}},
        LineCase{"map_and_solution",
                 {"/tmp/m.txt", "out.txt"},
                 Request::Window,
                 nullptr,
                 "/tmp/m.txt",
                 Here + "/out.txt",
                 {}},
        LineCase{"dot_parts_left_out_dot_dot_kept",
                 {".//a/./b/../m.txt"},
                 Request::Window,
                 nullptr,
                 Here + "/a/b/../m.txt",
                 {},
                 {}},
        LineCase{"trailing_slash_kept", {"maps/"}, Request::Window, nullptr, Here + "/maps/", {}, {}},
        LineCase{"dash_is_a_file", {"-"}, Request::Window, nullptr, Here + "/-", {}, {}},
        LineCase{"after_double_dash_everything_is_a_file",
                 {"--", "--help", "-platform"},
                 Request::Window,
                 nullptr,
                 Here + "/--help",
                 Here + "/-platform",
                 {}},
        LineCase{"bytes_that_are_not_utf8",
                 {"m\xe1.txt"},
                 Request::Window,
                 nullptr,
                 Here + "/m" + QChar(0xDCE1) + ".txt",
                 {},
                 {}},
        LineCase{"help", {"--help"}, Request::Help, nullptr, {}, {}, {}},
        LineCase{"help_short", {"-h"}, Request::Help, nullptr, {}, {}, {}},
        LineCase{"version", {"--version"}, Request::Version, nullptr, {}, {}, {}},
        LineCase{"version_short", {"-v"}, Request::Version, nullptr, {}, {}, {}},
        LineCase{
            "help_before_a_wrong_option", {"--help", "--no-such-option"}, Request::Help, nullptr, {}, {}, {}},
        LineCase{"help_with_three_files", {"a", "b", "c", "--help"}, Request::Help, nullptr, {}, {}, {}},
        LineCase{"wrong_option_before_help",
                 {"--no-such-option", "--help"},
                 Request::UsageError,
                 "unrecognized option '--no-such-option'",
                 {},
                 {},
                 {}},
        LineCase{"wrong_short_option", {"-x"}, Request::UsageError, "unrecognized option '-x'", {}, {}, {}},
        LineCase{
            "grouped_short_options", {"-hv"}, Request::UsageError, "unrecognized option '-hv'", {}, {}, {}},
        LineCase{"value_to_an_option_without_one",
                 {"--version=2"},
                 Request::UsageError,
                 "option '--version' doesn't allow an argument",
                 {},
                 {},
                 {}},
        LineCase{"third_file", {"a", "b", "c"}, Request::UsageError, "extra operand 'c'", {}, {}, {}},
        LineCase{"qt_options_with_values",
                 {"-platform", "xcb", "m.txt", "-display", ":7", "--style", "fusion"},
                 Request::Window,
                 nullptr,
                 Here + "/m.txt",
                 {},
                 {"-platform", "xcb", "-display", ":7", "--style", "fusion"}},
        LineCase{"qt_options_without_values_and_with_equals",
                 {"-reverse", "-style=fusion", "m.txt", "-qmljsdebugger=port:1234", "s.txt"},
                 Request::Window,
                 nullptr,
                 Here + "/m.txt",
                 Here + "/s.txt",
                 {"-reverse", "-style=fusion", "-qmljsdebugger=port:1234"}},
        LineCase{"a_qt_options_value_is_no_file",
                 {"-platform", "m.txt"},
                 Request::Window,
                 nullptr,
                 {},
                 {},
                 {"-platform", "m.txt"}},
        LineCase{"qt_option_without_its_value",
                 {"m.txt", "-platform"},
                 Request::UsageError,
                 "option '-platform' requires an argument",
                 {},
                 {},
                 {}},
        LineCase{"pace", {"--pace", "100", "m.txt"}, Request::Window, nullptr, Here + "/m.txt", {}, {}, 100},
        LineCase{
            "pace_with_equals_at_its_most", {"--pace=100000"}, Request::Window, nullptr, {}, {}, {}, 100000},
        LineCase{"pace_full", {"--pace", "10", "--pace", "full"}, Request::Window, nullptr, {}, {}, {}, 0},
        LineCase{"pace_of_none",
                 {"--pace", "0"},
                 Request::UsageError,
                 "invalid pace '0': give 1 to 100000, or full",
                 {},
                 {},
                 {}},
        LineCase{"pace_too_fast",
                 {"--pace=100001"},
                 Request::UsageError,
                 "invalid pace '100001': give 1 to 100000, or full",
                 {},
                 {},
                 {}},
        LineCase{"pace_not_a_number",
                 {"--pace", "+5"},
                 Request::UsageError,
                 "invalid pace '+5': give 1 to 100000, or full",
                 {},
                 {},
                 {}},
        LineCase{"pace_without_its_value",
                 {"--pace"},
                 Request::UsageError,
                 "option '--pace' requires an argument",
                 {},
                 {},
                 {}},
        LineCase{"search_states",
                 {"--search", "states", "m.txt"},
                 Request::Window,
                 nullptr,
                 Here + "/m.txt",
                 {},
                 {},
                 0,
                 true},
        LineCase{"search_routes_last",
                 {"--search=states", "--search", "routes"},
                 Request::Window,
                 nullptr,
                 {},
                 {},
                 {},
                 0,
                 false},
        LineCase{"search_of_another_name",
                 {"--search", "state"},
                 Request::UsageError,
                 "invalid search 'state': give routes or states",
                 {},
                 {},
                 {}},
        LineCase{"search_without_its_value",
                 {"--search"},
                 Request::UsageError,
                 "option '--search' requires an argument",
                 {},
                 {},
                 {}},
        LineCase{"qt_option_with_equals_that_takes_none",
                 {"--platform=xcb"},
                 Request::UsageError,
                 "unrecognized option '--platform=xcb'",
                 {},
                 {},
                 {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A plain test may share the name Parse with the fixture, because the table's tests run under the
// suite name Table/Parse.
TEST(Parse, TheProgramsNameIsKeptWhereTheSystemGaveNone)
{
    // With an empty list there is no first element to copy, yet Qt's arguments must still begin
    // with a program name.
    EXPECT_EQ(ParseCommandLine({}, Here).qtArguments, QByteArrayList{"trasa"});
}

// The help names every option the parser takes, and the version is the program's name and version.
TEST(Usage, HelpAndVersionSayWhatTheProgramTakes)
{
    const QString help = HelpText();
    EXPECT_TRUE(help.startsWith("Usage: trasa [OPTIONS] [MAP [SOLUTION]]\n"));
    // The failing option is printed, since the loop checks them all through one expectation.
    for (const char* option :
         {"-h, --help", "-v, --version", "--pace N|full", "--search routes|states", "-platform"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // Together these three checks demand exactly one line, ended by its newline, without fixing
    // the version number.
    EXPECT_TRUE(VersionText().startsWith("trasa "));
    EXPECT_TRUE(VersionText().endsWith('\n'));
    EXPECT_EQ(VersionText().count('\n'), 1);
    // The hint carries its own newline, so it can follow an error message as a line of its own.
    EXPECT_EQ(UsageHint(), "Try 'trasa --help' for more information.\n");
}

} // namespace
