/*
 * Exercises an encrypted SQLite database class through its public calls, with the files of each
 * test in a temporary folder of its own. The fixture creates a database with a table T; the tests
 * change it through scripts, bound queries, transactions, copies and threads, then read it back
 * through queries or look at the files on disk. A session carries the passwords that may open a
 * file, and their order gives the key index. Where a query would still be open across a close or a
 * new transaction, a block of its own ends it first.
 */
#include "FileLocks.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <sys/stat.h>

using tabledb::Database;
using tabledb::Query;

namespace {

// The order of the passwords matters: keyIndex counts them from 0 in the order they are added
// here.
tabledb::Session session(std::initializer_list<const char*> passwords)
{
    tabledb::Session s;
    for (const char* p : passwords)
        s.addPassword(QString::fromLatin1(p));
    return s;
}

class TableDatabaseTest : public ::testing::Test {
protected:
    // googletest makes a new fixture for each test, so no files carry over. Databases are locals
    // of the test bodies and are gone before this folder is removed.
    QTemporaryDir dir;
    // Only a path: the folder does not exist until an open that may create the database makes it.
    QString folder() const { return dir.path() + QStringLiteral("/data"); }

    // keyIndex picks the password the new file is encrypted with. Call it once per folder: the
    // plain "create table" would fail on a second call, because T is there already.
    std::unique_ptr<Database> create(std::initializer_list<const char*> passwords, int keyIndex = 0)
    {
        auto db = std::make_unique<Database>(QStringLiteral("ZarnDB"), folder(), session(passwords));
        db->open(Database::OpenMode::CreateIfMissing, keyIndex);
        db->executeScript(QStringLiteral("create table T (Name text, Value integer)"));
        return db;
    }

    // Runs on the calling thread's connection, so rows of that thread's own open transaction are
    // counted too. The table name is joined into the text because SQL cannot bind an identifier;
    // pass only fixed names.
    int count(Database& db, const QString& table = QStringLiteral("T"))
    {
        Query q(db, QStringLiteral("select count(*) from ") + table);
        q.next();
        return q.value(0).toInt();
    }
};

} // namespace

TEST_F(TableDatabaseTest, BoundParametersKeepQuotesAsData)
{
    auto db = create({"GreenKiteFliesLow"});
    // Joined into the statement between quotes, this text would close the literal and run the
    // drop. Bound, it has to come back character for character.
    const QString hostile = QStringLiteral("x'); drop table T; --");
    Query insert(*db, QStringLiteral("insert into T (Name, Value) values (:name, :value)"));
    insert.bind(QStringLiteral("name"), hostile).bind(QStringLiteral("value"), 7);
    // exec() returns the number of rows changed.
    EXPECT_EQ(insert.exec(), 1);

    Query select(*db, QStringLiteral("select Name, Value from T where Name = :name"));
    select.bind(QStringLiteral("name"), hostile);
    ASSERT_TRUE(select.next());
    // The column is declared as Name and asked for as "name": the lookup ignores case.
    EXPECT_EQ(select.value(QStringLiteral("name")).toString(), hostile);
    EXPECT_EQ(select.value(1).toLongLong(), 7);
    EXPECT_FALSE(select.next());
}

TEST_F(TableDatabaseTest, UnboundOrUnknownParameterIsAnError)
{
    auto db = create({"GreenKiteFliesLow"});
    Query unbound(*db, QStringLiteral("select * from T where Name = :name"));
    // SQLite itself takes an unbound parameter as null, and a comparison with null matches no row,
    // so a forgotten bind would look like an empty result. Here running the query throws instead.
    EXPECT_THROW(unbound.next(), tabledb::Error);
    Query q(*db, QStringLiteral("select * from T where Name = :name"));
    // A misspelled name is caught in bind itself, before the query runs.
    EXPECT_THROW(q.bind(QStringLiteral("nmae"), 1), tabledb::Error);
}

