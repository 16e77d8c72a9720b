#include "FolderPack.h"

#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"
#include "UnpackStaging.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below the folder, by relative path, with its content.
std::map<QString, QByteArray> tree(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

// A zlib stream (RFC 1950) of the bytes, made without the pack code.
QByteArray zlibOf(const QByteArray& bytes)
{
    return qCompress(bytes, 9).mid(4);
}

QByteArray header(char magicLength, const char* magic, char version)
{
    QByteArray h;
    h += magicLength;
    h += QByteArray(magic, 3);
    h += version;
    return h;
}

// A pack of the given list text (GBK) and data bytes.
QByteArray packBytes(const QByteArray& list, const QByteArray& data)
{
    QByteArray out = header(3, "zsf", 1);
    char length[4];
    qToLittleEndian<qint32>(qint32(list.size()), length);
    out += QByteArray(length, 4) + list + data;
    return out;
}

int runPython(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral(FIXTURE_DIR "/folderpack/folderpack.py")} + args);
    if (!p.waitForFinished(60000))
        return -100;
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitCode();
}

class FolderPackTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString src = dir.filePath(QStringLiteral("src"));
    QString dst = dir.filePath(QStringLiteral("dst"));
    QString pack = dir.filePath(QStringLiteral("p.zip"));
};

TEST_F(FolderPackTest, EmptyFolderGivesNineBytes)
{
    QDir().mkpath(src + QStringLiteral("/emptysub"));
    EXPECT_EQ(PackFolder(src, pack), 0);
    EXPECT_EQ(readFile(pack), QByteArray::fromHex("037A7366010000000000").left(9));
    EXPECT_EQ(readFile(pack).toHex(' '), QByteArray("03 7a 73 66 01 00 00 00 00"));
    EXPECT_EQ(UnpackFolder(dst, pack), 0);
    EXPECT_FALSE(QFileInfo::exists(dst));
}

TEST_F(FolderPackTest, MissingFolderWritesNothing)
{
    EXPECT_EQ(PackFolder(src, pack), 0);
    EXPECT_FALSE(QFileInfo::exists(pack));
    EXPECT_EQ(UnpackFolder(dst, pack), 0);
}

TEST_F(FolderPackTest, ListHoldsBackslashPathsAndCompressedSizes)
{
    writeFile(src + QStringLiteral("/b.txt"), "bbbb");
    writeFile(src + QStringLiteral("/a/x.bin"), QByteArray(1000, 'x'));
    ASSERT_EQ(PackFolder(src + QStringLiteral("/"), pack), 2);
    const QByteArray bytes = readFile(pack);
    const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + 5);
    const QByteArray list = bytes.mid(9, length);
    const QList<QByteArray> lines = list.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("a\\x.bin|"));
    EXPECT_TRUE(lines[1].startsWith("b.txt|"));
    EXPECT_TRUE(list.endsWith("\r\n"));
    const int first = lines[0].mid(8).trimmed().toInt();
    const int second = lines[1].mid(6).trimmed().toInt();
    EXPECT_EQ(bytes.size(), 9 + length + first + second);
    // Level 9 zlib streams, each complete on its own.
    EXPECT_EQ(bytes.mid(9 + length, 2), QByteArray::fromHex("78DA"));
    EXPECT_EQ(qUncompress(QByteArray::fromHex("000003E8") + bytes.mid(9 + length, first)), QByteArray(1000, 'x'));
}

TEST_F(FolderPackTest, ChineseNamesRoundTripAsGbk)
{
    const QString name = QStringLiteral("企业报表/税务-2009年.zfd");
    writeFile(src + QLatin1Char('/') + name, "内容");
    ASSERT_EQ(PackFolder(src, pack), 1);
    EXPECT_TRUE(readFile(pack).contains(gbk::Encode(QStringLiteral("企业报表\\税务-2009年.zfd|"))));
    ASSERT_EQ(UnpackFolder(dst, pack), 1);
    EXPECT_EQ(tree(dst), tree(src));
}

