#include "ErrorLog.h"
#include "FolderRoutines.h"
#include "InternetSettings.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "SystemRoutines.h"
#include "TZarnException.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool exists(const TempRoot& root, const char* relative)
{
    return QFileInfo::exists(root.path() + QLatin1String(relative));
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Folders, ForceFolderCreatesMissingParentsAndLeavesTheRootAlone)
{
    TempRoot root;
    ForceFolder(QString());
    ForceFolder(QStringLiteral("/"));
    const QString deep = root.path() + QStringLiteral("a/b/c/");
    ForceFolder(deep);
    EXPECT_TRUE(IsFolder(deep));
    EXPECT_TRUE(IsFolder(root.path() + QStringLiteral("a/b")));
    root.writeFile(QStringLiteral("file"), "x");
    EXPECT_FALSE(IsFolder(root.path() + QStringLiteral("file")));
    EXPECT_FALSE(IsFolder(root.path() + QStringLiteral("none")));
}

TEST(Folders, DeleteFolderTree)
{
    {
        TempRoot root;
        EXPECT_FALSE(DeleteFolderTree(root.path() + QStringLiteral("missing"), true));
    }
    {
        TempRoot root;
        root.writeFile(QStringLiteral("t/a.txt"), "x");
        root.writeFile(QStringLiteral("t/sub/b.txt"), "x");
        root.writeFile(QStringLiteral("t/sub/ro.txt"), "x");
        QFile::setPermissions(root.path() + QStringLiteral("t/sub/ro.txt"), QFileDevice::ReadOwner);
        EXPECT_TRUE(DeleteFolderTree(root.path() + QStringLiteral("t"), false));
        EXPECT_FALSE(exists(root, "t/sub/ro.txt"));
        EXPECT_TRUE(exists(root, "t/sub"));
        EXPECT_TRUE(DeleteFolderTree(root.path() + QStringLiteral("t"), true));
        EXPECT_FALSE(exists(root, "t"));
    }
    {
        // A file named with a leading "." is never deleted: its folder stays.
        TempRoot root;
        root.writeFile(QStringLiteral("t/.keep"), "x");
        root.writeFile(QStringLiteral("t/a"), "x");
        EXPECT_FALSE(DeleteFolderTree(root.path() + QStringLiteral("t"), true));
        EXPECT_TRUE(exists(root, "t/.keep"));
        EXPECT_FALSE(exists(root, "t/a"));
    }
    {
        // A link to a folder outside is removed, never followed.
        TempRoot root;
        TempRoot outside;
        outside.writeFile(QStringLiteral("precious.txt"), "keep");
        root.writeFile(QStringLiteral("t/a"), "x");
        ASSERT_TRUE(QFile::link(outside.path(), root.path() + QStringLiteral("t/link")));
        EXPECT_TRUE(DeleteFolderTree(root.path() + QStringLiteral("t"), true));
        EXPECT_FALSE(exists(root, "t"));
        EXPECT_EQ(contentOf(outside.path() + QStringLiteral("precious.txt")), QByteArray("keep"));
    }
}

TEST(Folders, DeleteFilesByExtensionComparesTheLastThreeCharactersExactly)
{
    TempRoot root;
    for (const char* f : {"bin/a.dat", "bin/a.DAT", "bin/a.data", "bin/olddat", "bin/sub/c.tmp", "bin/sub/d.blb",
                          "bin/keep.txt", "bin/x.idx"})
        root.writeFile(QLatin1String(f), "x");
    EXPECT_TRUE(DeleteFilesByExtension(root.folder(QStringLiteral("bin")), false,
                                       {QStringLiteral("dat"), QStringLiteral("idx"), QStringLiteral("tmp"),
                                        QStringLiteral("blb")}));
    for (const char* gone : {"bin/a.dat", "bin/olddat", "bin/sub/c.tmp", "bin/sub/d.blb", "bin/x.idx"})
        EXPECT_FALSE(exists(root, gone)) << gone;
    for (const char* kept : {"bin/a.DAT", "bin/a.data", "bin/keep.txt", "bin/sub"})
        EXPECT_TRUE(exists(root, kept)) << kept;
    EXPECT_FALSE(DeleteFilesByExtension(root.path() + QStringLiteral("nowhere"), false, {QStringLiteral("dat")}));

    // With remove-folders, a sub-folder that still holds a file stays and the result is false.
    EXPECT_FALSE(DeleteFilesByExtension(root.folder(QStringLiteral("bin")), true, {QStringLiteral("txt")}));
    EXPECT_FALSE(exists(root, "bin/sub"));
    EXPECT_TRUE(exists(root, "bin/a.DAT"));
}

