#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdio>

// Reading and writing whole files through the system's own calls, where Qt's file classes would change a
// name, replace a device or a pipe, or wait without end.
namespace trasa {

// File names are bytes. A byte that is not part of valid UTF-8 is held in the QString as the code unit
// U+DC00 + byte (no valid UTF-8 decodes to one), so a name survives the way to a QString and back exactly.
QString NameFromNative(QByteArrayView bytes);
QByteArray NativeName(QStringView name);

// Writes the text to the stream, every file name in it as the exact bytes it was given as, and flushes it.
// True when all of it got out.
bool PrintTo(std::FILE* stream, QStringView text);

// Whether reading a pipe or a device waits for its data: the solver reads such a map to its end, the window
// takes what the stream has at the moment (and waits a moment for more) so that it never hangs.
enum class StreamWait { UntilEnd, Briefly };
void SetStreamWait(StreamWait wait);

// The bytes of the file up to its end or its first NUL, whichever comes first, so a stream of zeros ends at
// once. Fails with "Cannot open file <name>" or "Cannot read file <name>", with the system's reason.
QByteArray ReadText(const QString& fileName);

// Puts text in the file of that name, failing with "Cannot create file <name>" and the system's reason
// whenever the text could not be written whole:
// - a name that exists and is no regular file (a device, a pipe), or that reaches its file through /proc
//   (such as /dev/stdout and /dev/fd/N), is written to as it is, appending, and never replaced; one of the
//   program's own open files that it may not open again is written through its descriptor;
// - a regular file is replaced at once by a complete new one, which keeps the old one's permission bits and,
//   where the program may keep them, its owner and group; a file that may not be written is left alone;
// - a symbolic link is written through: the file it leads to is replaced, or made where the link dangles,
//   and the link stays;
// - where the folder allows no new file, an existing file is written in place under an exclusive lock, so
//   writers never mix, and only once the whole text is known to fit (within the file-size limit, with room
//   for it reserved on the disk); only then can a failure still leave a part of the text in the file.
void WriteText(const QString& fileName, QByteArrayView text);

// A file-size limit then makes a write fail instead of ending the program.
void IgnoreFileSizeSignal();

// From then on SIGTERM, SIGINT and SIGHUP remove the temporary file of a write in progress, so that the old
// file stays whole and nothing is left beside it, and then end the program as the signal would have.
void RemoveTemporaryFilesOnSignals();

// Whether the two names stand for one regular file: the same device and inode, through links too, or, for
// names of files that do not exist yet, the same file to be made (a dangling link and its target).
bool SameFile(const QString& first, const QString& second);

// Whether the name stands for the program's standard output through /proc, as /dev/stdout,
// /proc/self/fd/1 and /dev/fd/1 do.
bool NamesStandardOutput(const QString& fileName);

} // namespace trasa
