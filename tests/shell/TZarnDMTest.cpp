#include "TZarnDM.h"

#include "FileLocks.h"
#include "Registry.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString dataFolder(const TempRoot& root)
{
    return root.folder(QStringLiteral("data"));
}

ZarnSecrets secrets(const TempRoot& root)
{
    return ZarnSecrets::Load(registry::Registry(root.folder(QStringLiteral("etc"))));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Expects creation to fail with a message naming the database file, and the
// data folder to be as it was.
void expectRefused(const TempRoot& root)
{
    const QString file = tabledb::Database::filePathIn(dataFolder(root));
    const bool existed = QFile::exists(file);
    const QByteArray before = fileBytes(file);
    try {
        TZarnDM dm(dataFolder(root), secrets(root));
        FAIL() << "the database opened";
    } catch (const tabledb::Error& e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
    EXPECT_EQ(QFile::exists(file), existed);
    EXPECT_EQ(fileBytes(file), before);
}

} // namespace

TEST(TZarnDM, EmptyDataFolderIsSeeded)
{
    TempRoot root;
    {
        TZarnDM dm(dataFolder(root), secrets(root));
        EXPECT_EQ(TZarnDM::Instance(), &dm);
        tabledb::Query user(dm.Database(), QStringLiteral("select UserName, Supervisor from \"User\" where ID=1"));
        ASSERT_TRUE(user.next());
        EXPECT_EQ(user.value(0).toString(), QStringLiteral("demo"));
        // The navigation of a new installation comes with it.
        tabledb::Query modules(dm.Database(), QStringLiteral("select count(*) from Module"));
        modules.next();
        EXPECT_GT(modules.value(0).toInt(), 0);
    }
    EXPECT_EQ(TZarnDM::Instance(), nullptr);

    // A second start opens what the first one made, without seeding again.
    TZarnDM dm(dataFolder(root), secrets(root));
    tabledb::Query users(dm.Database(), QStringLiteral("select count(*) from \"User\""));
    users.next();
    EXPECT_EQ(users.value(0).toInt(), 1);
}

TEST(TZarnDM, MissingDataFolderIsCreatedAndSeeded)
{
    TempRoot root;
    QDir(dataFolder(root)).removeRecursively();
    TZarnDM dm(dataFolder(root), secrets(root));
    EXPECT_TRUE(QFile::exists(tabledb::Database::filePathIn(dataFolder(root))));
}

TEST(TZarnDM, DataFolderWithContentButNoDatabaseIsRefused)
{
    TempRoot root;
    root.writeFile(QStringLiteral("data/account1/form.zfd"), "form");
    expectRefused(root);
}

TEST(TZarnDM, CorruptDatabaseFileIsRefusedAndLeftAlone)
{
    TempRoot root;
    root.writeFile(QStringLiteral("data/") + QLatin1String(tabledb::Database::kFileName), QByteArray(4096, 'x'));
    expectRefused(root);
}

TEST(TZarnDM, DatabaseOfAnUnknownKeyIsRefusedAndLeftAlone)
{
    TempRoot root;
    {
        tabledb::Session stranger;
        stranger.addPassword(QStringLiteral("AnotherInstallation"));
        tabledb::Database db(QStringLiteral("ZarnDB"), dataFolder(root), stranger);
        db.open(tabledb::Database::OpenMode::CreateIfMissing);
        db.executeScript(QStringLiteral("create table T (x)"));
    }
    expectRefused(root);
}

TEST(TZarnDM, TablePasswordComesFromTheMachineSettings)
{
    TempRoot root;
    registry::Registry(root.folder(QStringLiteral("etc")))
        .hive(registry::Root::LocalMachine)
        .write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("TablePassword"), QStringLiteral("Mine"));
    { TZarnDM dm(dataFolder(root), secrets(root)); }

    tabledb::Session builtIn;
    builtIn.addPassword(QStringLiteral("GreenKiteFliesLow"));
    tabledb::Database db(QStringLiteral("ZarnDB"), dataFolder(root), builtIn);
    EXPECT_THROW(db.open(), tabledb::Error);

    tabledb::Session mine;
    mine.addPassword(QStringLiteral("Mine"));
    tabledb::Database db2(QStringLiteral("ZarnDB"), dataFolder(root), mine);
    EXPECT_NO_THROW(db2.open());
}

