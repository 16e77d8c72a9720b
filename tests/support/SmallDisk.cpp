/*
 * Makes writes fail for lack of room, either on a mounted tmpfs or under a file-size limit. The
 * constructor picks the way once, and LeaveRoom and Release follow it through mounted_. LeaveRoom
 * returns a guard that points back to the disk and calls Release when it ends, so the disk must
 * outlive the guard.
 */
#include "SmallDisk.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 kPage = 4096;
const char kFiller[] = "/.filler";

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    const QByteArray path = QFile::encodeName(dir_.path());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    QString why;
    if (qEnvironmentVariableIsSet("ZARN_TEST_NO_TMPFS"))
        why = QStringLiteral("ZARN_TEST_NO_TMPFS is set");
    else if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        why = QStringLiteral("mounting a tmpfs failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else
        mounted_ = true;
    if (!mounted_) {
        std::cout << "[ SmallDisk ] no tmpfs of its own (" << why.toStdString()
                  << "); a file-size limit (RLIMIT_FSIZE) stands in for the full disk" << std::endl;
        ::testing::Test::RecordProperty("small_disk", "file-size limit");
    }
}

SmallDisk::~SmallDisk()
{
    Release();
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

SmallDisk::Full SmallDisk::LeaveRoom(qint64 room)
{
    // Undoes an earlier call first; otherwise savedLimit_ would take over the lowered limit and
    // the real one would be lost.
    Release();
    if (!mounted_) {
        ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
        // Past the limit the kernel sends SIGXFSZ, which would end the test.
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = savedLimit_;
        // Only the soft limit is lowered: the hard one stays, so Release may raise the soft limit
        // again without privileges.
        limit.rlim_cur = rlim_t(room);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        limited_ = true;
        return Full(this);
    }
    // Fill every page, then give back the room asked for.
    const QByteArray filler = QFile::encodeName(dir_.path()) + kFiller;
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler file");
    const QByteArray zeros(qsizetype(64 * 1024), '\0');
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::write(fd, zeros.constData(), size_t(zeros.size()));
        if (n <= 0)
            break;
        total += n;
    }
    // The room is rounded up to whole pages: 5000 bytes become 2 pages, 8192 bytes, so a total of
    // 262144 is cut to 253952. A room larger than the disk leaves an empty filler.
    const qint64 keep = std::max<qint64>(0, total - (room + kPage - 1) / kPage * kPage);
    const int cut = ::ftruncate(fd, off_t(keep));
    ::close(fd);
    if (cut != 0)
        throw std::runtime_error("cannot shorten the filler file");
    return Full(this);
}

void SmallDisk::Release()
{
    // The flag makes repeated calls harmless, as both the guard and the destructor call this. The
    // limit goes back before the signal handler does.
    if (limited_) {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
        std::signal(SIGXFSZ, savedHandler_);
        limited_ = false;
    }
    if (mounted_)
        ::unlink((QFile::encodeName(dir_.path()) + kFiller).constData());
}
