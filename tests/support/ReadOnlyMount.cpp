/*
 * Binds a folder onto itself, then remounts that bind read-only; the destructor takes off whatever
 * was mounted.
 */
#include "ReadOnlyMount.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

ReadOnlyMount::ReadOnlyMount(const QString& folder) : folder_(folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        why_ = QStringLiteral("bind mount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Set before the remount, so the destructor also undoes a bind that stayed writable.
    mounted_ = true;
    // A bind mount takes its own flags only when remounted.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        why_ = QStringLiteral("read-only remount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else
        readOnly_ = true;
}

ReadOnlyMount::~ReadOnlyMount()
{
    // Detaching lazily works even while files below the folder are open.
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}
