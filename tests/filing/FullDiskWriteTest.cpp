/*
 * Fills a small disk, runs a writer against it and checks that the write throws while the former
 * file keeps its bytes. Each full-disk test puts an old file in place, holds the disk full inside
 * an inner scope and then looks at the content and the file listing. Three of them repeat a write
 * once that scope has ended, and it must then succeed. One test uses a read-only mount instead of
 * a full disk and checks the wording of the error.
 */
#include "FolderPack.h"
#include "ReadOnlyMount.h"
#include "SmallDisk.h"
#include "TDataPacket.h"
#include "TProfileIni.h"
#include "TZarnException.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each writer of the exchange files on a disk that fills up: the write is a
// failure, the former file stays as it was and nothing half written remains.

namespace {

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened yields a marker instead of an empty array, so a lost file
    // differs from an emptied one when a comparison fails.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, because QFile does not make them. The ASSERT macros need a
// void function, and on failure they leave only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Bytes that deflate cannot shrink, the same in every run.
QByteArray noise(qsizetype size, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    // The buffer may start uninitialized because the loop overwrites each byte with a value from 0
    // to 255.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Every file below the folder (hidden ones too), with its content.
QStringList tree(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // An entry reads path=size, so the eight bytes of "old pack" become pack.zip=8. Equal
        // sizes say nothing about the content, which readFile checks apart.
        files << QDir(folder).relativeFilePath(path) + QLatin1Char('=') + QString::number(QFileInfo(path).size());
    }
    // QDirIterator promises no order, so the list is sorted before it is compared.
    files.sort();
    return files;
}

} // namespace

TEST(FullDisk, PackingLeavesTheOldPack)
{
    QTemporaryDir source;
    // Either file alone would fit into 8192 bytes, but 5000 and 4200 bytes of noise together do
    // not, even when deflated.
    writeFile(source.filePath(QStringLiteral("a.dat")), noise(5000, 1));
    writeFile(source.filePath(QStringLiteral("sub/b.dat")), noise(4200, 2));
    SmallDisk disk;
    const QString pack = disk.FilePath(QStringLiteral("pack.zip"));
    writeFile(pack, "old pack");
    {
        // The guard lives only in this block, because the second packing below needs the room
        // back.
        auto full = disk.LeaveRoom(8192);
        EXPECT_THROW(PackFolder(source.path(), pack), TZarnException);
    }
    EXPECT_EQ(readFile(pack), "old pack");
    EXPECT_EQ(tree(disk.Path()), QStringList{QStringLiteral("pack.zip=8")});
    EXPECT_EQ(PackFolder(source.path(), pack), 2);
    EXPECT_GT(QFileInfo(pack).size(), 9000);
}

TEST(FullDisk, UnpackingAStreamLeavesTheOldFile)
{
    const QByteArray content = noise(12000);
    // qCompress puts a four-byte length in front of the zlib data; dropping it leaves the bare
    // stream that the unpacking is given.
    QByteArray compressed = qCompress(content, 9).mid(4);
    SmallDisk disk;
    const QString target = disk.FilePath(QStringLiteral("out/file.dat"));
    writeFile(target, "old file");
    {
        QBuffer stream(&compressed);
        stream.open(QIODevice::ReadOnly);
        auto full = disk.LeaveRoom(8192);
        EXPECT_THROW(UnpackStreamToFile(target, &stream), TZarnException);
    }
    EXPECT_EQ(readFile(target), "old file");
    EXPECT_EQ(tree(disk.Path()), QStringList{QStringLiteral("out/file.dat=8")});
    // A new buffer starts at the beginning again; the first one was handed to the failed attempt.
    QBuffer stream(&compressed);
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(UnpackStreamToFile(target, &stream), content.size());
    EXPECT_EQ(readFile(target), content);
}

