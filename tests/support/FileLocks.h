#pragma once

// What the system says about the locks and modes of a file, for tests that
// must see that a database's locks survive an action and that files are
// their owner's alone.
#include <QFile>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

// True when this process holds a POSIX lock on `path` (as /proc/locks lists
// it): the database engine keeps one on its file and on its shared-memory
// file while a connection is open, and the system drops them all when any
// handle of the file that the process opened elsewhere is closed.
inline bool ProcessHoldsLockOn(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString inode = QString::number(qulonglong(info.st_ino));
    const QString pid = QString::number(::getpid());
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:56789 128 128"
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 6 || fields.at(1) != QLatin1String("POSIX") || fields.at(4) != pid)
            continue;
        if (fields.at(5).section(QLatin1Char(':'), 2) == inode)
            return true;
    }
    return false;
}

// The file's permission bits (0600, 0700, ...); -1 when it does not exist.
inline int FileMode(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}
