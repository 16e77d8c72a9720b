#include "FolderLock.h"

#include "RuntimeFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace ipc {

QString FolderLock::NameFor(const QString& folder)
{
    // The same folder reached through a link is the same folder; one not
    // made yet goes by the real path of the nearest folder above it that
    // exists, so that it keeps its name once it is made.
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(path) && path != QFileInfo(path).absolutePath()) {
        rest = QLatin1Char('/') + QFileInfo(path).fileName() + rest;
        path = QFileInfo(path).absolutePath();
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    path = (real.isEmpty() ? path : real) + rest;
    return QStringLiteral("zarn-folder-") +
           QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex());
}

FolderLock::FolderLock(const QString& folder)
    : lock_(NameFor(folder)), recordPath_(RuntimePath(NameFor(folder), QStringLiteral(".record")))
{
}

bool FolderLock::tryLock()
{
    if (!lock_.tryLock())
        return false;
    // What a holder that died recorded is not this process's.
    QFile::remove(recordPath_);
    return true;
}

void FolderLock::unlock()
{
    if (!lock_.isLocked())
        return;
    QFile::remove(recordPath_);
    lock_.unlock();
}

bool FolderLock::setRecord(const QStringList& fields)
{
    QSaveFile file(recordPath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (QString field : fields)
        text += field.replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
    return file.write(text) == text.size() && file.commit();
}

QStringList FolderLock::record() const
{
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList fields = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

QStringList FolderLock::waitForRecord(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QStringList fields = record();
        if (!fields.isEmpty() || deadline.hasExpired())
            return fields;
        QThread::msleep(50);
    }
}

} // namespace ipc
