#include "ReceivedFileTarget.h"

#include <QFile>
#include <QFileInfo>

bool TargetTaken(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo follows links for exists() and isDir(): a dangling link
    // "does not exist", a link to a folder "is a folder".
    return info.isSymLink() || (info.exists() && !info.isDir());
}

bool DropTargetLink(const QString& path, QString* error)
{
    if (!QFileInfo(path).isSymLink())
        return true;
    QFile link(path);
    // QFile::remove unlinks the name given; it does not resolve the link.
    if (link.remove())
        return true;
    if (error)
        *error = link.errorString();
    return false;
}
