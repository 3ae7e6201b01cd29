#include "TextFile.h"
#include "FailureText.h"
#include "NativeFile.h"
#include "TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Lines of every length, with breaks of every kind, come back exactly: from a text of long lines, and from
// one of mostly empty lines (2 bytes or less a line), which gets the compact index, whose blocks of lines
// that start more than 64 KiB apart keep full offsets.
TEST(TextLines, KeepsEveryLineOfAnyShape)
{
    QByteArrayList mixed;
    for (int i = 0; i < 300; ++i)
        mixed.append(QByteArray(i % 7 == 0 ? 70000 + i : i % 5, char('a' + i % 26)));
    QByteArrayList mostlyEmpty;
    for (int i = 0; i < 64; ++i)
        mostlyEmpty.append(QByteArray(i % 32 == 0 ? 70000 : i % 5, 'w'));
    for (int i = 0; i < 300000; ++i)
        mostlyEmpty.append(i % 1000 == 0 ? QByteArray(i % 300, 'x') : QByteArray());
    for (const QByteArrayList& lines : {mixed, mostlyEmpty}) {
        QByteArray text;
        for (qsizetype i = 0; i < lines.size(); ++i)
            text += lines[i] + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        const TextLines split = SplitLines(text);
        EXPECT_EQ(split.size(), lines.size());
        EXPECT_TRUE(split == lines);
        EXPECT_EQ(split.toList(), lines);
        EXPECT_TRUE(TextLines(lines) == split);
    }
}

// Names go from bytes to text and back unchanged, whether they are UTF-8 or not.
TEST(FileNames, RoundTripAsBytes)
{
    for (const QByteArray& bytes : QByteArrayList{
             "plain.txt", "mapa \xc4\x8d.txt", "sol\xff.txt", "\xc0\xaf overlong", "\xed\xa0\x80 surrogate",
             "\xf0\x9f\x97\xba four bytes", "cut \xe2\x82", "\x80\xbf"}) {
        EXPECT_EQ(NativeName(NameFromNative(bytes)), bytes) << bytes.toHex().toStdString();
    }
    // Valid UTF-8 reads as the text it encodes.
    EXPECT_EQ(NameFromNative("mapa \xc4\x8d \xf0\x9f\x97\xba"),
              QString::fromUtf8("mapa \xc4\x8d \xf0\x9f\x97\xba"));
    EXPECT_NE(NameFromNative("sol\xff.txt"), NameFromNative("sol\xef\xbf\xbd.txt"));
}

// A stream of zeros has no text before its first NUL, so reading it ends at once.
TEST(ReadText, EndsAtTheFirstNulOfAStream)
{
    EXPECT_EQ(ReadText(QStringLiteral("/dev/zero")), QByteArray());
}

class StreamWaitTest : public ::testing::Test {
protected:
    void TearDown() override { SetStreamWait(StreamWait::Briefly); }
    TestFiles files;
};

// Reading without waiting takes a named pipe that has no writer as an empty text, at once.
TEST_F(StreamWaitTest, BriefReadOfAPipeWithoutAWriterIsEmpty)
{
    const QString pipe = files.path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    SetStreamWait(StreamWait::Briefly);
    EXPECT_EQ(ReadText(pipe), QByteArray());
    // Writing there fails at once too, without a reader to wait for.
    EXPECT_EQ(FailureText([&] { WriteLines(pipe, {"1,0"}); }), "Cannot create file " + pipe);
    EXPECT_TRUE(QFileInfo(pipe).exists());
}

// Reading to the end waits for a writer that is slow to come and slow to write.
TEST_F(StreamWaitTest, ReadToTheEndWaitsForTheWriter)
{
    const QString pipe = files.path("pipe");
    const QByteArray native = QFile::encodeName(pipe);
    ASSERT_EQ(::mkfifo(native.constData(), 0644), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int fd = ::open(native.constData(), O_WRONLY);
        if (fd < 0)
            return;
        (void)!::write(fd, "S.\n", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)!::write(fd, ".C\n", 3);
        ::close(fd);
    });
    SetStreamWait(StreamWait::UntilEnd);
    EXPECT_EQ(ReadLines(pipe), QByteArrayList({"S.", ".C"}));
    writer.join();
}

} // namespace
