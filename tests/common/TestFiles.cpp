/*
 * Gives each TestFiles object a new folder under the system's temporary path and removes it, with
 * what it holds, in the destructor. Names passed to path and write are taken relative to that
 * folder, while read takes its path as given.
 */
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empties the folder open as fd (closing it) and removes it from the folder parent.
bool RemoveBelow(int parent, const char* name)
{
    // O_NOFOLLOW refuses a symbolic link, so the removal cannot wander out of the tree through
    // one.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A folder without write or search permission cannot be emptied, not even by its owner.
    ::fchmod(fd, 0700);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* child = entry->d_name;
        if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0')))
            continue;
        if (::unlinkat(fd, child, 0) == 0)
            continue;
        // unlinkat without AT_REMOVEDIR refuses a folder, with EISDIR on Linux and EPERM in POSIX;
        // such a child is emptied by recursion.
        if ((errno == EISDIR || errno == EPERM) && RemoveBelow(fd, child))
            continue;
        removed = false;
    }
    ::closedir(dir);
    // The removal comes first in the condition, so it is tried even after a child stayed behind.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

} // namespace

QByteArray MakeTemporaryFolder(const QByteArray& prefix)
{
    // mkdtemp replaces the six X in place, so the pattern becomes the folder's name.
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + '/' + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

bool RemoveTree(const QByteArray& path)
{
    return RemoveBelow(AT_FDCWD, path.constData());
}

TestFiles::TestFiles()
    : m_dir(QFile::decodeName(MakeTemporaryFolder(QFile::encodeName(QCoreApplication::applicationName()))))
{
}

TestFiles::~TestFiles()
{
    RemoveTree(QFile::encodeName(m_dir));
}

QString TestFiles::path(const QString& name) const
{
    return QDir(m_dir).filePath(name);
}

QString TestFiles::write(const QString& name, const QByteArray& bytes) const
{
    const QString file = path(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
    return file;
}

QByteArray TestFiles::read(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}
