#pragma once

#include "TextLines.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

// Text files of 8-bit characters, divided into lines. Bytes are kept as they are: nothing is decoded or
// trimmed.
namespace trasa {

// Splits text into lines. CR LF, a lone LF and a lone CR each end a line (so LF CR and CR CR are two breaks
// with an empty line between them); a NUL ends the text; a last line without a break counts, and a break at
// the very end adds no empty line.
TextLines SplitLines(QByteArrayView text);

// Reads the file up to its end or its first NUL and splits it into lines. Fails with "Cannot open file
// <name>" or "Cannot read file <name>".
TextLines ReadLines(const QString& fileName);

// Every line followed by CR LF, the last one included.
QByteArray JoinLines(const QByteArrayList& lines);

// Creates or replaces the file with the joined lines, as WriteText does. Fails with "Cannot create file
// <name>".
void WriteLines(const QString& fileName, const QByteArrayList& lines);

} // namespace trasa