TEST_F(FolderPackTest, UnpackReplacesListedFilesAndKeepsOthers)
{
    writeFile(src + QStringLiteral("/a.txt"), "new");
    ASSERT_EQ(PackFolder(src, pack), 1);
    writeFile(dst + QStringLiteral("/a.txt"), "old content");
    writeFile(dst + QStringLiteral("/keep.txt"), "keep");
    ASSERT_EQ(UnpackFolder(dst, pack), 1);
    EXPECT_EQ(readFile(dst + QStringLiteral("/a.txt")), QByteArray("new"));
    EXPECT_EQ(readFile(dst + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

TEST_F(FolderPackTest, LinksAreSkippedAndUnlistableNamesRefused)
{
    writeFile(src + QStringLiteral("/a.txt"), "a");
    writeFile(dir.filePath(QStringLiteral("outside.txt")), "secret");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.txt")), src + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(dir.path(), src + QStringLiteral("/linkdir")));
    EXPECT_EQ(PackFolder(src, pack), 1);

    // Names its readers would refuse or read as another path; a folder's
    // name as much as a file's.
    for (const QString& bad : {QStringLiteral("x|1"), QStringLiteral("a\\b"), QStringLiteral("emoji😀"),
                               QStringLiteral("..."), QStringLiteral("C:x"), QStringLiteral("d|e/f.txt"),
                               QStringLiteral("C:/f.txt"), QStringLiteral(":"), QStringLiteral("x.txt:evil"),
                               QStringLiteral("ab:cd.txt"), QStringLiteral("中:文.txt"), QStringLiteral(" "),
                               QStringLiteral(".. "), QStringLiteral(" /f.txt")}) {
        SCOPED_TRACE(bad.toStdString());
        QTemporaryDir other;
        // Not filePath(): Qt reads a name that begins with ":" as a resource.
        writeFile(other.path() + QLatin1Char('/') + bad, "x");
        const QString target = other.filePath(QStringLiteral("o.zip"));
        EXPECT_THROW(PackFolder(other.path(), target), TZarnException);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

struct HeaderCase {
    const char* name;
    QByteArray bytes;
    int result;
};

TEST_F(FolderPackTest, HeaderResults)
{
    const QByteArray lengthZero(4, '\0');
    const HeaderCase cases[] = {
        {"good empty", header(3, "zsf", 1) + lengthZero, 0},
        {"four bytes", header(3, "zsf", 1).left(4), 0},
        {"empty file", QByteArray(), 0},
        {"first byte not 3", header(2, "zsf", 1) + lengthZero, -1},
        {"other magic", header(3, "zip", 1) + lengthZero, -1},
        {"zip archive", QByteArray::fromHex("504B030414000000"), -2},
        {"version 2", header(3, "zsf", 2) + lengthZero, -2},
        {"version 2 bad magic", header(3, "abc", 2) + lengthZero, -2},
        {"version 0", header(3, "zsf", 0), -2},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(pack, c.bytes);
        EXPECT_EQ(UnpackFolder(dst, pack), c.result);
        EXPECT_FALSE(QFileInfo::exists(dst));
    }
}

struct BadPackCase {
    const char* name;
    QByteArray list;
    QByteArray data;
};

TEST_F(FolderPackTest, BadPacksWriteNothing)
{
    const QByteArray one = zlibOf("first file");
    const QByteArray two = zlibOf("second file");
    const QByteArray sizes = QByteArray::number(one.size());
    const auto line = [](const QByteArray& path, qsizetype size) {
        return path + '|' + QByteArray::number(size) + "\r\n";
    };
    const BadPackCase cases[] = {
        {"short entry", line("a.txt", one.size()) + line("b.txt", two.size()), one + two.left(two.size() - 1)},
        {"dot dot", line("a.txt", one.size()) + line("..\\evil.txt", two.size()), one + two},
        {"dot dot inside", line("a.txt", one.size()) + line("x\\..\\..\\evil.txt", two.size()), one + two},
        {"dot dot after a leading separator", line("a.txt", one.size()) + line("\\..\\evil.txt", two.size()),
         one + two},
        {"dot dot behind dots", line("a.txt", one.size()) + line(".\\x\\.\\..\\..\\evil.txt", two.size()),
         one + two},
        {"drive", line("a.txt", one.size()) + line("C:\\evil", two.size()), one + two},
        {"drive after a leading separator", line("a.txt", one.size()) + line("\\C:\\evil", two.size()), one + two},
        {"empty name", line("a.txt", one.size()) + line("", two.size()), one + two},
        {"only separators and dots", line("a.txt", one.size()) + line("\\.\\\\", two.size()), one + two},
        {"no size", line("a.txt", one.size()) + "b.txt\r\n", one + two},
        {"negative size", line("a.txt", one.size()) + "b.txt|-5\r\n", one + two},
        {"size past the end", line("a.txt", one.size()) + "b.txt|99999999\r\n", one + two},
        {"corrupt stream", line("a.txt", one.size()) + line("b.txt", two.size()), one + QByteArray(two.size(), 'x')},
        {"stream cut inside", line("a.txt", one.size()) + line("b.txt", 4), one + two.left(4)},
        {"file and folder", line("a", one.size()) + line("a\\b", two.size()), one + two},
        {"bad gbk bytes", line("a.txt", one.size()) + line("\x81\x20.txt", two.size()), one + two},
        // Spellings that other readers of the same pack resolve otherwise.
        {"size with a sign", line("a.txt", one.size()) + "b.txt|+" + QByteArray::number(two.size()) + "\r\n",
         one + two},
        {"size between blanks", line("a.txt", one.size()) + "b.txt| " + QByteArray::number(two.size()) + " \r\n",
         one + two},
        {"size with a digit separator",
         line("a.txt", one.size()) + "b.txt|0_" + QByteArray::number(two.size()) + "\r\n", one + two},
        {"three dots", line("a.txt", one.size()) + line("...\\evil.txt", two.size()), one + two},
        {"three dots inside", line("a.txt", one.size()) + line("x\\...\\evil.txt", two.size()), one + two},
        {"a name of dots", line("a.txt", one.size()) + line("x\\....", two.size()), one + two},
        {"drive after the first component", line("a.txt", one.size()) + line("sub\\C:\\x.txt", two.size()),
         one + two},
        {"drive-relative name inside", line("a.txt", one.size()) + line("sub\\C:x.txt", two.size()), one + two},
        {"a lone colon inside", line("a.txt", one.size()) + line("sub\\:\\x.txt", two.size()), one + two},
        {"a lone colon first", line("a.txt", one.size()) + line(":\\x.txt", two.size()), one + two},
        {"a stream of a file", line("a.txt", one.size()) + line("x.txt:evil", two.size()), one + two},
        {"a colon inside a name", line("a.txt", one.size()) + line("ab:cd.txt", two.size()), one + two},
        {"a colon after a Chinese letter",
         line("a.txt", one.size()) + line(gbk::Encode(QStringLiteral("中:文.txt")), two.size()), one + two},
        {"a blank", line("a.txt", one.size()) + line(" \\x.txt", two.size()), one + two},
        {"dots and a blank", line("a.txt", one.size()) + line(".. \\evil.txt", two.size()), one + two},
        {"a blank name last", line("a.txt", one.size()) + line("sub\\ ", two.size()), one + two},
    };
    // The separate reader refuses the same packs.
    QTemporaryDir elsewhere;
    QStringList packs{QStringLiteral("check")};
    for (const BadPackCase& c : cases) {
        packs << elsewhere.filePath(QString::number(packs.size()));
        writeFile(packs.last(), packBytes(c.list, c.data));
    }
    QByteArray output;
    ASSERT_EQ(runPython(packs, &output), 0);
    const QList<QByteArray> verdicts = output.trimmed().split('\n');
    ASSERT_EQ(verdicts.size(), qsizetype(std::size(cases))) << output.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const BadPackCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdicts[qsizetype(i)], QByteArray("refused"));
        writeFile(pack, packBytes(c.list, c.data));
        EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
        EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/a.txt")));
        EXPECT_TRUE(tree(dir.path()).count(QStringLiteral("evil.txt")) == 0);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).size() == 1);
    }
    // A list length beyond the file.
    QByteArray longList = packBytes(line("a.txt", one.size()), one);
    qToLittleEndian<qint32>(1000, longList.data() + 5);
    writeFile(pack, longList);
    EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
    qToLittleEndian<qint32>(-1, longList.data() + 5);
    writeFile(pack, longList);
    EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
    EXPECT_FALSE(QFileInfo::exists(dst));
}

// A leading separator, doubled separators and "." components stay inside the
// folder: the pack is read with the paths they name. The separate reader
// agrees.
TEST_F(FolderPackTest, NormalisedPathsUnpackToTheirTree)
{
    const struct {
        const char* name;
        QByteArray path;
        const char* expected;
    } cases[] = {
        {"leading backslash", "\\d\\a.txt", "d/a.txt"},
        {"leading slash", "/d/a.txt", "d/a.txt"},
        {"two leading backslashes", "\\\\a.txt", "a.txt"},
        {"empty component", "d\\\\e\\a.txt", "d/e/a.txt"},
        {"dot component", "d\\.\\a.txt", "d/a.txt"},
        {"leading dot", ".\\a.txt", "a.txt"},
        {"all of them", "\\.\\d\\\\.\\e\\\\a.txt", "d/e/a.txt"},
        {"trailing separator", "d\\a.txt\\", "d/a.txt"},
    };
    const QByteArray one = zlibOf("first");
    const QByteArray two = zlibOf("second");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dst).removeRecursively();
        writeFile(pack, packBytes("b.txt|" + QByteArray::number(one.size()) + "\r\n" + c.path + '|' +
                                      QByteArray::number(two.size()) + "\r\n",
                                  one + two));
        EXPECT_EQ(UnpackFolder(dst, pack), 2);
        const std::map<QString, QByteArray> expected{{QStringLiteral("b.txt"), "first"},
                                                     {QString::fromLatin1(c.expected), "second"}};
        EXPECT_EQ(tree(dst), expected);
        // Nothing lands beside the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("dst"), QStringLiteral("p.zip")}));
        const QString viaPython = dir.filePath(QStringLiteral("py"));
        QByteArray out;
        ASSERT_EQ(runPython({QStringLiteral("unpack"), viaPython, pack}, &out), 0);
        EXPECT_EQ(out.trimmed(), QByteArray("2"));
        EXPECT_EQ(tree(viaPython), expected);
        QDir(viaPython).removeRecursively();
    }
}

