/*
 * Builds the paths of per-user runtime files, making sure on each call that their folder exists
 * and is restricted to its owner.
 */
#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ipc {

QString RuntimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("zarn-runtime"));
    QDir().mkpath(folder);
    // mkpath leaves an existing folder's permissions alone, so they are set every time.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString RuntimePath(const QString& name, const QString& suffix)
{
    // Different names can meet in one path: "a/b" and "a b" both become "a_b".
    QString safe;
    for (QChar c : name)
        safe += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
                    ? c
                    : QLatin1Char('_');
    return QDir(RuntimeFolder()).filePath(safe + suffix);
}

} // namespace ipc
