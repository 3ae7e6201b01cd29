#include "NativeFile.h"

#include "Failure.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trasa {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at the start of bytes and its code point, or 0 when there is none.
int DecodeUtf8(QByteArrayView bytes, char32_t& point)
{
    const auto byte = [&](qsizetype i) { return quint8(bytes[i]); };
    const quint8 lead = byte(0);
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::atomic<StreamWait> streamWait{StreamWait::Briefly};

// How long the window waits for a stream that has no data at the moment, and how long it reads one at most.
constexpr int BriefIdleMs = 100;
constexpr int BriefWholeMs = 1000;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the file, telling whether the system took everything written to it.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, QByteArrayView text)
{
    const char* at = text.data();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// Whether the name reaches its file through /proc, as /dev/stdout and /dev/fd/N do: it then stands for a file
// that the program was given open (a redirection of the shell), which is written to, not replaced.
bool IsStreamName(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : path.first(slash);
        char* real = ::realpath(folder.constData(), nullptr);
        if (!real)
            return false;
        const QByteArray resolved(real);
        std::free(real);
        if (resolved == "/proc" || resolved.startsWith("/proc/"))
            return true;
        struct stat link;
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return false;
        char target[4096];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
        if (length <= 0)
            return false;
        path = QByteArray(target, length);
        if (!path.startsWith('/'))
            path = resolved + '/' + path;
    }
    return false;
}

bool WriteAsItIs(const QByteArray& name, QByteArrayView text)
{
    const bool briefly = streamWait.load() == StreamWait::Briefly;
    // A pipe without a reader fails at once in the window instead of waiting for one.
    Descriptor file(
        ::open(name.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (briefly ? O_NONBLOCK : 0)));
    if (!file.valid())
        return false;
    if (briefly) {
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
            return false;
    }
    return WriteAll(file.get(), text) && file.close();
}

// Whether the whole text fits in the file before a byte of it is written: within the file-size limit, and
// with room reserved on the disk for its length (where the file system can reserve room).
bool CanHoldWhole(int fd, QByteArrayView text)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(text.size()) > limit.rlim_cur)
        return false;
    if (text.isEmpty())
        return true;
    // The size stays as it is, so that a failure leaves the file as it was.
    int reserved;
    while ((reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(text.size()))) < 0 && errno == EINTR) {
    }
    return reserved == 0 || errno == EOPNOTSUPP;
}

bool WriteInPlace(const QByteArray& name, QByteArrayView text)
{
    Descriptor file(::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return false;
    int locked;
    while ((locked = ::flock(file.get(), LOCK_EX)) < 0 && errno == EINTR) {
    }
    return locked == 0 && CanHoldWhole(file.get(), text) && WriteAll(file.get(), text) &&
           ::ftruncate(file.get(), off_t(text.size())) == 0 && ::fsync(file.get()) == 0 && file.close();
}

QByteArray TemporaryName(const QByteArray& target)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = target + '.';
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return name;
}

enum class Replaced { Yes, No, FolderAllowsNoNewFile };

Replaced Replace(const QByteArray& target, const struct stat* old, QByteArrayView text)
{
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(target);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    old ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return (errno == EACCES || errno == EPERM) && old ? Replaced::FolderAllowsNoNewFile
                                                              : Replaced::No;
    }
    if (fd < 0)
        return Replaced::No;
    Descriptor file(fd);
    if (old) {
        // The owner first: changing it can clear the set-user-ID and set-group-ID bits that the mode sets.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), old->st_gid);
        (void)!::fchmod(fd, old->st_mode & 07777);
    }
    if (WriteAll(fd, text) && ::fsync(fd) == 0 && file.close() &&
        ::rename(temporary.constData(), target.constData()) == 0)
        return Replaced::Yes;
    ::unlink(temporary.constData());
    return Replaced::No;
}

