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
// once. Fails with "Cannot open file <name>" or "Cannot read file <name>".
QByteArray ReadText(const QString& fileName);

// Puts text in the file of that name, failing with "Cannot create file <name>" whenever the text could not
// be written whole:
// - a name that exists and is no regular file (a device, a pipe), or that reaches its file through /proc
// (such
//   as /dev/stdout and /dev/fd/N), is written to as it is, appending, and never replaced;
// - a regular file is replaced at once by a complete new one, which keeps the old one's permission bits and,
//   where the program may keep them, its owner and group; a file that may not be written is left alone;
// - where the folder allows no new file, an existing file is written in place under an exclusive lock, so
//   writers never mix, and only once the whole text is known to fit (within the file-size limit, with room
//   for it reserved on the disk); only then can a failure still leave a part of the text in the file.
void WriteText(const QString& fileName, QByteArrayView text);

// A file-size limit then makes a write fail instead of ending the program.
void IgnoreFileSizeSignal();

} // namespace trasa
