#include "FolderRoutines.h"
#include "SystemRoutines.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(InstallRoot, IsTheFolderAboveTheProgramsFolder)
{
    EXPECT_EQ(InstallRootOfProgram(QStringLiteral("/opt/Tools/bin/zarn")), QStringLiteral("/opt/Tools/"));
    EXPECT_EQ(InstallRootOfProgram(QStringLiteral("/bin/zarn")), QStringLiteral("/"));
    EXPECT_EQ(InstallRootOfProgram(QStringLiteral("/zarn")), QStringLiteral("/"));
}

TEST(InstallRoot, GlobalsStartEmpty)
{
    TempRoot root;
    TZarnGlobals globals(root.path());
    EXPECT_EQ(globals.DataFolder(), root.path() + QStringLiteral("data/"));
    EXPECT_EQ(globals.CurrentUserId, -1);
    EXPECT_EQ(globals.CurrentAccountId, QStringLiteral("-1"));
    EXPECT_EQ(globals.TaxpayerLoginState, -1);
    EXPECT_FALSE(globals.LoggedIn);
    EXPECT_TRUE(globals.TempFolder.endsWith(QLatin1Char('/')));
    // No bin/zarn in this root.
    EXPECT_EQ(globals.ProgramVersion, QString());
    root.writeFile(QStringLiteral("bin/zarn"), "program");
    EXPECT_FALSE(GetProgramVersion(root.path()).isEmpty());
}

TEST(FormFileKind, OnlyTheExactLowerCaseExtensionIsZfd)
{
    EXPECT_EQ(GetFormDataFileExt(), QStringLiteral(".zfd"));
    EXPECT_EQ(GetFormFileKind(QStringLiteral("/data/1/a.zfd")), QStringLiteral("ZFD"));
    EXPECT_EQ(GetFormFileKind(QStringLiteral("a.ZFD")), QStringLiteral("XLS"));
    EXPECT_EQ(GetFormFileKind(QStringLiteral("a.xls")), QStringLiteral("XLS"));
    EXPECT_EQ(GetFormFileKind(QStringLiteral("x.zfd/plain")), QStringLiteral("XLS"));
}

TEST(FloatingPoint, DivisionByZeroGivesInfinity)
{
    MaskFloatingPointExceptions();
    volatile double zero = 0.0;
    const double result = 1.0 / zero;
    EXPECT_TRUE(std::isinf(result));
    EXPECT_GT(result, 0);
}

TEST(LeftoverFiles, EndingsAreDeletedInEverySubFolderAndFoldersStay)
{
    TempRoot root;
    const QStringList files = {"bin/a.dat", "bin/b.idx", "bin/sub/c.tmp", "bin/sub/deep/d.blb", "bin/update",
                               "bin/zarn", "bin/keep.txt", "bin/olddat", "bin/E.IDX"};
    for (const QString& f : files)
        root.writeFile(f, "x");
    EXPECT_TRUE(DeleteFilesByExtension(root.folder(QStringLiteral("bin")), false,
                                       {QStringLiteral("dat"), QStringLiteral("idx"), QStringLiteral("tmp"),
                                        QStringLiteral("blb")}));
    for (const char* gone : {"bin/a.dat", "bin/b.idx", "bin/sub/c.tmp", "bin/sub/deep/d.blb", "bin/olddat"})
        EXPECT_FALSE(QFile::exists(root.path() + QLatin1String(gone))) << gone;
    // The endings compare exactly, case included.
    for (const char* kept : {"bin/update", "bin/zarn", "bin/keep.txt", "bin/E.IDX"})
        EXPECT_TRUE(QFile::exists(root.path() + QLatin1String(kept))) << kept;
    EXPECT_TRUE(QDir(root.path() + QStringLiteral("bin/sub/deep")).exists());
    EXPECT_FALSE(DeleteFilesByExtension(root.path() + QStringLiteral("nowhere"), false, {QStringLiteral("dat")}));
}

TEST(LoaderProgram, NewCopyReplacesTheLoader)
{
    TempRoot root;
    const QString bin = root.folder(QStringLiteral("bin"));
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe"), "old");
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe_new"), "new");
    ReplaceLoaderProgram(bin);
    EXPECT_EQ(contentOf(bin + QStringLiteral("ZarnLoader.exe")), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("ZarnLoader.exe_new")));

    // Without a "_new" file nothing changes.
    ReplaceLoaderProgram(bin);
    EXPECT_EQ(contentOf(bin + QStringLiteral("ZarnLoader.exe")), QByteArray("new"));
}

TEST(LoaderProgram, NewCopyWithoutAnOldLoaderIsInstalled)
{
    TempRoot root;
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe_new"), "new");
    ReplaceLoaderProgram(root.folder(QStringLiteral("bin")));
    EXPECT_EQ(contentOf(root.path() + QStringLiteral("bin/ZarnLoader.exe")), QByteArray("new"));
}

