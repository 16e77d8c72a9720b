/*
 * Swaps TMPDIR for the object's lifetime, so nested objects must end in reverse order.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// While it lives, the process's temporary folder (TMPDIR, QDir::tempPath())
// is `path`.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const QString& path) { qputenv("TMPDIR", QFile::encodeName(path)); }
    ~TemporaryFolderAt()
    {
        if (saved_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_);
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    // Read before the constructor body sets the new value; null means the variable was not set.
    QByteArray saved_ = qgetenv("TMPDIR");
};
