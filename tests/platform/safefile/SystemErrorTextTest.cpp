#include "SystemErrorText.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Each system error a file operation meets, by its code and by the text the
// system and Qt give for it, reads the same in the boxes' words.
TEST(SystemErrorText, NamesTheSystemsErrorsInChinese)
{
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "磁盘已满"},
        {EDQUOT, "磁盘配额已用完"},
        {EROFS, "磁盘只读，不能写入"},
        {EACCES, "没有访问权限"},
        {ENAMETOOLONG, "名称过长"},
        {EILSEQ, "名称含有文件系统不接受的字符"},
        {ENOENT, "文件或文件夹不存在"},
        {EISDIR, "目标是文件夹"},
        {ENOTDIR, "路径中有一项不是文件夹"},
        {EMFILE, "打开的文件过多"},
        {EFBIG, "文件过大"},
        {EIO, "磁盘读写错误"},
    };
    for (const auto& c : cases) {
        const QString system = QString::fromLocal8Bit(std::strerror(c.error));
        SCOPED_TRACE(system.toStdString());
        EXPECT_EQ(SystemErrorText(c.error), QString::fromUtf8(c.text));
        EXPECT_EQ(SystemErrorCode(system), c.error);
        EXPECT_EQ(SystemErrorText(system), QString::fromUtf8(c.text));
    }
}

TEST(SystemErrorText, AnUnknownErrorIsSaidSoInChinese)
{
    const struct {
        const char* name;
        QString got;
        QString expected;
    } cases[] = {
        {"no code", SystemErrorText(0), QStringLiteral("未知错误")},
        {"a code without a text", SystemErrorText(4321), QStringLiteral("未知错误（代码 4321）")},
        {"Qt's text without a code", SystemErrorText(QStringLiteral("Unknown error")), QStringLiteral("未知错误")},
        {"strerror's for an unknown code", SystemErrorText(QString::fromLocal8Bit(std::strerror(4321))),
         QStringLiteral("未知错误")},
        {"empty", SystemErrorText(QString()), QStringLiteral("未知错误")},
        // A text of the program's own is no system error: it stays.
        {"own text", SystemErrorText(QStringLiteral("只写入了 3 字节")), QStringLiteral("只写入了 3 字节")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(SystemErrorCode(QStringLiteral("Unknown error")), 0);
}

// The writers' own reasons, in the same words as the system's.
TEST(SystemErrorText, TheWritersOwnReasonsAreChinese)
{
    const struct {
        const char* name;
        QString got;
        QString expected;
    } cases[] = {
        {"short write", ShortWriteText(3, 10), QStringLiteral("只写入了3字节（共10字节），磁盘可能已满")},
        {"short on disk", ShortOnDiskText(4096, 40000), QStringLiteral("只有4096字节（共40000字节）写到了磁盘上")},
        {"no reason", WriteFailedText(), QStringLiteral("文件未能写入")},
        // Shown through the boxes' reasons, they stay as they are.
        {"short write shown", SystemErrorText(ShortWriteText(0, 1)), QStringLiteral("只写入了0字节（共1字节），磁盘可能已满")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// What real files say, read through their devices.
TEST(SystemErrorText, ReadsAFileDevicesError)
{
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("none/a.txt")));
    EXPECT_FALSE(missing.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorText(missing), QStringLiteral("文件或文件夹不存在"));
    QFile tooLong(dir.filePath(QString(300, QLatin1Char('n'))));
    EXPECT_FALSE(tooLong.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorText(tooLong), QStringLiteral("名称过长"));
    QFile folder(dir.path());
    EXPECT_FALSE(folder.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorText(folder), QStringLiteral("目标是文件夹"));
}

} // namespace

// With the program's Qt translation installed a file's errorString()
// carries Qt's Chinese for the codes Qt words itself ("设备中已没有剩余空间"
// for a full disk): they read as every other window says them.
TEST(SystemErrorText, QtsTranslatedTextsReadAsTheSameCause)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(QStringLiteral("zh_CN")), QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const struct {
        int error;
        const char* qt;
        const char* text;
    } cases[] = {
        {ENOSPC, "No space left on device", "磁盘已满"},
        {EACCES, "Permission denied", "没有访问权限"},
        {ENOENT, "No such file or directory", "文件或文件夹不存在"},
        {EMFILE, "Too many open files", "打开的文件过多"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qt);
        const QString translated = QCoreApplication::translate("QIODevice", c.qt);
        EXPECT_NE(translated, QLatin1String(c.qt));
        EXPECT_EQ(SystemErrorText(translated), QString::fromUtf8(c.text));
        EXPECT_EQ(SystemErrorText(QLatin1String(c.qt)), QString::fromUtf8(c.text));
    }
    QCoreApplication::removeTranslator(&translator);
}
