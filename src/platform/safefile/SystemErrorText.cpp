#include "SystemErrorText.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QLatin1StringView>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

struct Reason {
    int error;
    const char* text;  // UTF-8
};

// The failures a file operation meets; the rest are named by their code.
constexpr Reason kReasons[] = {
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "磁盘配额已用完"},
    {EROFS, "磁盘只读，不能写入"},
    {EACCES, "没有访问权限"},
    {EPERM, "操作不被允许"},
    {ENAMETOOLONG, "名称过长"},
    {EILSEQ, "名称含有文件系统不接受的字符"},
    {EINVAL, "名称或参数无效"},
    {ENOENT, "文件或文件夹不存在"},
    {EEXIST, "文件已存在"},
    {EISDIR, "目标是文件夹"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {ENOTEMPTY, "文件夹不为空"},
    {EBUSY, "文件正在使用中"},
    {ETXTBSY, "文件正在使用中"},
    {EMFILE, "打开的文件过多"},
    {ENFILE, "打开的文件过多"},
    {EFBIG, "文件过大"},
    {EIO, "磁盘读写错误"},
    {ELOOP, "链接层次过多"},
    {EXDEV, "不能跨磁盘移动"},
    {ENOMEM, "内存不足"},
    {EMLINK, "链接过多"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
};

// The codes Qt names in its own words (context "QIODevice"), as its file
// classes report them.
struct QtText {
    int error;
    const char* text;
};
constexpr QtText kQtTexts[] = {
    {EACCES, "Permission denied"},
    {EMFILE, "Too many open files"},
    {ENOENT, "No such file or directory"},
    {ENOSPC, "No space left on device"},
};

} // namespace

QString SystemErrorText(int error)
{
    for (const Reason& r : kReasons) {
        if (r.error == error)
            return QString::fromUtf8(r.text);
    }
    return error == 0 ? QStringLiteral("未知错误") : QStringLiteral("未知错误（代码 %1）").arg(error);
}

int SystemErrorCode(const QString& systemText)
{
    if (systemText.isEmpty())
        return 0;
    for (const Reason& r : kReasons) {
        if (systemText == QString::fromLocal8Bit(std::strerror(r.error)))
            return r.error;
    }
    // Qt words a few codes itself, and its translation of them is what a
    // file's errorString() carries once the program's Qt translation is in
    // ("设备中已没有剩余空间"): the same cause must read the same everywhere.
    for (const QtText& q : kQtTexts) {
        if (systemText == QLatin1StringView(q.text) ||
            systemText == QCoreApplication::translate("QIODevice", q.text))
            return q.error;
    }
    return 0;
}

QString SystemErrorText(const QString& systemText)
{
    if (const int error = SystemErrorCode(systemText))
        return SystemErrorText(error);
    // Qt's text when it has no code, and strerror's for a code it lacks a
    // text for ("Unknown error 512").
    if (systemText.isEmpty() || systemText.startsWith(QLatin1StringView("Unknown error")))
        return SystemErrorText(0);
    return systemText;
}

QString FileErrorText(const QFileDevice& file)
{
    return SystemErrorText(file.errorString());
}

QString ShortWriteText(qint64 written, qint64 total)
{
    return QStringLiteral("只写入了%1字节（共%2字节），磁盘可能已满").arg(written).arg(total);
}

QString ShortOnDiskText(qint64 onDisk, qint64 total)
{
    return QStringLiteral("只有%1字节（共%2字节）写到了磁盘上").arg(onDisk).arg(total);
}

QString WriteFailedText()
{
    return QStringLiteral("文件未能写入");
}