// An installation gets its own key at its first start and keeps it; a
// database of an earlier version (the built-in key, files everyone reads)
// still opens, keeps every row, and is written anew under the
// installation's key for its owner alone.
TEST(TZarnDM, AnEarlierDatabaseOpensAndMovesToTheInstallationsOwnKey)
{
    TempRoot root;
    {
        TZarnDM earlier(dataFolder(root), secrets(root));
        earlier.Database().executeScript(QStringLiteral("update \"User\" set Name='王会计' where ID=1;"));
    }
    const QString file = tabledb::Database::filePathIn(dataFolder(root));
    ::chmod(QFile::encodeName(dataFolder(root)).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);

    registry::Registry hives(root.folder(QStringLiteral("etc")));
    ASSERT_TRUE(ZarnSecrets::CreateInstallationKey(hives));
    const ZarnSecrets own = ZarnSecrets::Load(hives);
    EXPECT_EQ(own.TablePassword.size(), 64);
    EXPECT_NE(own.TablePassword, own.SharedTablePassword);
    // Kept: the next start finds the same key, in a file its owner alone reads.
    ASSERT_TRUE(ZarnSecrets::CreateInstallationKey(hives));
    EXPECT_EQ(ZarnSecrets::Load(hives).TablePassword, own.TablePassword);
    EXPECT_EQ(FileMode(hives.hive(registry::Root::LocalMachine).path()), 0600);

    {
        TZarnDM dm(dataFolder(root), own);
        EXPECT_EQ(dm.Database().keyIndex(), 0);
        tabledb::Query user(dm.Database(), QStringLiteral("select Name from \"User\" where ID=1"));
        ASSERT_TRUE(user.next());
        EXPECT_EQ(user.value(0).toString(), QStringLiteral("王会计"));
    }
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".rekey")));
    EXPECT_EQ(FileMode(dataFolder(root)), 0700);
    EXPECT_EQ(FileMode(file), 0600);
    // A copy of the program with the built-in key opens it no more.
    tabledb::Session builtIn;
    builtIn.addPassword(own.SharedTablePassword);
    builtIn.addPassword(own.ExportTablePassword);
    tabledb::Database copy(QStringLiteral("ZarnDB"), dataFolder(root), builtIn);
    EXPECT_THROW(copy.open(), tabledb::Error);
    // The installation's next start opens it as it is.
    TZarnDM again(dataFolder(root), own);
    EXPECT_EQ(again.Database().keyIndex(), 0);
    tabledb::Query users(again.Database(), QStringLiteral("select count(*) from \"User\""));
    ASSERT_TRUE(users.next());
    EXPECT_EQ(users.value(0).toInt(), 1);
}

// Settings that cannot be written keep the built-in key in use: a key that
// is not kept would leave a database nothing opens again.
TEST(ZarnSecrets, AnInstallationKeyThatCannotBeKeptIsNotUsed)
{
    TempRoot root;
    const QString etc = root.folder(QStringLiteral("etc"));
    // A folder where the hive file should be: nothing can be written there.
    QDir().mkpath(etc + QStringLiteral("/machine.ini"));
    registry::Registry hives(etc);
    EXPECT_FALSE(ZarnSecrets::CreateInstallationKey(hives));
    EXPECT_EQ(ZarnSecrets::Load(hives).TablePassword, QStringLiteral("GreenKiteFliesLow"));
}

TEST(TZarnDM, TransactionsOverTableLists)
{
    TempRoot root;
    TZarnDM dm(dataFolder(root), secrets(root));
    const QStringList tables{QStringLiteral("SystemConfig"), QStringLiteral("CodeTable")};
    EXPECT_THROW(dm.InTransaction(tables,
                                  [&] {
                                      dm.Database().executeScript(QStringLiteral("delete from CodeTable"));
                                      EXPECT_THROW(dm.StartTransaction(tables), tabledb::Error);
                                      throw std::runtime_error("change failed");
                                  }),
                 std::runtime_error);
    EXPECT_FALSE(dm.InTransaction());
    tabledb::Query codes(dm.Database(), QStringLiteral("select count(*) from CodeTable"));
    codes.next();
    EXPECT_GT(codes.value(0).toInt(), 0);
}