TEST(FullDisk, UnpackingAFolderLeavesTheOldFiles)
{
    QTemporaryDir source;
    writeFile(source.filePath(QStringLiteral("entry.dat")), noise(12000));
    // The pack lies in a folder of its own, so it takes none of the room on the small disk.
    QTemporaryDir packs;
    const QString pack = packs.filePath(QStringLiteral("pack.zip"));
    ASSERT_EQ(PackFolder(source.path(), pack), 1);
    SmallDisk disk;
    const QString folder = disk.FilePath(QStringLiteral("target"));
    writeFile(folder + QStringLiteral("/entry.dat"), "old entry");
    {
        auto full = disk.LeaveRoom(8192);
        // A write failure of the folder, not a damaged pack: it says which
        // folder, and on a disk that really fills up that it is full.
        try {
            UnpackFolder(folder, pack);
            ADD_FAILURE() << "unpacked";
        } catch (const TFolderPackWriteError& e) {
            EXPECT_EQ(e.Folder(), folder);
            EXPECT_EQ(e.DiskFull(), disk.IsTmpfs()) << e.Message().toStdString();
            EXPECT_EQ(e.Reason(), disk.IsTmpfs() ? QStringLiteral("磁盘已满") : QStringLiteral("文件过大"));
        }
    }
    EXPECT_EQ(readFile(folder + QStringLiteral("/entry.dat")), "old entry");
    EXPECT_EQ(tree(disk.Path()), QStringList{QStringLiteral("target/entry.dat=9")});
}

// A folder on a disk mounted read-only: the reason in the boxes' words, the
// old files as they were, nothing left behind.
TEST(FullDisk, UnpackingIntoAReadOnlyFolderSaysSoAndLeavesTheOldFiles)
{
    QTemporaryDir source;
    writeFile(source.filePath(QStringLiteral("entry.dat")), noise(1200));
    writeFile(source.filePath(QStringLiteral("sub/new.dat")), noise(300));
    QTemporaryDir packs;
    const QString pack = packs.filePath(QStringLiteral("pack.zip"));
    ASSERT_EQ(PackFolder(source.path(), pack), 2);
    QTemporaryDir target;
    writeFile(target.filePath(QStringLiteral("entry.dat")), "old entry");
    // The old entry has to be written before this point, since the folder should take no writes
    // afterwards.
    const ReadOnlyMount readOnly(target.path());
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << "no read-only mount: " << readOnly.Why().toStdString();
    try {
        UnpackFolder(target.path(), pack);
        ADD_FAILURE() << "unpacked";
    } catch (const TFolderPackWriteError& e) {
        EXPECT_EQ(e.Folder(), target.path());
        EXPECT_EQ(e.Reason(), QStringLiteral("磁盘只读，不能写入"));
        EXPECT_EQ(UnpackWriteProblem(e), QStringLiteral("无法在临时文件夹“%1”中解开数据文件：磁盘只读，不能写入")
                                             .arg(QDir::toNativeSeparators(target.path())));
    }
    EXPECT_EQ(tree(target.path()), QStringList{QStringLiteral("entry.dat=9")});
}

TEST(FullDisk, TableDumpAndProfileLeaveTheirOldFiles)
{
    TDataPacket dump;
    dump.AddField({QStringLiteral("ID"), QStringLiteral("i4"), 0});
    dump.AddField({QStringLiteral("Name"), QStringLiteral("string"), 255});
    TProfileIni ini;
    for (int i = 0; i < 200; ++i) {
        dump.AddRow({QString::number(i), QStringLiteral("科目名称第%1行").arg(i)});
        ini.Write(QStringLiteral("F-%1.zip").arg(i), QStringLiteral("TableName"), QStringLiteral("Form"));
    }
    // Both stay under QSaveFile's 16 KiB buffer: only the last flush fails.
    ASSERT_LT(dump.ToXml().size(), 16384);
    // The lower bound matters too: a file of 4096 bytes or less could fit into the room left
    // below, and the save would succeed.
    ASSERT_GT(dump.ToXml().size(), 4096);
    ASSERT_LT(ini.ToBytes().size(), 16384);
    ASSERT_GT(ini.ToBytes().size(), 4096);

    SmallDisk disk;
    const QString xml = disk.FilePath(QStringLiteral("Form.xml"));
    const QString profile = disk.FilePath(QStringLiteral("ListEnv.Ini"));
    writeFile(xml, "old dump");
    writeFile(profile, "old index");
    {
        auto full = disk.LeaveRoom(4096);
        EXPECT_THROW(dump.Save(xml), TZarnException);
        EXPECT_THROW(ini.Save(profile), TZarnException);
    }
    EXPECT_EQ(readFile(xml), "old dump");
    EXPECT_EQ(readFile(profile), "old index");
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(tree(disk.Path()), (QStringList{QStringLiteral("Form.xml=8"), QStringLiteral("ListEnv.Ini=9")}));
    dump.Save(xml);
    EXPECT_EQ(TDataPacket::Load(xml).RowCount(), 200);
}
