#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for the files of one test, removed with it.
class TestFiles {
public:
    TestFiles();

    QString path(const QString& name) const;
    // Writes the bytes as they are into a file of the folder and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    static QByteArray read(const QString& path);

private:
    QTemporaryDir m_dir;
};
