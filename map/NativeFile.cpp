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

// Each of these leaves the system's reason in errno when it fails.
bool WriteAll(int fd, QByteArrayView text)
{
    const char* at = text.data();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.first(slash);
}

QByteArray RealPath(const QByteArray& path)
{
    QByteArray resolved;
    if (char* real = ::realpath(path.constData(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    return resolved;
}

// When the path is a symbolic link, makes it the link's target, read from `folder` where it is relative.
bool FollowLink(QByteArray& path, const QByteArray& folder)
{
    struct stat link;
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    char target[4096];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    path = QByteArray(target, length);
    if (!path.startsWith('/'))
        path = folder + '/' + path;
    return true;
}

// The most symbolic links followed one after another, as the system's own limit.
constexpr int MaxLinks = 40;

// Where the name reaches its file through /proc, as /dev/stdout and /dev/fd/N do, the name there ("/proc/
// <pid>/fd/1"); else empty. Such a name stands for a file that the program was given open (a redirection of
// the shell), which is written to, not replaced.
QByteArray ProcName(QByteArray path)
{
    for (int hop = 0; hop < MaxLinks; ++hop) {
        const QByteArray resolved = RealPath(FolderOf(path));
        if (resolved.isEmpty())
            return QByteArray();
        if (resolved == "/proc" || resolved.startsWith("/proc/"))
            return resolved + path.sliced(path.lastIndexOf('/') + 1).prepend('/');
        if (!FollowLink(path, resolved))
            return QByteArray();
    }
    return QByteArray();
}

// The number of the program's own open file that a name in /proc stands for ("/proc/<pid>/fd/N", also through
// one of the program's threads), or -1.
int OwnDescriptor(const QByteArray& procName)
{
    const QByteArray process = "/proc/" + QByteArray::number(::getpid()) + '/';
    if (!procName.startsWith(process))
        return -1;
    QByteArray rest = procName.sliced(process.size());
    if (rest.startsWith("task/")) {
        const qsizetype slash = rest.indexOf('/', 5);
        rest = slash < 0 ? QByteArray() : rest.sliced(slash + 1);
    }
    if (!rest.startsWith("fd/"))
        return -1;
    bool number = false;
    const int fd = rest.sliced(3).toInt(&number);
    return number && fd >= 0 ? fd : -1;
}

// The file that the name leads to through any symbolic links, existing or not; fails with ELOOP on a chain
// of links without an end.
bool FinalTarget(QByteArray& path)
{
    for (int hop = 0; hop < MaxLinks; ++hop) {
        if (!FollowLink(path, FolderOf(path)))
            return true;
    }
    errno = ELOOP;
    return false;
}

bool WriteAsItIs(const QByteArray& name, QByteArrayView text)
{
    const bool briefly = streamWait.load() == StreamWait::Briefly;
    // A pipe without a reader fails at once in the window instead of waiting for one.
    Descriptor file(
        ::open(name.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (briefly ? O_NONBLOCK : 0)));
    if (!file.valid()) {
        // A file that the program was given open but may not open again (a pipe or a file of the user whose
        // shell started it as another user) is written through the descriptor that it was given.
        const int reason = errno;
        const int given = reason == EACCES || reason == EPERM ? OwnDescriptor(ProcName(name)) : -1;
        if (given >= 0)
            return WriteAll(given, text);
        errno = reason;
        return false;
    }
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
        rlim_t(text.size()) > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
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

// The temporary file being written at the moment, for the handler of the signals that end the program; it
// is set and cleared with those signals held back, so that the handler never removes a file it did not make.
std::atomic<const char*> temporaryInProgress{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Holds back the ending signals while it lives; one that came meanwhile is handled when it ends.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : EndingSignals)
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &m_before);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_before;
};

extern "C" void RemoveTemporaryAndEnd(int signal)
{
    const int saved = errno;
    if (const char* name = temporaryInProgress.load())
        ::unlink(name);
    // The handler was reset to the default action as it was called: the signal raised again ends the
    // program as soon as the handler returns, with the signal's status.
    ::raise(signal);
    errno = saved;
}

enum class Replaced { Yes, No, FolderAllowsNoNewFile };

Replaced Replace(const QByteArray& target, const struct stat* old, QByteArrayView text)
{
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(target);
        const EndingSignalsHeld held;
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    old ? 0600 : 0666);
        if (fd >= 0)
            temporaryInProgress.store(temporary.constData());
        else if (errno != EEXIST)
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
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0 && file.close();
    const EndingSignalsHeld held;
    const bool renamed = written && ::rename(temporary.constData(), target.constData()) == 0;
    const int reason = errno;
    if (!renamed)
        ::unlink(temporary.constData());
    temporaryInProgress.store(nullptr);
    errno = reason;
    return renamed ? Replaced::Yes : Replaced::No;
}

bool Write(const QByteArray& name, QByteArrayView text)
{
    struct stat old;
    if (::stat(name.constData(), &old) != 0) {
        // A name that leads nowhere yet, a dangling symbolic link too, makes the file it leads to.
        QByteArray target = name;
        return errno == ENOENT && FinalTarget(target) && Replace(target, nullptr, text) == Replaced::Yes;
    }
    if (S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(old.st_mode) || !ProcName(name).isEmpty())
        return WriteAsItIs(name, text);
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    // The file itself is replaced, not a symbolic link that leads to it.
    QByteArray target = RealPath(name);
    if (target.isEmpty())
        target = name;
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

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a name stands for: its device and inode where it exists, else the name it would be made as.
struct FileIdentity {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray madeAs;
};

FileIdentity Identify(const QByteArray& name)
{
    FileIdentity identity;
    struct stat info;
    if (::stat(name.constData(), &info) == 0) {
        identity.exists = true;
        identity.regular = S_ISREG(info.st_mode);
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    QByteArray target = name;
    if (!FinalTarget(target))
        return identity;
    const QByteArray folder = RealPath(FolderOf(target));
    identity.madeAs = folder.isEmpty() ? target : folder + '/' + target.sliced(target.lastIndexOf('/') + 1);
    return identity;
}

} // namespace

bool SameFile(const QString& first, const QString& second)
{
    const FileIdentity a = Identify(NativeName(first));
    const FileIdentity b = Identify(NativeName(second));
    if (a.exists != b.exists)
        return false;
    if (a.exists)
        return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
    return !a.madeAs.isEmpty() && a.madeAs == b.madeAs;
}

bool NamesStandardOutput(const QString& fileName)
{
    return OwnDescriptor(ProcName(NativeName(fileName))) == 1;
}

void RemoveTemporaryFilesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndingSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : EndingSignals) {
        struct sigaction before {};
        // A signal that the program was started to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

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
    const auto cannotOpen = [&](int error) {
        return Failure(QStringLiteral("Cannot open file ") + fileName, Reason(error));
    };
    if (fileName.isEmpty())
        throw cannotOpen(ENOENT);
    const bool briefly = streamWait.load() == StreamWait::Briefly;
    // Opening a pipe without a writer waits for one, unless it is opened without waiting.
    Descriptor file(::open(NativeName(fileName).constData(),
                           O_RDONLY | O_NOCTTY | O_CLOEXEC | (briefly ? O_NONBLOCK : 0)));
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0)
        throw cannotOpen(errno);
    if (S_ISDIR(info.st_mode))
        throw cannotOpen(EISDIR);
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
                throw Failure(QStringLiteral("Cannot read file ") + fileName, Reason(errno));
            // Nothing there at the moment: the solver waits for it, the window only for a moment.
            pollfd wait{file.get(), POLLIN, 0};
            const int timeout = !briefly ? -1
                                : whole.isForever()
                                    ? BriefIdleMs
                                    : int(std::min<qint64>(BriefIdleMs, whole.remainingTime()));
            const int ready = ::poll(&wait, 1, timeout);
            if (ready < 0 && errno != EINTR)
                throw Failure(QStringLiteral("Cannot read file ") + fileName, Reason(errno));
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
    if (fileName.isEmpty())
        throw Failure(QStringLiteral("Cannot create file "), Reason(ENOENT));
    if (!Write(NativeName(fileName), text))
        throw Failure(QStringLiteral("Cannot create file ") + fileName, Reason(errno));
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace trasa
