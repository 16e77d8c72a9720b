#include "TZarnDM.h"

#include "Registry.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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

TEST(TZarnDM, DatabaseOfAnotherKeyIsRefusedAndLeftAlone)
{
    TempRoot root;
    { TZarnDM dm(dataFolder(root), secrets(root)); }
    registry::Registry(root.folder(QStringLiteral("etc")))
        .hive(registry::Root::LocalMachine)
        .write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("TablePassword"), QStringLiteral("Other1"));
    registry::Registry(root.folder(QStringLiteral("etc")))
        .hive(registry::Root::LocalMachine)
        .write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("ExportTablePassword"), QStringLiteral("Other2"));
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
    EXPECT_EQ(s.ExportTablePassword, QStringLiteral("SlowBoatCrossesLakesXY"));
    EXPECT_EQ(s.PredecessorDbPassword, QStringLiteral("bluestorm"));

    reg.hive(registry::Root::LocalMachine).write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("FormFileKey"), QStringLiteral("ABCD"));
    EXPECT_EQ(ZarnSecrets::Load(reg).FormFileKey.toHex().toUpper(), QByteArray("3F70DE64A1945053"));
    reg.hive(registry::Root::LocalMachine).write(QLatin1String(ZarnSecrets::kRegistryKey), QStringLiteral("FormFileKey"), QStringLiteral("0102030405060708"));
    EXPECT_EQ(ZarnSecrets::Load(reg).FormFileKey.toHex(), QByteArray("0102030405060708"));
}