TEST(Folders, DeleteFilesByMask)
{
    TempRoot root;
    for (const char* f : {"images/a.bmp", "images/b.BMP", "images/c.png", "images/.d.bmp", "images/e.bmp/x"})
        root.writeFile(QLatin1String(f), "x");
    EXPECT_TRUE(DeleteFilesByMask(root.path() + QStringLiteral("images/*.bmp")));
    EXPECT_FALSE(exists(root, "images/a.bmp"));
    EXPECT_FALSE(exists(root, "images/b.BMP"));
    EXPECT_TRUE(exists(root, "images/c.png"));
    EXPECT_TRUE(exists(root, "images/.d.bmp"));
    EXPECT_TRUE(exists(root, "images/e.bmp/x"));
    EXPECT_FALSE(DeleteFilesByMask(root.path() + QStringLiteral("images/*.gif")));
}

TEST(Folders, Listings)
{
    TempRoot root;
    for (const char* f : {"images/a.BMP", "images/b.bmp", "images/c.png", "images/sub/d.bmp", "images/.e.bmp"})
        root.writeFile(QLatin1String(f), "x");
    const QString images = root.folder(QStringLiteral("images"));

    QStringList all = ListFiles(images, QStringLiteral("*.*"), true);
    all.sort();
    EXPECT_EQ(all, QStringList({".e.bmp", "a.BMP", "b.bmp", "c.png", "sub"}));
    QStringList bmps = ListFiles(images, QStringLiteral("*.bmp"), false);
    bmps.sort();
    EXPECT_EQ(bmps, QStringList({".e.bmp", "a.BMP", "b.bmp"}));

    QStringList found;
    ListFilesByExtension(images, {QStringLiteral("bmp")}, true, found, false);
    found.sort();
    QStringList expected = {"a.BMP", "b.bmp", images + "sub/d.bmp"};
    expected.sort();
    EXPECT_EQ(found, expected);
    found.clear();
    ListFilesByExtension(root.path() + QStringLiteral("images"), {QStringLiteral("BMP")}, false, found, true);
    found.sort();
    EXPECT_EQ(found, QStringList({images + "a.BMP", images + "b.bmp"}));

    EXPECT_TRUE(FolderHasEntries(images));
    QDir().mkpath(root.path() + QStringLiteral("empty"));
    EXPECT_FALSE(FolderHasEntries(root.folder(QStringLiteral("empty"))));
}

TEST(Folders, CopyFilesByExtension)
{
    TempRoot root;
    for (const char* f : {"src/a.dat", "src/a.idx", "src/noext", "src/b.txt", "src/dir.dat/x"})
        root.writeFile(QLatin1String(f), "new");
    root.writeFile(QStringLiteral("dst/a.dat"), "old");
    EXPECT_EQ(CopyFilesByExtension(root.folder(QStringLiteral("src")), root.folder(QStringLiteral("dst")),
                                   QStringLiteral(".dat;.idx")),
              0);
    EXPECT_EQ(contentOf(root.path() + QStringLiteral("dst/a.dat")), QByteArray("new"));
    EXPECT_TRUE(exists(root, "dst/a.idx"));
    EXPECT_FALSE(exists(root, "dst/noext"));
    EXPECT_FALSE(exists(root, "dst/b.txt"));
    EXPECT_FALSE(exists(root, "dst/dir.dat"));

    EXPECT_EQ(CopyFilesByExtension(root.folder(QStringLiteral("src")), root.folder(QStringLiteral("fresh")),
                                   QStringLiteral(".txt")),
              0);
    EXPECT_TRUE(exists(root, "fresh/b.txt"));
    EXPECT_EQ(CopyFilesByExtension(root.folder(QStringLiteral("none")), root.folder(QStringLiteral("x")),
                                   QStringLiteral(".dat")),
              0);
    try {
        CopyFilesByExtension(root.folder(QStringLiteral("src")), root.path() + QStringLiteral("missing/deeper/"),
                             QStringLiteral(".dat"));
        ADD_FAILURE() << "no error";
    } catch (const TZarnException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot create ") + root.path() + QStringLiteral("missing/deeper/"));
    }
}

