#pragma once

#include <QString>

class QMimeData;

namespace trasa {

// The file that a drag brings, where it brings exactly one file of this machine: its absolute path, with
// the bytes that the URL names, as the open dialog gives it; empty for several files, for a URL of another
// scheme or another host, and for a drag without URLs.
QString DroppedFile(const QMimeData* data);

} // namespace trasa