TEST_F(TableDatabaseTest, SecondTransactionIsRefusedWithTheEngineText)
{
    auto db = create({"GreenKiteFliesLow"});
    db->startTransaction({QStringLiteral("T")});
    EXPECT_TRUE(db->inTransaction());
    try {
        db->startTransaction({QStringLiteral("T")});
        FAIL() << "second transaction started";
    } catch (const tabledb::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Database 'ZarnDB' already has an active transaction"));
    }
    // The refused start must leave the first transaction open, and this ends it.
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(TableDatabaseTest, RollbackUndoesAndCommitKeeps)
{
    auto db = create({"GreenKiteFliesLow"});
    db->startTransaction({QStringLiteral("T")});
    db->executeScript(QStringLiteral("insert into T values ('a', 1)"));
    db->rollback();
    EXPECT_EQ(count(*db), 0);

    db->startTransaction({QStringLiteral("T")});
    db->executeScript(QStringLiteral("insert into T values ('a', 1)"));
    db->commit(true);
    // Closing and opening again makes the count come from the file and not from the state of the
    // old connection.
    db->close();
    db->open();
    EXPECT_EQ(count(*db), 1);
}

TEST_F(TableDatabaseTest, FileIsEncrypted)
{
    auto db = create({"GreenKiteFliesLow"});
    db->executeScript(QStringLiteral("insert into T values ('plainly visible text', 1)"));
    // When its last connection closes, SQLite moves the write-ahead log into the main file, so the
    // inserted row is within the bytes searched below.
    db->close();
    QFile file(Database::filePathIn(folder()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An unencrypted SQLite file begins with this text, so its absence shows that the header is
    // encrypted along with the rows.
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("plainly visible text"));
}

TEST_F(TableDatabaseTest, OpensWithWhicheverRegisteredPasswordFits)
{
    // Made with the second password, opened by a session that knows both.
    create({"GreenKiteFliesLow", "SlowBoatCrossesLakesXY"}, 1)->close();
    // The first password does not fit this file, so open() has to go on to the second instead of
    // failing at once.
    Database db(QStringLiteral("ZarnDB"), folder(), session({"GreenKiteFliesLow", "SlowBoatCrossesLakesXY"}));
    EXPECT_NO_THROW(db.open());
    EXPECT_EQ(count(db), 0);
}

TEST_F(TableDatabaseTest, WrongKeyFailsNamingTheFileAndLeavesItUntouched)
{
    // The database object ends with this statement, so no connection of it can change the file
    // between the two readings.
    create({"GreenKiteFliesLow"})->close();
    QFile file(Database::filePathIn(folder()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    Database db(QStringLiteral("ZarnDB"), folder(), session({"SomethingElse"}));
    try {
        db.open();
        FAIL() << "opened with a wrong key";
    } catch (const tabledb::Error& e) {
        EXPECT_TRUE(e.message().contains(Database::filePathIn(folder()))) << e.message().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A wrong key must not lead to the file being taken for a new one and written over, so the
    // bytes are compared as a whole.
    EXPECT_EQ(file.readAll(), before);
}

// A new database, its log files and the folders made for it are their
// owner's alone, whatever the process's file mode mask lets through.
TEST_F(TableDatabaseTest, ANewDatabaseIsItsOwnersAlone)
{
    // A mask of 0 takes no bits away, so the private modes have to come from the database code.
    // The mask belongs to the whole process and is put back as soon as the files exist.
    const mode_t mask = ::umask(0);
    const QString deep = dir.path() + QStringLiteral("/made/for/it");
    Database db(QStringLiteral("ZarnDB"), deep, session({"GreenKiteFliesLow"}));
    db.open(Database::OpenMode::CreateIfMissing);
    db.executeScript(QStringLiteral("create table T (Name text); insert into T values ('x');"));
    ::umask(mask);
    EXPECT_EQ(FileMode(Database::filePathIn(deep)), 0600);
    // The -wal and -shm files exist while a connection is open, so db must not be closed before
    // these checks.
    EXPECT_EQ(FileMode(Database::filePathIn(deep) + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(FileMode(Database::filePathIn(deep) + QStringLiteral("-shm")), 0600);
    for (const QString& folder : {deep, dir.path() + QStringLiteral("/made/for"), dir.path() + QStringLiteral("/made")})
        EXPECT_EQ(FileMode(folder), 0700) << folder.toStdString();
}

// The engine writes a copy under another key through a connection of its
// own, also while another connection holds a write transaction, and the
// process keeps every lock it held on the database's files.
TEST_F(TableDatabaseTest, ExportsACopyUnderAnotherKeyKeepingItsLocks)
{
    auto db = create({"GreenKiteFliesLow", "Other"});
    EXPECT_EQ(db->keyIndex(), 0);
    db->executeScript(QStringLiteral("insert into T values ('kept', 1), ('also kept', 2)"));
    const QString file = Database::filePathIn(folder());
    // POSIX record locks belong to the process: closing any descriptor of a file drops all the
    // locks the process holds on it. An export that opened and closed the database file on its own
    // could lose them unnoticed, so they are checked before and after.
    ASSERT_TRUE(ProcessHoldsLockOn(file));
    ASSERT_TRUE(ProcessHoldsLockOn(file + QStringLiteral("-shm")));

    db->startTransaction({QStringLiteral("T")});
    // Database looks for a fixed file name in its folder, so the copy takes that name in order to
    // be opened as a database below.
    const QString copy = dir.path() + QStringLiteral("/copy/") + QLatin1String(Database::kFileName);
    QDir().mkpath(dir.path() + QStringLiteral("/copy"));
    // The export gets the derived key, while the copy is opened later from the password alone, so
    // both ways have to arrive at the same key.
    db->exportTo(copy, tabledb::Session::rawKeyFor(QStringLiteral("Other")));
    db->rollback();
    EXPECT_TRUE(ProcessHoldsLockOn(file));
    EXPECT_TRUE(ProcessHoldsLockOn(file + QStringLiteral("-shm")));
    EXPECT_EQ(FileMode(copy), 0600);
    // A copy is never written over a file.
    EXPECT_THROW(db->exportTo(copy, tabledb::Session::rawKeyFor(QStringLiteral("Other"))), tabledb::Error);

    // The source's own password must not open the copy; otherwise it would not be under the other
    // key.
    Database first(QStringLiteral("Copy"), dir.path() + QStringLiteral("/copy"), session({"GreenKiteFliesLow"}));
    EXPECT_THROW(first.open(), tabledb::Error);
    Database other(QStringLiteral("Copy"), dir.path() + QStringLiteral("/copy"), session({"GreenKiteFliesLow", "Other"}));
    ASSERT_NO_THROW(other.open());
    // "Other" is the second password of this session, hence index 1.
    EXPECT_EQ(other.keyIndex(), 1);
    Query rows(other, QStringLiteral("select Name from T order by Value"));
    QStringList names;
    while (rows.next())
        names << rows.value(0).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("kept"), QStringLiteral("also kept")}));
    Query journal(other, QStringLiteral("pragma journal_mode"));
    ASSERT_TRUE(journal.next());
    EXPECT_EQ(journal.value(0).toString(), QStringLiteral("wal"));
}

TEST_F(TableDatabaseTest, MissingFileIsNotCreatedUnlessAsked)
{
    Database db(QStringLiteral("ZarnDB"), folder(), session({"GreenKiteFliesLow"}));
    EXPECT_THROW(db.open(Database::OpenMode::ExistingOnly), tabledb::Error);
    // A plain SQLite open can create a missing file, so a refused open must leave nothing behind
    // either.
    EXPECT_FALSE(QFile::exists(Database::filePathIn(folder())));
}

TEST_F(TableDatabaseTest, EachThreadHasItsOwnConnection)
{
    auto db = create({"GreenKiteFliesLow"});
    db->startTransaction({QStringLiteral("T")});
    db->executeScript(QStringLiteral("insert into T values ('gui', 1)"));
    // Starts as true, so the check fails unless the worker really asked and got false.
    bool workerSawTransaction = true;
    std::thread worker([&] {
        workerSawTransaction = db->inTransaction();
        // Connections belong to threads, so the worker has to give up its own before it ends; the
        // main thread's release would not reach it.
        db->releaseThreadConnection();
    });
    worker.join();
    EXPECT_FALSE(workerSawTransaction);
    // Has to come before the second worker starts: SQLite allows one writer at a time, and the
    // open insert would hold the worker's up.
    db->commit();

    std::thread writer([&] {
        Query insert(*db, QStringLiteral("insert into T (Name, Value) values (:n, 2)"));
        insert.bind(QStringLiteral("n"), QStringLiteral("worker"));
        insert.exec();
        db->releaseThreadConnection();
    });
    writer.join();
    EXPECT_EQ(count(*db), 2);
}

TEST_F(TableDatabaseTest, CopiesATableWithItsRowsIntoAnotherDatabase)
{
    auto source = create({"GreenKiteFliesLow"});
    source->executeScript(QStringLiteral("insert into T values ('a', 1); insert into T values ('b', 2)"));

    Database target(QStringLiteral("ZarnDBExp"), dir.path() + QStringLiteral("/export"),
                    session({"SlowBoatCrossesLakesXY"}));
    target.open(Database::OpenMode::CreateIfMissing);
    // The target's T has another column and a row of its own, to show that copying replaces the
    // table: two rows afterwards, not three, with the source's column Name.
    target.executeScript(QStringLiteral("create table T (Old text); insert into T values ('stale')"));

    source->copyTableTo(QStringLiteral("T"), target);
    EXPECT_EQ(count(target), 2);
    Query q(target, QStringLiteral("select Name from T order by Value"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("a"));

    EXPECT_THROW(source->copyTableTo(QStringLiteral("Missing"), target), tabledb::Error);
}

TEST_F(TableDatabaseTest, CopiesTablesFromAnAttachedDatabaseInOneTransaction)
{
    auto source = create({"GreenKiteFliesLow"});
    source->executeScript(QStringLiteral("create table U (Code text, Amount real);"
                                         "insert into T values ('a', 1); insert into U values ('1001', 2.5)"));

    Database target(QStringLiteral("ZarnDBExp"), dir.path() + QStringLiteral("/export"),
                    session({"SlowBoatCrossesLakesXY"}));
    target.open(Database::OpenMode::CreateIfMissing);
    target.executeScript(QStringLiteral("create table T (Old text); insert into T values ('stale')"));

    // Attached before the transactions start and detached after the last one ends, so one
    // attachment serves both the copy that is undone and the one that is kept.
    target.attach(*source, QStringLiteral("source"));
    // Rolled back, the copy leaves the target as it was.
    target.startTransaction({QStringLiteral("T"), QStringLiteral("U")});
    target.copyTableFrom(QStringLiteral("source"), QStringLiteral("T"));
    target.copyTableFrom(QStringLiteral("source"), QStringLiteral("U"));
    EXPECT_EQ(count(target, QStringLiteral("U")), 1);
    target.rollback();
    // Table U was created inside the transaction, so the rollback removes the table itself and not
    // just its rows.
    EXPECT_FALSE(target.tableExists(QStringLiteral("U")));
    {
        // The block ends this query before the next transaction: it stops after one row without
        // reaching the end, and an unfinished read would stand in the way of replacing T.
        Query stale(target, QStringLiteral("select Old from T"));
        ASSERT_TRUE(stale.next());
        EXPECT_EQ(stale.value(0).toString(), QStringLiteral("stale"));
    }

    target.startTransaction({QStringLiteral("T"), QStringLiteral("U")});
    target.copyTableFrom(QStringLiteral("source"), QStringLiteral("T"));
    target.copyTableFrom(QStringLiteral("source"), QStringLiteral("U"));
    // A copy that fails must not spoil the transaction: the two tables copied before it are still
    // committed.
    EXPECT_THROW(target.copyTableFrom(QStringLiteral("source"), QStringLiteral("Missing")), tabledb::Error);
    target.commit();
    // SQLite cannot detach a database that an open transaction is reading, so the commit comes
    // first.
    target.detach(QStringLiteral("source"));
    EXPECT_EQ(count(target), 1);
    Query copied(target, QStringLiteral("select Code, Amount from U"));
    ASSERT_TRUE(copied.next());
    EXPECT_EQ(copied.value(0).toString(), QStringLiteral("1001"));
    EXPECT_DOUBLE_EQ(copied.value(1).toDouble(), 2.5);
}

TEST_F(TableDatabaseTest, StagingFileIsCreatedWithoutTheWriteAheadLog)
{
    struct Case {
        Database::OpenMode mode;
        const char* journal;
    };
    const Case cases[] = {{Database::OpenMode::CreateIfMissing, "wal"}, {Database::OpenMode::CreateStaging, "delete"}};
    for (const Case& c : cases) {
        Database db(QStringLiteral("ZarnDBExp"), dir.path() + QStringLiteral("/staging"),
                    session({"SlowBoatCrossesLakesXY"}));
        db.open(c.mode);
        {
            // In a block so that the query is finished before the database closes.
            Query journal(db, QStringLiteral("pragma journal_mode"));
            ASSERT_TRUE(journal.next());
            EXPECT_EQ(journal.value(0).toString(), QLatin1String(c.journal));
        }
        db.close();
        // Both cases use the same folder. SQLite stores the wal mode in the file, so a file left
        // from the first case would be opened again as "wal" instead of being created anew.
        QDir(dir.path() + QStringLiteral("/staging")).removeRecursively();
    }
}

TEST_F(TableDatabaseTest, AttachesOnlyUnderPlainNames)
{
    auto source = create({"GreenKiteFliesLow"});
    Database target(QStringLiteral("ZarnDBExp"), dir.path() + QStringLiteral("/export"),
                    session({"SlowBoatCrossesLakesXY"}));
    target.open(Database::OpenMode::CreateIfMissing);
    // A schema name stands in the SQL text where a table is named and cannot be bound there, so
    // only plain identifiers may pass: no blank, no quote, no second statement and no leading
    // digit.
    for (const char* alias : {"", "a b", "x; drop table T", "1st", "\"q\""})
        EXPECT_THROW(target.attach(*source, QString::fromLatin1(alias)), tabledb::Error) << alias;
    EXPECT_THROW(target.copyTableFrom(QStringLiteral("a.b"), QStringLiteral("T")), tabledb::Error);
}

TEST_F(TableDatabaseTest, ValuesRoundTrip)
{
    auto db = create({"GreenKiteFliesLow"});
    // A column without a type makes SQLite store a value as it was bound, so the results show how
    // Query converts values and not what a column type does to them.
    db->executeScript(QStringLiteral("create table V (x)"));
    struct Case {
        const char* name;
        QVariant in;
        QVariant out;
    };
    // What comes back is the storage type, not always the type put in: a bool returns as the
    // integer 1, an int as 64 bits and a date as ISO text. The blob gives its length explicitly
    // because its first byte is zero and would otherwise end it.
    const Case cases[] = {
        {"null", QVariant(), QVariant()},
        {"bool", true, qint64(1)},
        {"int", 42, qint64(42)},
        {"double", 1.5, 1.5},
        {"chinese text", QStringLiteral("系统提示"), QStringLiteral("系统提示")},
        {"empty text", QString(QLatin1String("")), QString(QLatin1String(""))},
        {"blob", QByteArray("\x00\x01\xff", 3), QByteArray("\x00\x01\xff", 3)},
        {"date", QDate(2026, 12, 12), QStringLiteral("2026-12-12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the row inserted next as the only one, so the select cannot return a value from
        // an earlier case.
        db->executeScript(QStringLiteral("delete from V"));
        Query insert(*db, QStringLiteral("insert into V values (:x)"));
        insert.bind(QStringLiteral("x"), c.in).exec();
        Query select(*db, QStringLiteral("select x from V"));
        ASSERT_TRUE(select.next());
        EXPECT_EQ(select.value(0), c.out);
    }
}
