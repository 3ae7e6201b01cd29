#include "TestFiles.h"

#include <QFile>

#include <stdexcept>

TestFiles::TestFiles()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

QString TestFiles::path(const QString& name) const
{
    return m_dir.filePath(name);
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
