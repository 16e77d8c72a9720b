/*
 * Copies a table from a 2008 source folder into a staging database through YearFolderBuild, then
 * checks what remains with and without Finish. The calls run in a fixed order: create the staging
 * database, attach the source, begin, copy, run the schema script, finish. Both tests put the
 * build object in its own block, because the checks are about the state after its destructor.
 */
#include "YearFolderBuild.h"
#include "YearFolderFixture.h"
#include "YearFolderSchema.h"

#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

#include <gtest/gtest.h>

namespace {

QString pragma(tabledb::Database& database, const QString& name)
{
    tabledb::Query query(database, QStringLiteral("pragma ") + name);
    return query.next() ? query.value(0).toString() : QString();
}

class YearFolderBuildTest : public YearFolderFixture {
protected:
    void SetUp() override
    {
        YearFolderFixture::SetUp();
        tabledb::Database& source = makeYearFolder(2008);
        addChartAccount(source, QStringLiteral("1001"), QStringLiteral("现金"));
        addChartAccount(source, QStringLiteral("1002"), QStringLiteral("银行存款"));
        staging = std::make_unique<TZarnYearFolder>(globals->InstallRoot + QStringLiteral("staging"),
                                                    ZarnSecrets::Current());
    }
    void TearDown() override
    {
        // The staging database lies under the install root of the base fixture, so it is let go
        // before that fixture is taken down.
        staging.reset();
        YearFolderFixture::TearDown();
    }
    QStringList attached(tabledb::Database& database)
    {
        QStringList names;
        tabledb::Query query(database, QStringLiteral("pragma database_list"));
        while (query.next())
            names << query.value(1).toString();
        return names;
    }

    std::unique_ptr<TZarnYearFolder> staging;
};

TEST_F(YearFolderBuildTest, FinishedBuildIsCommittedAndOpensLikeEveryYearFolder)
{
    tabledb::Database& database = staging->CreateStaging();
    // Noted before the build starts, because the build has to hand the connection back with the
    // same setting.
    const QString cacheSize = pragma(database, QStringLiteral("cache_size"));
    {
        YearFolderBuild build(database);
        build.Attach(folders.front()->Database(), QStringLiteral("package"));
        build.Begin({QStringLiteral("t_Account_KM")});
        database.copyTableFrom(QStringLiteral("package"), QStringLiteral("t_Account_KM"));
        database.executeScript(YearFolderSchemaScript({QStringLiteral("t_Account_KM")}));
        build.Finish();
    }
    EXPECT_EQ(attached(database), QStringList{QStringLiteral("main")});
    EXPECT_EQ(pragma(database, QStringLiteral("cache_size")), cacheSize);
    // Closed first so that the checks below read what was really stored in the file, through a
    // fresh connection.
    staging->Close();

    TZarnYearFolder reopened(staging->Path(), ZarnSecrets::Current());
    EXPECT_EQ(pragma(reopened.Database(), QStringLiteral("journal_mode")), QStringLiteral("wal"));
    tabledb::Query rows(reopened.Database(), QStringLiteral("select group_concat(KMDM) from t_Account_KM"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("1001,1002"));
    tabledb::Query index(reopened.Database(), QStringLiteral("select count(*) from sqlite_master where type = "
                                                             "'index' and name = 'AccountKMCode'"));
    ASSERT_TRUE(index.next());
    EXPECT_EQ(index.value(0).toInt(), 1);
}

TEST_F(YearFolderBuildTest, UnfinishedBuildIsRolledBackAndDetached)
{
    tabledb::Database& database = staging->CreateStaging();
    {
        // Finish is never called, so leaving the block must undo the copy. SQLite rolls back table
        // creation too, which is why the table itself has to be gone and not just its rows.
        YearFolderBuild build(database);
        build.Attach(folders.front()->Database(), QStringLiteral("package"));
        build.Begin({QStringLiteral("t_Account_KM")});
        database.copyTableFrom(QStringLiteral("package"), QStringLiteral("t_Account_KM"));
    }
    EXPECT_FALSE(database.inTransaction());
    EXPECT_FALSE(database.tableExists(QStringLiteral("t_Account_KM")));
    // The source must be detached as well, leaving main as the sole database of the connection.
    EXPECT_EQ(attached(database), QStringList{QStringLiteral("main")});
}

} // namespace
