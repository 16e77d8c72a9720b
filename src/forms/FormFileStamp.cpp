/*
 * Takes a file's identity and version from a single stat call, for comparing with a later stamp,
 * and words the message of a refused save.
 */
#include "FormFileStamp.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

FormFileStamp FormFileStamp::Of(const QString& path)
{
    FormFileStamp stamp;
    struct stat st {};
    // A folder fails S_ISREG. Stamps that are not valid keep their defaults and so equal one
    // another; check IsValid too.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.valid_ = true;
    stamp.device_ = std::uint64_t(st.st_dev);
    stamp.inode_ = std::uint64_t(st.st_ino);
    stamp.size_ = std::int64_t(st.st_size);
    stamp.seconds_ = std::int64_t(st.st_mtim.tv_sec);
    stamp.nanoseconds_ = std::int64_t(st.st_mtim.tv_nsec);
    return stamp;
}

TFormFileChanged::TFormFileChanged(const QString& path, bool vanished)
    : TZarnException(
          (vanished ? QStringLiteral("报表文件已不存在（可能已被删除或移走），本次保存未执行。")
                    : QStringLiteral("报表文件在打开后已被其他窗口或程序改写，保存会覆盖其中的数据，本次保存未执行。"))
          + QStringLiteral("您填写的数据仍保留在编辑窗口中，可先导出或记下后关闭报表，再重新打开。\n报表文件：")
          + QDir::toNativeSeparators(path)),
      vanished_(vanished)
{
}