// A pack cut short after its first entries writes none of them: the folder
// keeps what it held, so a damaged pack never leaves a mix of old and new
// files.
TEST_F(FolderPackTest, ATruncatedPackWritesNoEntryBeforeTheDamage)
{
    writeFile(dst + QStringLiteral("/a.txt"), "old a");
    writeFile(dst + QStringLiteral("/keep.txt"), "kept");
    const QByteArray one = zlibOf("new a");
    const QByteArray two = zlibOf(QByteArray(5000, 'b'));
    const QByteArray whole = packBytes("a.txt|" + QByteArray::number(one.size()) + "\r\nd\\b.txt|" +
                                           QByteArray::number(two.size()) + "\r\n",
                                       one + two);
    for (const qsizetype cut : {qsizetype(1), qsizetype(two.size() / 2), two.size() - 1}) {
        SCOPED_TRACE(cut);
        writeFile(pack, whole.left(whole.size() - cut));
        EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
        const std::map<QString, QByteArray> before{{QStringLiteral("a.txt"), "old a"},
                                                   {QStringLiteral("keep.txt"), "kept"}};
        EXPECT_EQ(tree(dst), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("dst"), QStringLiteral("p.zip")}));
    }
    writeFile(pack, whole);
    EXPECT_EQ(UnpackFolder(dst, pack), 2);
    EXPECT_EQ(readFile(dst + QStringLiteral("/a.txt")), QByteArray("new a"));
}

// Every name is given on the target's file system before the first file is
// moved in: a name it refuses leaves the folder as it was.
TEST_F(FolderPackTest, ANameTheFileSystemRefusesMovesNothingIn)
{
    writeFile(dst + QStringLiteral("/a.txt"), "old a");
    writeFile(dst + QStringLiteral("/keep.txt"), "kept");
    // 255 bytes in GBK, as a Windows writer may list it; 382 in UTF-8, past
    // the 255 bytes a Linux file name may have.
    const QString longName = QString(127, QChar(0x7A0E)) + QLatin1Char('x');
    ASSERT_EQ(gbk::Encode(longName).size(), 255);
    ASSERT_EQ(longName.toUtf8().size(), 382);
    const QByteArray one = zlibOf("new a");
    const QByteArray two = zlibOf("long");
    writeFile(pack, packBytes("a.txt|" + QByteArray::number(one.size()) + "\r\nsub\\" + gbk::Encode(longName) +
                                  "|" + QByteArray::number(two.size()) + "\r\n",
                              one + two));
    EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
    const std::map<QString, QByteArray> before{{QStringLiteral("a.txt"), "old a"},
                                               {QStringLiteral("keep.txt"), "kept"}};
    EXPECT_EQ(tree(dst), before);
    EXPECT_EQ(QDir(dst).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("keep.txt")}));

    // Into a folder that did not exist: it is gone again.
    const QString fresh = dir.filePath(QStringLiteral("new/deeper"));
    EXPECT_THROW(UnpackFolder(fresh, pack), TZarnException);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new"))));
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Every folder below the folder, by relative path, sorted.
QStringList folders(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// A mount point as target: the files are prepared on its own file system, so
// a full disk fails before the old file is touched, and moving in is a
// rename. Needs a tmpfs mount: as root here, else as root of a user and mount
// namespace of its own (unshare -rm); skipped, saying so, where neither is
// allowed.
TEST_F(FolderPackTest, UnpackIntoAMountPoint)
{
    constexpr char kInNamespace[] = "ZARN_FOLDERPACK_MOUNT_NAMESPACE";
    const QString mountPoint = dir.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const QByteArray mountPath = QFile::encodeName(mountPoint);
    if (::mount("tmpfs", mountPath.constData(), "tmpfs", 0, "size=4m") != 0) {
        const int error = errno;
        ASSERT_FALSE(qEnvironmentVariableIsSet(kInNamespace)) << "mount in the namespace: " << std::strerror(error);
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kInNamespace), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rm"), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                     QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(self->test_suite_name()),
                                                                QLatin1String(self->name()))});
        if (!child.waitForStarted(10000))
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(error)
                         << ") and unshare cannot be started: the mount-point case did not run";
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        if (output.startsWith("unshare:"))
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(error) << ") nor make a namespace ("
                         << output.trimmed().toStdString() << "): the mount-point case did not run";
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPath};

    const QByteArray oldContent = randomBytes(1 << 20);
    writeFile(mountPoint + QStringLiteral("/large.bin"), oldContent);
    writeFile(mountPoint + QStringLiteral("/keep.txt"), "kept");
    const std::map<QString, QByteArray> before = tree(mountPoint);

    // 5 MiB that do not compress cannot be written beside the old 1 MiB on a
    // 4 MiB disk: the unpack fails and the old file is whole.
    writeFile(src + QStringLiteral("/large.bin"), randomBytes(5 << 20));
    writeFile(src + QStringLiteral("/b.txt"), "b");
    ASSERT_EQ(PackFolder(src, pack), 2);
    EXPECT_THROW(UnpackFolder(mountPoint, pack), TZarnException);
    EXPECT_TRUE(tree(mountPoint) == before);
    EXPECT_TRUE(hiddenEntries(mountPoint).isEmpty()) << hiddenEntries(mountPoint).join(u' ').toStdString();

    // 2 MiB fit beside it: the new file is whole, and the old one gone.
    const QByteArray newContent = randomBytes(2 << 20);
    writeFile(src + QStringLiteral("/large.bin"), newContent);
    ASSERT_EQ(PackFolder(src, pack), 2);
    EXPECT_EQ(UnpackFolder(mountPoint, pack), 2);
    const std::map<QString, QByteArray> after{{QStringLiteral("b.txt"), "b"},
                                              {QStringLiteral("keep.txt"), "kept"},
                                              {QStringLiteral("large.bin"), newContent}};
    EXPECT_TRUE(tree(mountPoint) == after);
    EXPECT_TRUE(hiddenEntries(mountPoint).isEmpty());
}

TEST_F(FolderPackTest, BombStopsAtTheCapAndWritesNothing)
{
    const QByteArray bomb = zlibOf(QByteArray(8 << 20, '\0'));
    ASSERT_LT(bomb.size(), 20000);
    writeFile(pack, packBytes("a.txt|" + QByteArray::number(bomb.size()) + "\r\nb.txt|" +
                                  QByteArray::number(bomb.size()) + "\r\n",
                              bomb + bomb));
    SetFolderPackMaxInflatedBytes(12 << 20);
    EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
    EXPECT_FALSE(QFileInfo::exists(dst));
    SetFolderPackMaxInflatedBytes(16 << 20);
    EXPECT_EQ(UnpackFolder(dst, pack), 2);
    SetFolderPackMaxInflatedBytes(kDefaultMaxInflatedBytes);
    EXPECT_EQ(QFileInfo(dst + QStringLiteral("/b.txt")).size(), 8 << 20);
}

TEST_F(FolderPackTest, UnpackDoesNotFollowLinksOutOfTheFolder)
{
    QDir().mkpath(dst);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, dst + QStringLiteral("/sub")));
    const QByteArray one = zlibOf("x");
    writeFile(pack, packBytes("sub\\a.txt|" + QByteArray::number(one.size()) + "\r\n", one));
    EXPECT_THROW(UnpackFolder(dst, pack), TZarnException);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/a.txt")));
}