bool Write(const QByteArray& name, QByteArrayView text)
{
    struct stat old;
    if (::stat(name.constData(), &old) != 0) {
        return errno == ENOENT && Replace(name, nullptr, text) == Replaced::Yes;
    }
    if (S_ISDIR(old.st_mode))
        return false;
    if (!S_ISREG(old.st_mode) || IsStreamName(name))
        return WriteAsItIs(name, text);
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    // The file itself is replaced, not a symbolic link that leads to it.
    QByteArray target = name;
    if (char* real = ::realpath(name.constData(), nullptr)) {
        target = real;
        std::free(real);
    }
    switch (Replace(target, &old, text)) {
    case Replaced::Yes:
        return true;
    case Replaced::FolderAllowsNoNewFile:
        return WriteInPlace(target, text);
    case Replaced::No:
        break;
    }
    return false;
}

} // namespace

QString NameFromNative(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        char32_t point = 0;
        const int length = DecodeUtf8(bytes.sliced(i), point);
        if (length == 0) {
            name += QChar(char16_t(EscapeBase + quint8(bytes[i])));
            ++i;
            continue;
        }
        if (point >= 0x10000) {
            name += QChar(QChar::highSurrogate(point));
            name += QChar(QChar::lowSurrogate(point));
        } else {
            name += QChar(char16_t(point));
        }
        i += length;
    }
    return name;
}

QByteArray NativeName(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype upTo) {
        if (upTo > runStart)
            bytes += name.sliced(runStart, upTo - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        const bool paired = i > 0 && QChar::isHighSurrogate(name[i - 1].unicode());
        if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF && !paired) {
            flush(i);
            bytes += char(unit - EscapeBase);
            runStart = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

bool PrintTo(std::FILE* stream, QStringView text)
{
    const QByteArray bytes = NativeName(text);
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

void SetStreamWait(StreamWait wait)
{
    streamWait.store(wait);
}

QByteArray ReadText(const QString& fileName)
{
    const auto cannotOpen = [&] { return Failure(QStringLiteral("Cannot open file ") + fileName); };
    if (fileName.isEmpty())
        throw cannotOpen();
    const bool briefly = streamWait.load() == StreamWait::Briefly;
    // Opening a pipe without a writer waits for one, unless it is opened without waiting.
    Descriptor file(::open(NativeName(fileName).constData(),
                           O_RDONLY | O_NOCTTY | O_CLOEXEC | (briefly ? O_NONBLOCK : 0)));
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode))
        throw cannotOpen();
    const bool regular = S_ISREG(info.st_mode);

    QByteArray text;
    qsizetype length = 0;
    // A regular file is read into one buffer of its size (and a byte more, to see its end).
    text.resize(regular && info.st_size > 0 ? qsizetype(info.st_size) + 1 : 1 << 16);
    const QDeadlineTimer whole(briefly && !regular ? BriefWholeMs : -1);
    for (;;) {
        if (length == text.size())
            text.resize(text.size() * 2);
        const ssize_t got = ::read(file.get(), text.data() + length, size_t(text.size() - length));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw Failure(QStringLiteral("Cannot read file ") + fileName);
            // Nothing there at the moment: the solver waits for it, the window only for a moment.
            pollfd wait{file.get(), POLLIN, 0};
            const int timeout = !briefly ? -1
                                : whole.isForever()
                                    ? BriefIdleMs
                                    : int(std::min<qint64>(BriefIdleMs, whole.remainingTime()));
            const int ready = ::poll(&wait, 1, timeout);
            if (ready < 0 && errno != EINTR)
                throw Failure(QStringLiteral("Cannot read file ") + fileName);
            if (ready == 0)
                break;
            continue;
        }
        const void* nul = std::memchr(text.constData() + length, '\0', size_t(got));
        if (nul) {
            length = static_cast<const char*>(nul) - text.constData();
            break;
        }
        length += got;
        if (whole.hasExpired())
            break;
    }
    text.truncate(length);
    return text;
}

void WriteText(const QString& fileName, QByteArrayView text)
{
    if (fileName.isEmpty() || !Write(NativeName(fileName), text))
        throw Failure(QStringLiteral("Cannot create file ") + fileName);
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace trasa
