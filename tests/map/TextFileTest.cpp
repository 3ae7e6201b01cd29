#include "TextFile.h"
#include "FailureText.h"
#include "TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace trasa;

namespace {

struct SplitCase {
    const char* name;
    QByteArray text;
    QByteArrayList lines;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsByTheLineBreakRules)
{
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines);
}

const QByteArray nul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Table, SplitLinesTest,
    ::testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"nul_first", nul + "abc\ndef", {}},
        SplitCase{"one_line_no_break", "abc", {"abc"}}, SplitCase{"one_line_crlf", "abc\r\n", {"abc"}},
        SplitCase{"one_line_cr", "abc\r", {"abc"}}, SplitCase{"one_line_lf", "abc\n", {"abc"}},
        SplitCase{"crlf", "ab\r\ncd", {"ab", "cd"}}, SplitCase{"lf", "ab\ncd", {"ab", "cd"}},
        SplitCase{"cr", "ab\rcd", {"ab", "cd"}}, SplitCase{"lf_cr", "ab\n\rcd", {"ab", "", "cd"}},
        SplitCase{"cr_cr", "ab\r\rcd", {"ab", "", "cd"}}, SplitCase{"lf_lf", "ab\n\ncd", {"ab", "", "cd"}},
        SplitCase{"crlf_crlf", "ab\r\n\r\ncd", {"ab", "", "cd"}},
        SplitCase{"two_breaks_at_end", "ab\r\n\r\n", {"ab", ""}},
        SplitCase{"lf_cr_at_end", "ab\n\r", {"ab", ""}}, SplitCase{"only_a_break", "\n", {""}},
        SplitCase{"only_crlf", "\r\n", {""}}, SplitCase{"only_lf_cr", "\n\r", {"", ""}},
        SplitCase{"nul_ends_the_text", "ab" + nul + "cd\nef", {"ab"}},
        SplitCase{"nul_after_a_break", "ab\n" + nul + "cd", {"ab"}},
        SplitCase{"nothing_trimmed", " a\t \v\f", {" a\t \v\f"}},
        SplitCase{"high_bytes_kept", "\xff\x80\xc3\n\x01", {"\xff\x80\xc3", "\x01"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(JoinLines, EndsEveryLineWithCrLf)
{
    EXPECT_EQ(JoinLines({}), QByteArray());
    EXPECT_EQ(JoinLines({""}), QByteArray("\r\n"));
    EXPECT_EQ(JoinLines({"1,0", "-2,3"}), QByteArray("1,0\r\n-2,3\r\n"));
}

TEST(ReadLines, ReadsTheWholeFile)
{
    TestFiles files;
    const QString name = files.write("map.txt", QByteArray("S.\r\n.C\n\rX"));
    EXPECT_EQ(ReadLines(name), QByteArrayList({"S.", ".C", "", "X"}));
}

TEST(ReadLines, FailsWithTheNameAsGiven)
{
    TestFiles files;
    const QString missing = files.path("missing.txt");
    EXPECT_EQ(FailureText([&] { ReadLines(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(FailureText([] { ReadLines(QString()); }), "Cannot open file ");
    const QString folder = files.path("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(FailureText([&] { ReadLines(folder); }), "Cannot open file " + folder);
}

TEST(WriteLines, CreatesAndReplacesTheFile)
{
    TestFiles files;
    const QString name = files.path("out.txt");
    WriteLines(name, {"0,0", "1,-1"});
    EXPECT_EQ(TestFiles::read(name), QByteArray("0,0\r\n1,-1\r\n"));
    WriteLines(name, {"2,0"});
    EXPECT_EQ(TestFiles::read(name), QByteArray("2,0\r\n"));
    EXPECT_EQ(QDir(files.path(".")).entryList(QDir::Files), QStringList({"out.txt"}));
}

TEST(WriteLines, FailsWithTheNameAndKeepsWhatWasThere)
{
    TestFiles files;
    EXPECT_EQ(FailureText([] { WriteLines(QString(), {"1,0"}); }), "Cannot create file ");
    const QString inMissingFolder = files.path("missing/out.txt");
    EXPECT_EQ(FailureText([&] { WriteLines(inMissingFolder, {"1,0"}); }),
              "Cannot create file " + inMissingFolder);
    const QString folder = files.path("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(FailureText([&] { WriteLines(folder, {"1,0"}); }), "Cannot create file " + folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