TEST_F(FolderPackTest, ListLinesEndInAnyLineBreak)
{
    const QByteArray one = zlibOf("one");
    const QByteArray two = zlibOf("two");
    writeFile(pack, packBytes("a.txt|" + QByteArray::number(one.size()) + "\nd\\b.txt|" +
                                  QByteArray::number(two.size()) + "\r",
                              one + two));
    EXPECT_EQ(UnpackFolder(dst, pack), 2);
    EXPECT_EQ(readFile(dst + QStringLiteral("/d/b.txt")), QByteArray("two"));
}

TEST_F(FolderPackTest, StreamsAndSeparators)
{
    writeFile(src + QStringLiteral("/f.txt"), QByteArray(50000, 'q'));
    QByteArray buffer("prefix");
    QBuffer stream(&buffer);
    stream.open(QIODevice::ReadWrite | QIODevice::Append);
    EXPECT_EQ(PackFileToStream(src + QStringLiteral("/missing"), &stream), -1);
    EXPECT_EQ(PackFileToStream(src + QStringLiteral("/f.txt"), nullptr), -1);
    const qint64 n = PackFileToStream(src + QStringLiteral("/f.txt"), &stream);
    EXPECT_EQ(buffer.size(), 6 + n);
    buffer += "tail";
    stream.close();
    stream.open(QIODevice::ReadOnly);
    stream.seek(6);
    EXPECT_EQ(UnpackStreamToFile(dst + QStringLiteral("/x/out.txt"), &stream), 50000);
    EXPECT_EQ(stream.read(4), QByteArray("tail"));
    EXPECT_EQ(UnpackStreamToFile(dst + QStringLiteral("/y.txt"), nullptr), -1);

    EXPECT_EQ(TextBeforeSeparator(QStringLiteral("a|b|c"), QStringLiteral("|")), QStringLiteral("a"));
    EXPECT_EQ(TextAfterSeparator(QStringLiteral("a|b|c"), QStringLiteral("|")), QStringLiteral("b|c"));
    EXPECT_EQ(TextBeforeSeparator(QStringLiteral("abc"), QStringLiteral("|")), QString());
    EXPECT_EQ(TextAfterSeparator(QStringLiteral("abc"), QStringLiteral("|")), QString());
}

TEST_F(FolderPackTest, DeleteFolderRemovesEverythingButNotLinkTargets)
{
    writeFile(src + QStringLiteral("/a/b/c.txt"), "c");
    writeFile(dir.filePath(QStringLiteral("keep/k.txt")), "k");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("keep")), src + QStringLiteral("/a/link")));
    EXPECT_TRUE(DeleteFolder(src + QStringLiteral("/")));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/k.txt"))));
    EXPECT_FALSE(DeleteFolder(src));
}

// A refused name is refused for what it is: a drive is one ASCII letter and
// a colon; any other colon is one, not a drive.
TEST_F(FolderPackTest, ARefusedNameSaysWhy)
{
    const struct {
        QString name;
        const char* reason;
    } cases[] = {
        {QStringLiteral("中:文.txt"), "名称含有“:”"},
        {QStringLiteral("x.txt:evil"), "名称含有“:”"},
        {QStringLiteral("C:x.txt"), "名称指向一个磁盘"},
        {QStringLiteral(".. "), "名称只由点和空格组成"},
        {QStringLiteral(".."), "路径指向文件夹之外"},
    };
    const QByteArray one = zlibOf("x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        writeFile(pack, packBytes(gbk::Encode(QStringLiteral("sub\\") + c.name) + "|" +
                                      QByteArray::number(one.size()) + "\r\n",
                                  one));
        try {
            UnpackFolder(dst, pack);
            ADD_FAILURE() << "read";
        } catch (const TFolderPackNameError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << e.Message().toStdString();
            EXPECT_EQ(e.Name(), QStringLiteral("sub\\") + c.name);
        }
        if (c.name == QLatin1String(".."))
            continue;
        QTemporaryDir other;
        writeFile(other.filePath(c.name), "x");
        try {
            PackFolder(other.path(), pack);
            ADD_FAILURE() << "packed";
        } catch (const TFolderPackNameError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << e.Message().toStdString();
        }
    }
}

// Thousands of small entries must not cost a disk round trip each: the
// whole unpack syncs the target's file system once, and only when it
// replaces files.
TEST_F(FolderPackTest, AManyFileUnpackSyncsOnce)
{
    for (int i = 0; i < 400; ++i)
        writeFile(src + QStringLiteral("/d%1/e%2/f%3.txt").arg(i % 7).arg(i % 3).arg(i),
                  QByteArray(1000 + i, char('a' + i % 26)));
    ASSERT_EQ(PackFolder(src, pack), 400);
    writeFile(dst + QStringLiteral("/d0/e0/f0.txt"), "old");
    const quint64 before = FileSyncCount();
    ASSERT_EQ(UnpackFolder(dst, pack), 400);
    EXPECT_EQ(FileSyncCount() - before, 1u);
    EXPECT_EQ(tree(dst), tree(src));
    EXPECT_TRUE(hiddenEntries(dst).isEmpty());

    // Into a new folder nothing is replaced: no sync to wait for.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const quint64 beforeFresh = FileSyncCount();
    ASSERT_EQ(UnpackFolder(fresh, pack), 400);
    EXPECT_EQ(FileSyncCount() - beforeFresh, 0u);
    EXPECT_EQ(tree(fresh), tree(src));
}