TEST(LoaderProgram, ARefusedReplacementLeavesBothAsTheyWere)
{
    TempRoot root;
    const QString bin = root.folder(QStringLiteral("bin"));
    // A loader that cannot be replaced (here a folder in use by its content).
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe/busy"), "old");
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe_new"), "new");
    ReplaceLoaderProgram(bin);
    EXPECT_EQ(contentOf(bin + QStringLiteral("ZarnLoader.exe/busy")), QByteArray("old"));
    EXPECT_EQ(contentOf(bin + QStringLiteral("ZarnLoader.exe_new")), QByteArray("new"));
}

TEST(AutoRun, EntryIsWrittenAndRemoved)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    SetAutoRun(true, QStringLiteral("/opt/zarn/bin/"));
    const QString entry = AutoRunEntryPath();
    EXPECT_TRUE(entry.startsWith(config.path()));
    EXPECT_TRUE(contentOf(entry).contains("Exec=\"/opt/zarn/bin/zarn\""));
    SetAutoRun(false, QStringLiteral("/opt/zarn/bin/"));
    EXPECT_FALSE(QFile::exists(entry));
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST(ZarnException, WrappingKeepsTheShownFlag)
{
    const auto shown = std::make_exception_ptr(TZarnException(QStringLiteral("inner"), nullptr, true));
    EXPECT_TRUE(TZarnException::Wrap(QStringLiteral("outer"), shown).Shown());
    const auto notShown = std::make_exception_ptr(TZarnException(QStringLiteral("inner")));
    EXPECT_FALSE(TZarnException::Wrap(QStringLiteral("outer"), notShown).Shown());
    const auto other = std::make_exception_ptr(std::runtime_error("io"));
    const TZarnException wrapped = TZarnException::Wrap(QStringLiteral("outer"), other);
    EXPECT_FALSE(wrapped.Shown());
    EXPECT_EQ(wrapped.Message(), QStringLiteral("outer"));
    EXPECT_THROW(std::rethrow_exception(wrapped.Cause()), std::runtime_error);
}

// A save killed halfway leaves its temporary copy ("<return>.zfd.XXXXXX")
// beside the return; the next start removes those of the account folders,
// and keeps a copy that a live process still writes, one changed since the
// start, and whatever only looks like one.
TEST(LeftoverFiles, CopiesOfKilledSavesGoAtTheNextStartAndLiveOnesStay)
{
    TempRoot root;
    const QString data = root.path() + QStringLiteral("data/");
    const QString account = data + QStringLiteral("0123456789ABCDEF/");
    const QDateTime started = QDateTime::currentDateTime();
    struct File {
        const char* name;  // below the data folder
        bool old;          // last changed before the start
        bool removed;
    };
    const File files[] = {
        {"0123456789ABCDEF/a.zfd", true, false},
        {"0123456789ABCDEF/a.zfd.gUdyjY", true, true},
        {"0123456789ABCDEF/b.zfd.Ab12Cd", true, true},  // its return is gone too
        {"0123456789ABCDEF/a.zfd.NeWeRr", false, false},
        {"0123456789ABCDEF/a.zfd.HeLdOp", true, false},  // held open below
        {"0123456789ABCDEF/a.zfd.backupX", true, false},
        {"0123456789ABCDEF/a.zfd.abc", true, false},
        {"0123456789ABCDEF/a.zfd.ab-cde", true, false},
        {"0123456789ABCDEF/a.xls.QwErTy", true, false},
        {"0123456789ABCDEF/.zfd.QwErTy", true, false},
        {"0123456789ABCDEF/2008/c.zfd.QwErTy", true, false},  // a year folder holds no returns
        {"e.zfd.AbCdEf", true, false},                        // nor the data folder itself
    };
    for (const File& f : files) {
        const QString path = data + QLatin1String(f.name);
        root.writeFile(QStringLiteral("data/") + QLatin1String(f.name), "copy");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(f.old ? started.addSecs(-3600) : started.addSecs(60),
                                     QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir().mkpath(account + QStringLiteral("d.zfd.FoLdEr")));
    const QString outside = root.path() + QStringLiteral("outside.zfd");
    root.writeFile(QStringLiteral("outside.zfd"), "not ours");
    ASSERT_TRUE(QFile::link(outside, account + QStringLiteral("l.zfd.LiNkEd")));

    // Another process still writing its copy.
    QProcess writer;
    writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<>\"$0\"; echo ready; exec sleep 600"),
                                             account + QStringLiteral("a.zfd.HeLdOp")});
    ASSERT_TRUE(writer.waitForReadyRead(30000));

    QStringList removed = RemoveStaleFormCopies(data, started);
    removed.sort();
    EXPECT_EQ(removed, (QStringList{account + QStringLiteral("a.zfd.gUdyjY"), account + QStringLiteral("b.zfd.Ab12Cd")}));
    for (const File& f : files)
        EXPECT_EQ(QFile::exists(data + QLatin1String(f.name)), !f.removed) << f.name;
    EXPECT_TRUE(QFileInfo(account + QStringLiteral("d.zfd.FoLdEr")).isDir());
    EXPECT_TRUE(QFileInfo(account + QStringLiteral("l.zfd.LiNkEd")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside));

    // Once its writer is gone, the copy goes at the next start.
    writer.kill();
    writer.waitForFinished(30000);
    EXPECT_EQ(RemoveStaleFormCopies(data, started), QStringList{account + QStringLiteral("a.zfd.HeLdOp")});
}

