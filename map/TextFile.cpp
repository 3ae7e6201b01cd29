#include "TextFile.h"

#include "Failure.h"

#include <QFile>
#include <QSaveFile>

namespace trasa {

QByteArrayList SplitLines(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);

    QByteArrayList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start).toByteArray());
        i += (c == '\r' && i + 1 < size && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < size)
        lines.append(text.sliced(start).toByteArray());
    return lines;
}

QByteArrayList ReadLines(const QString& fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file ") + fileName);
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read file ") + fileName);
    return SplitLines(text);
}

QByteArray JoinLines(const QByteArrayList& lines)
{
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void WriteLines(const QString& fileName, const QByteArrayList& lines)
{
    const auto fail = [&fileName] { return Failure(QStringLiteral("Cannot create file ") + fileName); };
    if (fileName.isEmpty())
        throw fail();
    QSaveFile file(fileName);
    // Only where the folder allows no new file is the file written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    const QByteArray text = JoinLines(lines);
    // QSaveFile buffers what is written; a write that fails only when the buffer is flushed must be caught
    // here, or commit() would put the half-written file in place of the earlier one.
    if (file.write(text) != text.size() || !file.flush() || !file.commit())
        throw fail();
}

} // namespace trasa