// What an unpack killed before its move-in leaves: its hidden folder with the
// files it wrote, one of them cut short, not yet moved in, and its list of
// moves half written. Nothing of it reached the folder: the hidden folder
// goes, and the folder's own files stay as they are.
TEST_F(FolderPackTest, AnUnpackClearsWhatAKilledOneLeft)
{
    const QString left = dst + QStringLiteral("/.zsf-Ab3xY9");
    writeFile(left + QStringLiteral("/t/sub/p.txt"), "cut sh");
    writeFile(left + QStringLiteral("/t/d.txt"), "new d, never moved in");
    QDir().mkpath(left + QStringLiteral("/k"));
    writeFile(left + QStringLiteral("/m~"), "zsf moves 1\nf 12 3");
    writeFile(dst + QStringLiteral("/d.txt"), "old d");
    // One of an unpack still running (it holds the lock): left alone, and
    // never packed.
    const QString running = dst + QStringLiteral("/.zsf-Run123");
    writeFile(running + QStringLiteral("/t/r.txt"), "staged r");
    QDir().mkpath(running + QStringLiteral("/k"));
    const int lock = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    writeFile(src + QStringLiteral("/z.txt"), "z");
    ASSERT_EQ(PackFolder(src, pack), 1);
    ASSERT_EQ(UnpackFolder(dst, pack), 1);
    const std::map<QString, QByteArray> after{{QStringLiteral("d.txt"), "old d"},
                                              {QStringLiteral("z.txt"), "z"},
                                              {QStringLiteral(".zsf-Run123/t/r.txt"), "staged r"}};
    EXPECT_EQ(tree(dst), after);
    EXPECT_EQ(hiddenEntries(dst), QStringList{QStringLiteral(".zsf-Run123")});
    EXPECT_EQ(PackFolder(dst, pack), 2);
    EXPECT_FALSE(readFile(pack).contains("r.txt"));

    ::close(lock);
    ASSERT_EQ(UnpackFolder(dst, pack), 2);
    EXPECT_TRUE(hiddenEntries(dst).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/r.txt")));
}

// A child process that unpacks `pack` into `target` through the real
// staging, its move-in run by `moveIn`, which kills it (SIGKILL) on the way.
void unpackKilled(const QString& target, const QString& pack, const std::function<void(UnpackStaging&)>& moveIn)
{
    QTemporaryDir spread;
    ASSERT_GT(UnpackFolder(spread.path(), pack), 0);
    std::map<QString, QByteArray> files = tree(spread.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UnpackStaging staging(target);
        for (const auto& [relative, content] : files) {
            StagedFileWriter out(staging.Stage(relative));
            if (!out.create() || out.write(content) != content.size() || !out.commit())
                ::_exit(3);
        }
        moveIn(staging);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// Killed once `movedBeforeKill` files were moved in: what a user's kill
// during the move-in leaves.
void unpackKilledDuringMoveIn(const QString& target, const QString& pack, qsizetype movedBeforeKill)
{
    unpackKilled(target, pack, [movedBeforeKill](UnpackStaging& staging) {
        staging.MoveIn([movedBeforeKill](qsizetype moved) {
            if (moved == movedBeforeKill)
                ::raise(SIGKILL);
        });
    });
}

// Killed while the staged files move into place, an unpack leaves the target
// part new, part old, and the replaced files only in its hidden folder. The
// next unpack into that target first puts the target back as it was, as a
// whole, and then goes on; unpacks into other folders touch none of it.
TEST_F(FolderPackTest, TheNextUnpackUndoesAKilledMoveInWhole)
{
    std::map<QString, QByteArray> before;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("d%1/f%2.txt").arg(i % 4).arg(i);
        before[name] = "old " + QByteArray::number(i);
        writeFile(src + QLatin1Char('/') + name, "new " + QByteArray::number(i));
        // Files the pack brings that the target never had, among the others.
        if (i % 5 == 0)
            writeFile(src + QStringLiteral("/d%1/added%2.txt").arg(i % 4).arg(i), "added");
    }
    // A folder the target lacks, moved in whole before the kill.
    writeFile(src + QStringLiteral("/a-new/x.txt"), "added");
    before[QStringLiteral("own.txt")] = "not in the pack";
    ASSERT_EQ(PackFolder(src, pack), 73);
    const QString other = dir.filePath(QStringLiteral("other"));
    for (const auto& [name, content] : before) {
        writeFile(dst + QLatin1Char('/') + name, content);
        writeFile(other + QLatin1Char('/') + name, content);
    }
    unpackKilledDuringMoveIn(dst, pack, 30);
    unpackKilledDuringMoveIn(other, pack, 50);

    // Mixed, as the user would find it, and the old files only hidden.
    const auto count = [](const std::map<QString, QByteArray>& files, const QByteArray& start) {
        return std::count_if(files.begin(), files.end(), [&](const auto& f) { return f.second.startsWith(start); });
    };
    const auto visible = [](const QString& folder) {
        std::map<QString, QByteArray> files = tree(folder);
        std::erase_if(files, [](const auto& f) { return f.first.startsWith(QLatin1Char('.')); });
        return files;
    };
    EXPECT_GT(count(visible(dst), "new "), 0);
    EXPECT_GT(count(visible(dst), "old "), 0);
    EXPECT_GT(count(visible(dst), "added"), 0);
    ASSERT_EQ(hiddenEntries(dst).size(), 1);

    // Another pack, into a third folder and into the folder above both.
    const QString third = dir.filePath(QStringLiteral("third"));
    QTemporaryDir small;
    writeFile(small.filePath(QStringLiteral("z.txt")), "z");
    const QString smallPack = dir.filePath(QStringLiteral("small.zip"));
    ASSERT_EQ(PackFolder(small.path(), smallPack), 1);
    const std::map<QString, QByteArray> otherLeft = tree(other);
    ASSERT_EQ(UnpackFolder(third, smallPack), 1);
    ASSERT_EQ(UnpackFolder(dir.path(), smallPack), 1);
    EXPECT_EQ(tree(other), otherLeft);

    // The next unpack into the target: the old state whole, then the pack.
    QStringList kept;
    ASSERT_EQ(UnpackFolder(dst, smallPack, &kept), 1);
    std::map<QString, QByteArray> expected = before;
    expected[QStringLiteral("z.txt")] = "z";
    EXPECT_EQ(tree(dst), expected);
    EXPECT_TRUE(hiddenEntries(dst).isEmpty());
    EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
    // The folder moved in whole goes too, not only its files.
    const QStringList oldFolders{QStringLiteral("d0"), QStringLiteral("d1"), QStringLiteral("d2"),
                                 QStringLiteral("d3")};
    EXPECT_EQ(folders(dst), oldFolders);

    // And the other target's, as its own next unpack finds it.
    ASSERT_EQ(UnpackFolder(other, smallPack), 1);
    EXPECT_EQ(tree(other), expected);
    EXPECT_EQ(folders(other), oldFolders);
}

// After a kill during the move-in the user works on in the folder: edits a
// file the killed unpack had replaced, one it had added and one in a folder
// it had moved in whole. The next unpack puts back what the killed one
// left as it was, keeps each edited file as the user left it and names it,
// and leaves no folder of the killed unpack behind but those that hold an
// edited file.
TEST_F(FolderPackTest, ARecoveryKeepsTheUsersLaterEdits)
{
    std::map<QString, QByteArray> before;
    for (int i = 0; i < 10; ++i) {
        before[QStringLiteral("a/f%1.txt").arg(i)] = "old " + QByteArray::number(i);
        before[QStringLiteral("d/g%1.txt").arg(i)] = "old " + QByteArray::number(i);
        writeFile(src + QStringLiteral("/a/f%1.txt").arg(i), "new " + QByteArray::number(i));
        writeFile(src + QStringLiteral("/d/g%1.txt").arg(i), "new " + QByteArray::number(i));
    }
    for (int i = 0; i < 3; ++i)
        writeFile(src + QStringLiteral("/a/added%1.txt").arg(i), "added");
    writeFile(src + QStringLiteral("/b-new/s0/x.txt"), "added");
    writeFile(src + QStringLiteral("/b-new/s1/y.txt"), "added");
    writeFile(src + QStringLiteral("/b-new/z.txt"), "added");
    writeFile(src + QStringLiteral("/c-new/s/t/u.txt"), "added");
    ASSERT_EQ(PackFolder(src, pack), 27);
    for (const auto& [name, content] : before)
        writeFile(dst + QLatin1Char('/') + name, content);
    // In name order: the 13 files of a/, b-new and c-new whole, then the
    // first two of d/.
    unpackKilledDuringMoveIn(dst, pack, 17);
    ASSERT_EQ(readFile(dst + QStringLiteral("/a/f3.txt")), QByteArray("new 3"));
    ASSERT_EQ(readFile(dst + QStringLiteral("/d/g1.txt")), QByteArray("new 1"));
    ASSERT_EQ(readFile(dst + QStringLiteral("/d/g2.txt")), QByteArray("old 2"));

    const std::map<QString, QByteArray> edits{{QStringLiteral("a/added1.txt"), "the user's added"},
                                              {QStringLiteral("a/f3.txt"), "the user's f3"},
                                              {QStringLiteral("b-new/s1/y.txt"), "the user's y"}};
    for (const auto& [name, content] : edits)
        writeFile(dst + QLatin1Char('/') + name, content);

    QTemporaryDir small;
    writeFile(small.filePath(QStringLiteral("z.txt")), "z");
    const QString smallPack = dir.filePath(QStringLiteral("small.zip"));
    ASSERT_EQ(PackFolder(small.path(), smallPack), 1);
    QStringList kept;
    ASSERT_EQ(UnpackFolder(dst, smallPack, &kept), 1);

    std::map<QString, QByteArray> expected = before;
    for (const auto& [name, content] : edits)
        expected[name] = content;
    expected[QStringLiteral("z.txt")] = "z";
    EXPECT_EQ(tree(dst), expected);
    kept.sort();
    EXPECT_EQ(kept, QStringList({QStringLiteral("a/added1.txt"), QStringLiteral("a/f3.txt"),
                                 QStringLiteral("b-new/s1/y.txt")}));
    EXPECT_EQ(folders(dst), QStringList({QStringLiteral("a"), QStringLiteral("b-new"), QStringLiteral("b-new/s1"),
                                         QStringLiteral("d")}));
}

// After a kill during the move-in the user deletes files: one the killed
// unpack had put over an old one, and one it had added. The next unpack's
// recovery leaves both missing, as the user left them, and names the one
// whose old version it did not put back: the old tree lacked the added one.
TEST_F(FolderPackTest, ARecoveryKeepsTheUsersLaterDeletions)
{
    std::map<QString, QByteArray> before;
    for (int i = 0; i < 10; ++i) {
        before[QStringLiteral("a/f%1.txt").arg(i)] = "old " + QByteArray::number(i);
        writeFile(src + QStringLiteral("/a/f%1.txt").arg(i), "new " + QByteArray::number(i));
    }
    for (int i = 0; i < 3; ++i)
        writeFile(src + QStringLiteral("/a/added%1.txt").arg(i), "added");
    ASSERT_EQ(PackFolder(src, pack), 13);
    QTemporaryDir small;
    writeFile(small.filePath(QStringLiteral("z.txt")), "z");
    const QString smallPack = dir.filePath(QStringLiteral("small.zip"));
    ASSERT_EQ(PackFolder(small.path(), smallPack), 1);

    // In name order: a/added0-2, then a/f0-f9.
    const struct {
        qsizetype killedAfter;
        QString replaced;  // moved in over an old file, then deleted
    } cases[] = {
        {8, QStringLiteral("a/f4.txt")},
        {13, QStringLiteral("a/f9.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killedAfter);
        const QString target = dir.filePath(QStringLiteral("t%1").arg(c.killedAfter));
        for (const auto& [name, content] : before)
            writeFile(target + QLatin1Char('/') + name, content);
        unpackKilledDuringMoveIn(target, pack, c.killedAfter);
        ASSERT_EQ(readFile(target + QLatin1Char('/') + c.replaced), "new " + c.replaced.mid(3, 1).toLatin1());
        ASSERT_EQ(readFile(target + QStringLiteral("/a/added1.txt")), QByteArray("added"));
        ASSERT_TRUE(QFile::remove(target + QLatin1Char('/') + c.replaced));
        ASSERT_TRUE(QFile::remove(target + QStringLiteral("/a/added1.txt")));

        QStringList kept;
        ASSERT_EQ(UnpackFolder(target, smallPack, &kept), 1);
        std::map<QString, QByteArray> expected = before;
        expected.erase(c.replaced);
        expected[QStringLiteral("z.txt")] = "z";
        EXPECT_EQ(tree(target), expected);
        EXPECT_EQ(kept, QStringList{c.replaced});
        EXPECT_TRUE(hiddenEntries(target).isEmpty());
    }
}

// Killed at `step` of the move-in of `relative` (any file for the list).
void unpackKilledAtStep(const QString& target, const QString& pack, UnpackStaging::MoveStep step,
                        const QString& relative)
{
    unpackKilled(target, pack, [step, relative](UnpackStaging& staging) {
        staging.SetStepHook([step, relative](UnpackStaging::MoveStep at, const QString& file) {
            if (at == step && (step == UnpackStaging::MoveStep::Listed || file == relative))
                ::raise(SIGKILL);
        });
        staging.MoveIn();
    });
}

// Killed at any step of replacing a file (its move listed, its old version
// kept as a second link, the new one in its place), then the user deletes
// the file, whichever version it shows. The next unpack's recovery leaves it
// deleted and names it; the files the killed unpack never moved are the old
// ones, and not named.
TEST_F(FolderPackTest, ARecoveryKeepsADeletionAfterAKillAtEveryStepOfAMove)
{
    std::map<QString, QByteArray> before;
    for (int i = 0; i < 4; ++i) {
        before[QStringLiteral("f%1.txt").arg(i)] = "old " + QByteArray::number(i);
        writeFile(src + QStringLiteral("/f%1.txt").arg(i), "new " + QByteArray::number(i));
    }
    ASSERT_EQ(PackFolder(src, pack), 4);
    QTemporaryDir small;
    writeFile(small.filePath(QStringLiteral("z.txt")), "z");
    const QString smallPack = dir.filePath(QStringLiteral("small.zip"));
    ASSERT_EQ(PackFolder(small.path(), smallPack), 1);

    using Step = UnpackStaging::MoveStep;
    const struct {
        const char* name;
        Step step;
        QByteArray shown;  // what the deleted file showed after the kill
    } cases[] = {
        {"listed", Step::Listed, "old 1"},
        {"kept", Step::Kept, "old 1"},
        {"placed", Step::Placed, "new 1"},
    };
    const QString deleted = QStringLiteral("f1.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(QStringLiteral("t-%1").arg(QLatin1String(c.name)));
        for (const auto& [name, content] : before)
            writeFile(target + QLatin1Char('/') + name, content);
        unpackKilledAtStep(target, pack, c.step, deleted);
        ASSERT_EQ(readFile(target + QLatin1Char('/') + deleted), c.shown);
        ASSERT_TRUE(QFile::remove(target + QLatin1Char('/') + deleted));

        QStringList kept;
        ASSERT_EQ(UnpackFolder(target, smallPack, &kept), 1);
        std::map<QString, QByteArray> expected = before;
        expected.erase(deleted);
        expected[QStringLiteral("z.txt")] = "z";
        EXPECT_EQ(tree(target), expected);
        EXPECT_EQ(kept, QStringList{deleted});
        EXPECT_TRUE(hiddenEntries(target).isEmpty());
    }
}

// Two unpacks into one folder at once, from another window of the process
// or from another process: the second is refused with its reason while the
// first runs, and leaves the folder as the first one has it; once the first
// is done, it goes through.
TEST_F(FolderPackTest, ASecondUnpackIntoTheSameFolderIsRefused)
{
    writeFile(src + QStringLiteral("/b.txt"), "second");
    ASSERT_EQ(PackFolder(src, pack), 1);
    writeFile(dst + QStringLiteral("/own.txt"), "own");
    const auto refused = [&] {
        try {
            UnpackFolder(dst, pack);
            ADD_FAILURE() << "unpacked";
        } catch (const TFolderPackWriteError& e) {
            EXPECT_EQ(e.Error(), EBUSY);
            EXPECT_EQ(e.Reason(), QStringLiteral("另一个解包正在写入该文件夹，请等它结束后再试"));
        }
        EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/b.txt")));
        EXPECT_EQ(readFile(dst + QStringLiteral("/own.txt")), QByteArray("own"));
    };
    {
        SCOPED_TRACE("this process");
        UnpackStaging first(dst);
        ASSERT_TRUE(first.isValid());
        refused();
        // Another folder is not held by it.
        EXPECT_EQ(UnpackFolder(dir.filePath(QStringLiteral("other")), pack), 1);
    }
    EXPECT_EQ(UnpackFolder(dst, pack), 1);
    ASSERT_TRUE(QFile::remove(dst + QStringLiteral("/b.txt")));
    {
        SCOPED_TRACE("another process");
        int ready[2];
        int release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only the parent's end of each pipe stays open there: the
            // release is the parent closing its end.
            ::close(ready[0]);
            ::close(release[1]);
            UnpackStaging first(dst);
            const char state = first.isValid() ? 'y' : 'n';
            if (::write(ready[1], &state, 1) != 1)
                ::_exit(3);
            char go = 0;
            while (::read(release[0], &go, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char state = 0;
        const bool heard = ::read(ready[0], &state, 1) == 1;
        ::close(ready[0]);
        if (heard && state == 'y')
            refused();
        ::close(release[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(heard && state == 'y');
    }
    EXPECT_EQ(UnpackFolder(dst, pack), 1);
    EXPECT_EQ(readFile(dst + QStringLiteral("/b.txt")), QByteArray("second"));
    EXPECT_TRUE(hiddenEntries(dst).isEmpty());
}

// Packs that read whole but hold what an unpack refuses: each throws the
// refusal with its own reason, never taken for damage, and writes nothing.
TEST_F(FolderPackTest, EachRefusalHasItsOwnReason)
{
    const QByteArray x = zlibOf("x");
    const QByteArray big = zlibOf(QByteArray(2 << 20, '\0'));
    const auto line = [](const QByteArray& path, qsizetype size) {
        return path + '|' + QByteArray::number(size) + "\r\n";
    };
    const struct {
        const char* name;
        QByteArray list;
        QByteArray data;
        QString reason;
    } cases[] = {
        {"a name with \":\"", line("ab:c.txt", x.size()), x, QStringLiteral("含有不能使用的名称“ab:c.txt”（名称含有“:”）")},
        {"a path above the folder", line("..\\a.txt", x.size()), x,
         QStringLiteral("含有不能使用的名称“..\\a.txt”（路径指向文件夹之外）")},
        {"below an unpack's own folder name", line("s\\.zsf-abcdef\\a.txt", x.size()), x,
         QStringLiteral("含有位于解包自用文件夹名下的文件“s\\.zsf-abcdef\\a.txt”")},
        {"a file and a folder of one name", line("a", x.size()) + line("a\\b.txt", x.size()), x + x,
         QStringLiteral("把“a”同时用作文件名和文件夹名")},
        {"a path that folds to nothing", line("\\.\\", x.size()), x, QStringLiteral("含有不指向任何文件的路径“\\.\\”")},
        {"more than an unpack may write", line("big.bin", big.size()), big,
         QStringLiteral("解开后超过%1字节的上限").arg(1 << 20)},
    };
    SetFolderPackMaxInflatedBytes(1 << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(pack, packBytes(c.list, c.data));
        try {
            UnpackFolder(dst, pack);
            ADD_FAILURE() << "unpacked";
        } catch (const TFolderPackRefusal& e) {
            EXPECT_EQ(e.Message(), c.reason);
        } catch (const TZarnException& e) {
            ADD_FAILURE() << "not a refusal: " << e.Message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(dst));
    }
    SetFolderPackMaxInflatedBytes(kDefaultMaxInflatedBytes);
}

// A one-file pack of `content` under the list path `listed`.
QByteArray onePack(const QByteArray& listed, const QByteArray& content)
{
    const QByteArray data = zlibOf(content);
    return packBytes(listed + "|" + QByteArray::number(data.size()) + "\r\n", data);
}

// Every file below the folder but those below `except` (relative), with its
// content; what an unpack into `except` must leave as it is.
std::map<QString, QByteArray> treeBeside(const QString& folder, const QString& except)
{
    std::map<QString, QByteArray> files = tree(folder);
    std::erase_if(files, [&](const auto& f) { return f.first.startsWith(except + QLatin1Char('/')); });
    return files;
}

// The name of an unpack's hidden folder anywhere in a pack's path: packing
// skips such folders, and one unpacked would be taken for a killed unpack's
// by the next unpack into the folder. A file of that name is no folder.
TEST_F(FolderPackTest, APackNamingAnUnpacksOwnFolderIsRefused)
{
    const struct {
        QByteArray listed;
        bool refused;
    } cases[] = {
        {".zsf-abcdef\\n", true},
        {".zsf-abcdef\\t\\x.txt", true},
        {"\\.zsf-abcdef\\k\\y.txt", true},
        {"sub\\.zsf-Ab3xY9\\k\\y.txt", true},
        {"sub\\.zsf-abcdef", false},
        {".zsf-abcdefg\\x.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.toStdString());
        const QString target = dir.filePath(QStringLiteral("t-") + QString::number(qHash(c.listed)));
        writeFile(pack, onePack(c.listed, "x"));
        if (!c.refused) {
            EXPECT_EQ(UnpackFolder(target, pack), 1);
            continue;
        }
        try {
            UnpackFolder(target, pack);
            ADD_FAILURE() << "unpacked";
        } catch (const TFolderPackRefusal& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("含有位于解包自用文件夹名下的文件“%1”")
                                       .arg(QString::fromLatin1(c.listed)));
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }

    // A pack that would plant a list of moves naming a file outside, and
    // the next unpack of another pack into the same folder.
    const QString target = dir.filePath(QStringLiteral("work/dst"));
    writeFile(dir.filePath(QStringLiteral("outside/secret.txt")), "secret");
    writeFile(target + QStringLiteral("/own.txt"), "own");
    const QByteArray list = "../../outside/secret.txt\n";
    const QByteArray entries[][2] = {{".zsf-abcdef\\n", list},
                                     {".zsf-abcdef\\t\\x.txt", "x"},
                                     {".zsf-abcdef\\k\\y.txt", "y"}};
    QByteArray lines;
    QByteArray data;
    for (const auto& [listed, content] : entries) {
        const QByteArray z = zlibOf(content);
        lines += listed + "|" + QByteArray::number(z.size()) + "\r\n";
        data += z;
    }
    writeFile(pack, packBytes(lines, data));
    const QString other = dir.filePath(QStringLiteral("other.zip"));
    writeFile(other, onePack("z.txt", "z"));
    const std::map<QString, QByteArray> outside = treeBeside(dir.path(), QStringLiteral("work/dst"));
    EXPECT_THROW(UnpackFolder(target, pack), TZarnException);
    ASSERT_EQ(UnpackFolder(target, other), 1);
    EXPECT_EQ(treeBeside(dir.path(), QStringLiteral("work/dst")), outside);
    EXPECT_EQ(readFile(target + QStringLiteral("/own.txt")), QByteArray("own"));
    EXPECT_TRUE(hiddenEntries(target).isEmpty());
}

// The list of a file as it stands: inode, size and modification time.
QByteArray listedAs(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

// Killed between the two steps of replacing a file: the old file kept (as a
// second link, or moved aside where links are not to be had) and the new
// one still staged. The old file is what stands there, or goes back; the
// user changed nothing, so nothing is named.
TEST_F(FolderPackTest, AReplacementCutBetweenItsStepsKeepsTheOldFile)
{
    const QString left = dst + QStringLiteral("/.zsf-Ab3xY9");
    writeFile(left + QStringLiteral("/t/a.txt"), "new a");
    writeFile(left + QStringLiteral("/k/a.txt"), "old a");
    writeFile(left + QStringLiteral("/t/c.txt"), "new c");
    writeFile(dst + QStringLiteral("/c.txt"), "old c");
    ASSERT_EQ(::link(QFile::encodeName(dst + QStringLiteral("/c.txt")).constData(),
                     QFile::encodeName(left + QStringLiteral("/k/c.txt")).constData()),
              0);
    writeFile(left + QStringLiteral("/m"), "zsf moves 1\nr " + listedAs(left + QStringLiteral("/t/a.txt")) +
                                               " a.txt\nr " + listedAs(left + QStringLiteral("/t/c.txt")) +
                                               " c.txt\nend\n");
    writeFile(src + QStringLiteral("/z.txt"), "z");
    ASSERT_EQ(PackFolder(src, pack), 1);
    QStringList kept;
    ASSERT_EQ(UnpackFolder(dst, pack, &kept), 1);
    const std::map<QString, QByteArray> after{
        {QStringLiteral("a.txt"), "old a"}, {QStringLiteral("c.txt"), "old c"}, {QStringLiteral("z.txt"), "z"}};
    EXPECT_EQ(tree(dst), after);
    EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
    EXPECT_TRUE(hiddenEntries(dst).isEmpty());
}

// A hidden folder made by hand in the folder, its lists naming files outside
// it, through a link, or not reading as an unpack's lists at all: the next
// unpack changes nothing outside the folder, nor the user's own files in
// it. A folder whose lists are not an unpack's is left as it is.
TEST_F(FolderPackTest, ALeftFolderActsOnlyInsideItsTarget)
{
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString secret = outside + QStringLiteral("/secret.txt");
    writeFile(secret, "secret");
    writeFile(dst + QStringLiteral("/x.txt"), "the user's x");
    ASSERT_TRUE(QFile::link(outside, dst + QStringLiteral("/link")));
    const QByteArray secretAs = listedAs(secret);
    const QByteArray xAs = listedAs(dst + QStringLiteral("/x.txt"));
    const QByteArray absolute = QFile::encodeName(secret);
    const auto moves = [](const QByteArray& lines) { return "zsf moves 1\n" + lines + "end\n"; };
    const struct {
        const char* name;
        std::map<QString, QByteArray> files;  // below the hidden folder
        bool leftAlone;
    } cases[] = {
        {"an older list naming a path above",
         {{QStringLiteral("n"), "../outside/secret.txt\n"}, {QStringLiteral("k/x.txt"), "the pack's x"}},
         true},
        {"an older list naming a path through a link", {{QStringLiteral("n"), "link/secret.txt\n"}}, true},
        {"a path above", {{QStringLiteral("m"), moves("f " + secretAs + " ../outside/secret.txt\n")}}, true},
        {"an absolute path", {{QStringLiteral("m"), moves("f " + secretAs + " " + absolute + "\n")}}, true},
        {"a path into another hidden folder",
         {{QStringLiteral("m"), moves("f " + xAs + " .zsf-Run123/x.txt\n")}}, true},
        {"a list cut short", {{QStringLiteral("m"), "zsf moves 1\nf " + xAs + " x.txt\n"}}, true},
        {"a list of another kind", {{QStringLiteral("m"), "zsf moves 2\nf " + xAs + " x.txt\nend\n"}}, true},
        {"a size that is no number", {{QStringLiteral("m"), moves("f 1 -5 1 1 x.txt\n")}}, true},
        {"kept files without a list", {{QStringLiteral("k/x.txt"), "the pack's x"}}, true},
        {"paths through a link",
         {{QStringLiteral("m"), moves("d link\nf " + secretAs + " link/secret.txt\nr " + secretAs +
                                      " link/secret.txt\nr " + xAs + "1 x.txt\n")},
          {QStringLiteral("k/link/secret.txt"), "the pack's secret"},
          {QStringLiteral("k/x.txt"), "the pack's x"}},
         false},
    };
    writeFile(src + QStringLiteral("/z.txt"), "z");
    ASSERT_EQ(PackFolder(src, pack), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString planted = dst + QStringLiteral("/.zsf-abcdef");
        QDir().mkpath(planted + QStringLiteral("/t"));
        QDir().mkpath(planted + QStringLiteral("/k"));
        for (const auto& [name, content] : c.files)
            writeFile(planted + QLatin1Char('/') + name, content);
        const std::map<QString, QByteArray> beside = treeBeside(dir.path(), QStringLiteral("dst"));
        const std::map<QString, QByteArray> left = tree(planted);

        QStringList kept;
        ASSERT_EQ(UnpackFolder(dst, pack, &kept), 1);
        EXPECT_EQ(treeBeside(dir.path(), QStringLiteral("dst")), beside);
        EXPECT_EQ(readFile(secret), QByteArray("secret"));
        EXPECT_EQ(readFile(dst + QStringLiteral("/x.txt")), QByteArray("the user's x"));
        EXPECT_TRUE(QFileInfo(dst + QStringLiteral("/link")).isSymLink());
        if (c.leftAlone) {
            EXPECT_EQ(tree(planted), left);
            EXPECT_TRUE(kept.isEmpty());
        } else {
            EXPECT_FALSE(QFileInfo::exists(planted));
            kept.sort();
            EXPECT_EQ(kept, QStringList({QStringLiteral("link/secret.txt"), QStringLiteral("link/secret.txt"),
                                         QStringLiteral("x.txt")}));
        }
        DeleteFolder(planted);
    }
}

// Packs written here are read by the separate Python reader, and the other
// way round.
TEST_F(FolderPackTest, IndependentReaderAndWriterAgree)
{
    writeFile(src + QStringLiteral("/根.txt"), "root");
    writeFile(src + QStringLiteral("/2009/tables.db"), QByteArray(300000, 'd'));
    writeFile(src + QStringLiteral("/F-一-二.zip"), QByteArray());
    ASSERT_EQ(PackFolder(src, pack), 3);
    const QString viaPython = dir.filePath(QStringLiteral("py"));
    QByteArray out;
    ASSERT_EQ(runPython({QStringLiteral("unpack"), viaPython, pack}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("3"));
    EXPECT_EQ(tree(viaPython), tree(src));

    const QString pyPack = dir.filePath(QStringLiteral("py.zip"));
    ASSERT_EQ(runPython({QStringLiteral("pack"), src, pyPack}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("3"));
    EXPECT_EQ(readFile(pyPack), readFile(pack));
    ASSERT_EQ(UnpackFolder(dst, pyPack), 3);
    EXPECT_EQ(tree(dst), tree(src));

    // And the header results agree.
    writeFile(pack, header(3, "zsf", 2) + QByteArray(4, '\0'));
    ASSERT_EQ(runPython({QStringLiteral("unpack"), viaPython, pack}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("-2"));
}

} // namespace
