#pragma once

#include <QByteArray>
#include <QString>

// A temporary folder for the files of one test, removed with it whatever bytes the names in it hold.
class TestFiles {
public:
    TestFiles();
    ~TestFiles();
    TestFiles(const TestFiles&) = delete;
    TestFiles& operator=(const TestFiles&) = delete;

    QString path(const QString& name) const;
    // Writes the bytes as they are into a file of the folder and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    static QByteArray read(const QString& path);

private:
    QString m_dir;
};

// Makes a new folder of mode 0700 below the system's temporary folder (TMPDIR, else /tmp), its name the
// prefix and six random characters, and gives its path.
QByteArray MakeTemporaryFolder(const QByteArray& prefix);

// Removes the folder and everything below it, whatever bytes the names hold (Qt's own removal skips names
// that are not valid UTF-8) and whatever modes the folders have. Does not follow symbolic links.
bool RemoveTree(const QByteArray& path);
