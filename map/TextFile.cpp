/*
 * Leaves splitting to TextLines and file access to ReadText and WriteText; only joining happens
 * here.
 */
#include "TextFile.h"

#include "NativeFile.h"

namespace trasa {

TextLines SplitLines(QByteArrayView text)
{
    // The copy is needed because TextLines moves characters within its buffer.
    return TextLines(text.toByteArray());
}

TextLines ReadLines(const QString& fileName)
{
    return TextLines(ReadText(fileName));
}

QByteArray JoinLines(const QByteArrayList& lines)
{
    // Exact size, so appending never reallocates: lines of 3 and 0 bytes give 7.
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
    WriteText(fileName, JoinLines(lines));
}

} // namespace trasa
