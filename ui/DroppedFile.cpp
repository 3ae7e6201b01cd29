#include "DroppedFile.h"

#include "NativeFile.h"

#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

namespace trasa {

QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return {};
    const QUrl& url = urls.constFirst();
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return {};
    // A file URL names this machine with no host, "localhost" or the machine's own name; Qt would make a
    // path of any other host ("//host/path") that on this system names a file of this machine.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
        host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return {};
    // The path's bytes as the URL encodes them: decoding to text would change a byte that is not part of
    // valid UTF-8 into another character, and so name another file.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A NUL would end the name where the system reads it, which then names another file.
    if (!path.startsWith('/') || path.contains('\0'))
        return {};
    return NameFromNative(path);
}

} // namespace trasa