TEST(Files, TimesAndTemporaryFiles)
{
    TempRoot root;
    EXPECT_EQ(GetFileDateTime(root.path() + QStringLiteral("missing")),
              QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    root.writeFile(QStringLiteral("f"), "x");
    EXPECT_LE(qAbs(GetFileDateTime(root.path() + QStringLiteral("f")).secsTo(QDateTime::currentDateTime())), 60);

    const QString a = MakeTempFileName(QStringLiteral("zfdpackage"));
    const QString b = MakeTempFileName(QStringLiteral("zfdpackage"));
    EXPECT_NE(a, b);
    for (const QString& name : {a, b}) {
        const QFileInfo info(name);
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(info.fileName().startsWith(QLatin1String("zfd")));
        EXPECT_TRUE(info.fileName().endsWith(QLatin1String(".tmp")));
        QFile::remove(name);
    }
}

TEST(Registry, ReferencesAndRoots)
{
    TempRoot root;
    registry::Registry reg(root.folder(QStringLiteral("etc")));
    reg.hive(registry::Root::CurrentUser).write(QStringLiteral("Software\\Zarn"), QStringLiteral("Login"), QStringLiteral("user"));
    reg.hive(registry::Root::LocalMachine).write(QStringLiteral("Software\\Zarn"), QStringLiteral("Login"), QStringLiteral("machine"));
    struct Case {
        const char* reference;
        const char* value;
    } cases[] = {{"HKEY_LOCAL_MACHINE,Software\\Zarn,Login", "machine"},
                 {"HKEY_CURRENT_USER,Software\\Zarn,Login", "user"},
                 {"hkey_local_machine,Software\\Zarn,Login", "user"},
                 {"Software\\Zarn,Login", "user"},
                 {"HKEY_LOCAL_MACHINE,,Software\\Zarn,Login", ""},
                 {"Software\\Zarn", ""},
                 {"Software\\Zarn,Missing", ""},
                 {"a,b,c,d", ""},
                 {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(ReadRegistryValue(reg, QLatin1String(c.reference)), QLatin1String(c.value));
    }
    EXPECT_EQ(ReadRegistryString(reg, QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("Software\\Zarn"),
                                 QStringLiteral("Login")),
              QStringLiteral("machine"));
    EXPECT_EQ(ReadRegistryString(reg, QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("Nope"),
                                 QStringLiteral("Login")),
              QString());
}

TEST(ProxySettings, ServerTextRule)
{
    struct Case {
        bool enabled;
        const char* text;
        bool resultEnabled;
        const char* host;
        const char* port;
    } cases[] = {{true, "http=p1:8080;ftp=p2:21", true, "p1", "8080"},
                 {true, "p3", true, "p3", "80"},
                 {true, " p4 : 3128 ", true, "p4", "3128"},
                 {false, "p5:1", false, "", ""},
                 {true, "", false, "", ""},
                 {true, ":8080", false, "", ""},
                 {true, "ftp=p2:21;http=p6:81", true, "p6", "81"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TIEInternetSettings s = ParseProxyServerSetting(c.enabled, QLatin1String(c.text));
        EXPECT_EQ(s.ProxyEnabled, c.resultEnabled);
        EXPECT_EQ(s.ProxyHost, QLatin1String(c.host));
        EXPECT_EQ(s.ProxyPort, QLatin1String(c.port));
    }
}

TEST(ProxySettings, FromTheEnvironment)
{
    const QByteArray saved = qgetenv("http_proxy");
    const QByteArray savedUpper = qgetenv("HTTP_PROXY");
    qunsetenv("HTTP_PROXY");
    struct Case {
        const char* value;
        bool enabled;
        const char* host;
        const char* port;
    } cases[] = {{"http://user:secret@proxy.lan:3128/", true, "proxy.lan", "3128"},
                 {"proxy.lan:8080", true, "proxy.lan", "8080"},
                 {"http://proxy.lan", true, "proxy.lan", "80"},
                 {"", false, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("http_proxy", c.value);
        const TIEInternetSettings s = GetIEProxySettings();
        EXPECT_EQ(s.ProxyEnabled, c.enabled);
        EXPECT_EQ(s.ProxyHost, QLatin1String(c.host));
        EXPECT_EQ(s.ProxyPort, QLatin1String(c.port));
    }
    qputenv("http_proxy", saved);
    qputenv("HTTP_PROXY", savedUpper);
}

TEST(ErrorLog, LinesAreAppendedNeverRewritten)
{
    TempRoot root;
    const QString bin = root.folder(QStringLiteral("bin"));
    AppendErrorLog(bin, QStringLiteral("2024-01-02 03:04:05 TZarnEditFrame,加载报表文件错误: one"));
    AppendErrorLog(bin, QStringLiteral("two"));
    const QString log = bin + QStringLiteral("ErrorLog.txt");
    EXPECT_EQ(contentOf(log),
              QStringLiteral("2024-01-02 03:04:05 TZarnEditFrame,加载报表文件错误: one\r\ntwo\r\n").toUtf8());
    // A line written without its end is ended before the next one.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("partial");
    f.close();
    // The same file grows: nothing is written elsewhere and renamed over it.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &before), 0);
    AppendErrorLog(bin, QStringLiteral("three"));
    EXPECT_TRUE(contentOf(log).endsWith("two\r\npartial\r\nthree\r\n"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_THROW(AppendErrorLog(root.path() + QStringLiteral("missing/"), QStringLiteral("x")), TZarnException);
}

TEST(AutoRun, ProgramPathIsQuotedForTheDesktopEntry)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    SetAutoRun(true, QStringLiteral("/opt/my \"zarn\" $HOME 100%\\x/bin/"));
    EXPECT_TRUE(contentOf(AutoRunEntryPath())
                    .contains("Exec=\"/opt/my \\\\\"zarn\\\\\" \\\\$HOME 100%%\\\\\\\\x/bin/zarn\"\n"))
        << contentOf(AutoRunEntryPath()).toStdString();
    SetAutoRun(true, QStringLiteral("/opt/a\nX-Injected=1/bin/"));
    EXPECT_FALSE(contentOf(AutoRunEntryPath()).contains("\nX-Injected"));
    SetAutoRun(false, QString());
    EXPECT_FALSE(QFile::exists(AutoRunEntryPath()));
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST(Processes, RunProgramStartsWithoutWaiting)
{
    TempRoot root;
    const QString marker = root.path() + QStringLiteral("data/started");
    EXPECT_TRUE(RunProgram(root.path(), QStringLiteral("touch \"%1\"").arg(marker)));
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(RunProgram(root.path(), QStringLiteral("/nonexistent/program")));
    EXPECT_FALSE(RunProgram(root.path(), QString()));
}

TEST(Memory, CountersAreConsistent)
{
    const TOSMemoryStatus s = GetMemoryStatusInfo();
    EXPECT_GT(s.TotalPhys, 0u);
    EXPECT_LE(s.AvailPhys, s.TotalPhys);
    EXPECT_LE(s.MemoryLoad, 100u);
    EXPECT_LE(s.AvailPageFile, s.TotalPageFile);
    EXPECT_GT(s.AvailVirtual, 0u);
    EXPECT_LE(s.AvailVirtual, s.TotalVirtual);
}

TEST(SystemCheck, ScreenWarningBelow1024Pixels)
{
    EXPECT_EQ(ScreenResolutionWarning(800, 600),
              QStringLiteral("您目前的显示器分辨率是800×600，为了获得更好的视觉效果，建议将分辨率调到1024×768。"));
    EXPECT_EQ(ScreenResolutionWarning(1024, 768), QString());
    EXPECT_EQ(ScreenResolutionWarning(1280, 1024), QString());
}