TEST(ZarnSecrets, DefaultsAndShortKeysFallBack)
{
    TempRoot root;
    registry::Registry reg(root.folder(QStringLiteral("etc")));
    ZarnSecrets s = ZarnSecrets::Load(reg);
    EXPECT_EQ(s.DataFileKey.toHex().toUpper(), QByteArray("5C4B08E745D83A39"));
    EXPECT_EQ(s.LegacyPasswordKey.toHex().toUpper(), QByteArray("852A0963CEDA53D1"));
    EXPECT_EQ(s.FormFileKey.toHex().toUpper(), QByteArray("3F70DE64A1945053"));
    EXPECT_EQ(s.BeanTransportKey, QStringLiteral("37259146"));
    EXPECT_EQ(s.WebFilingTokenKey, QStringLiteral("60913570"));
    EXPECT_EQ(s.TablePassword, QStringLiteral("GreenKiteFliesLow"));
    EXPECT_EQ(s.SharedTablePassword, QStringLiteral("GreenKiteFliesLow"));
    EXPECT_EQ(s.ExportTablePassword, QStringLiteral("SlowBoatCrossesLakesXY"));
    EXPECT_EQ(s.PredecessorDbPassword, QStringLiteral("bluestorm"));

    reg.hive(registry::Root::LocalMachine).write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("FormFileKey"), QStringLiteral("ABCD"));
    EXPECT_EQ(ZarnSecrets::Load(reg).FormFileKey.toHex().toUpper(), QByteArray("3F70DE64A1945053"));
    reg.hive(registry::Root::LocalMachine).write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("FormFileKey"), QStringLiteral("0102030405060708"));
    EXPECT_EQ(ZarnSecrets::Load(reg).FormFileKey.toHex(), QByteArray("0102030405060708"));
}

// A fresh root whose empty data folder an installer made readable by
// everyone: the folder is its owner's alone before the first file of the
// new database goes in, not from the next start.
TEST(TZarnDM, AnEmptyDataFolderEveryoneReadsBecomesTheOwnersAtOnce)
{
    TempRoot root;
    ASSERT_TRUE(QDir().mkpath(dataFolder(root)));
    ::chmod(QFile::encodeName(dataFolder(root)).constData(), 0755);
    TZarnDM dm(dataFolder(root), secrets(root));
    EXPECT_EQ(FileMode(dataFolder(root)), 0700);
    EXPECT_EQ(FileMode(tabledb::Database::filePathIn(dataFolder(root))), 0600);
}

// The database closed, its file replaced by one under the built-in key
// (the delivered data of a system reset), and opened again: it is under
// the installation's own key at once, not from the next start.
TEST(TZarnDM, AReopenedDatabaseUnderTheBuiltInKeyMovesToTheInstallationsKeyAtOnce)
{
    TempRoot root;
    const QString file = tabledb::Database::filePathIn(dataFolder(root));
    QTemporaryDir delivered;
    {
        TZarnDM shared(delivered.path(), secrets(root));
        shared.Database().executeScript(QStringLiteral("update \"User\" set Name='交付' where ID=1;"));
    }
    registry::Registry hives(root.folder(QStringLiteral("etc")));
    ASSERT_TRUE(ZarnSecrets::CreateInstallationKey(hives));
    const ZarnSecrets own = ZarnSecrets::Load(hives);
    TZarnDM dm(dataFolder(root), own);
    ASSERT_EQ(dm.Database().keyIndex(), 0);
    dm.CloseDatabase();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(tabledb::Database::filePathIn(delivered.path()), file));

    dm.OpenDatabase();
    EXPECT_EQ(dm.Database().keyIndex(), 0);
    tabledb::Query user(dm.Database(), QStringLiteral("select Name from \"User\" where ID=1"));
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toString(), QStringLiteral("交付"));
    dm.CloseDatabase();
    tabledb::Session builtIn;
    builtIn.addPassword(own.SharedTablePassword);
    builtIn.addPassword(own.ExportTablePassword);
    tabledb::Database copy(QStringLiteral("ZarnDB"), dataFolder(root), builtIn);
    EXPECT_THROW(copy.open(), tabledb::Error);
}
