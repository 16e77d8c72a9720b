// The real program, started as a user starts it, on a fresh temporary root.
#include "FileLocks.h"
#include "FolderLock.h"
#include "InstanceServer.h"
#include "SingleInstanceLock.h"
#include "ReadOnlyMount.h"
#include "Registry.h"
#include "ServerProcess.h"
#include "TSystemDM.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnSecrets.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Google Test builds a new fixture object for each test, so each one gets its own root, runtime
// folder, environment and pair of process objects. Whatever a test changes here is gone before the
// next one runs.
class ProgramTest : public ::testing::Test {
protected:
    // Builds the environment the started programs get: the tester's own as a base, so that paths
    // and library settings stay, with the entries that lead to the root, the runtime folder, the
    // configuration and the screen replaced. This process's own environment is not touched, so
    // in-process code that depends on it has to be set up by the test itself.
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        // Qt expects the folder named by XDG_RUNTIME_DIR to be open to its owner alone, mode 0700.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZARN_ROOT"), root.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The configuration goes below the temporary folder too, so a run neither reads nor leaves
        // settings in the tester's home.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.path() + QStringLiteral("/config"));
        // A screen wide enough that the start-up check has nothing to say.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=" ZARN_SOURCE_DIR "/tests/support/offscreen-screen.json"));
    }
    // Also runs after a failed ASSERT, which returns from the test body at once and may leave a
    // program waiting at a window or a message box. Killing it here ends it while its root and
    // runtime folder still exist.
    void TearDown() override
    {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The process takes a copy of the environment, so an entry inserted or removed affects only
    // starts made afterwards. An ASSERT that fails here returns from this helper alone: the
    // calling test goes on and has to notice through its own next check.
    void start(QProcess& process)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZARN_PROGRAM), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // The login window listens once the program is up.
    bool waitUntilListening(int timeoutMs)
    {
        // Polls every 50 ms for the socket file. A program that has already ended gives false at
        // once instead of using up the timeout, so a failed start is reported quickly.
        QElapsedTimer timer;
        timer.start();
        // The file name is the instance name, TZarnLoginForm_Zarn2026, with .sock added; the test
        // that plays the running program listens under the same name.
        const QString socket = runtime.path() + QStringLiteral("/TZarnLoginForm_Zarn2026.sock");
        while (timer.elapsed() < timeoutMs) {
            if (QFile::exists(socket))
                return true;
            if (first.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    // Members are destroyed in reverse order, so both process objects go before the runtime folder
    // and the root they work in.
    TempRoot root;
    QTemporaryDir runtime;
    QProcessEnvironment environment;
    QProcess first;
    QProcess second;
};

} // namespace

TEST_F(ProgramTest, FirstStartSeedsTheRootAndShowsItsWindow)
{
    // Two leftovers with different fates: the .tmp file has to be gone after the start, while the
    // _new file has to end up as bin/ZarnLoader.exe, which does not exist beforehand.
    root.writeFile(QStringLiteral("bin/leftover.tmp"), "x");
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe_new"), "new loader");
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    // An exit code means something only after a normal exit, so a crash is told apart first.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(tabledb::Database::filePathIn(root.folder(QStringLiteral("data")))));
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("bin/leftover.tmp")));
    EXPECT_TRUE(QFile::exists(root.path() + QStringLiteral("bin/ZarnLoader.exe")));
}

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndEnds)
{
    start(first);
    // Without this wait the second start could come before the first one listens, and there would
    // be nobody to raise.
    ASSERT_TRUE(waitUntilListening(60000)) << first.readAllStandardError().toStdString();

    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first instance ends normally and leaves its lock free for the next start.
    first.terminate();
    // terminate() only asks the program to end, with SIGTERM, so this also checks that it obeys.
    // The finished `second` object can then be started again.
    ASSERT_TRUE(first.waitForFinished(30000));
    start(second);
    // Here false is the wanted result: the program is still running after 3 seconds, so it did not
    // take itself for a second instance. The test spends those 3 seconds on each successful run.
    EXPECT_FALSE(second.waitForFinished(3000));
    EXPECT_EQ(second.state(), QProcess::Running);
}

// What the program writes at its start is its user's alone, and the
// installation gets a key of its own: a fresh root (with no data folder, or
// an empty one an installer made readable by everyone), and a root an
// earlier version left with the built-in key and files everyone reads,
// whose rows stay.
TEST_F(ProgramTest, TheDataFolderIsItsOwnersAloneUnderTheInstallationsOwnKey)
{
    const QString data = root.folder(QStringLiteral("data"));
    const QString file = tabledb::Database::filePathIn(data);
    enum class Root { Fresh, Installed, Earlier };
    for (const Root kind : {Root::Fresh, Root::Installed, Root::Earlier}) {
        const bool earlier = kind == Root::Earlier;
        SCOPED_TRACE(earlier                    ? "a root of an earlier version"
                     : kind == Root::Installed ? "a fresh root whose empty data folder everyone reads"
                                               : "a fresh root");
        // The data folder and machine.ini both go, so no pass inherits the database or the
        // settings the pass before it left.
        QDir(data).removeRecursively();
        QFile::remove(root.path() + QStringLiteral("etc/machine.ini"));
        if (kind == Root::Installed) {
            ASSERT_TRUE(QDir().mkpath(data));
            ::chmod(QFile::encodeName(data).constData(), 0755);
        }
        if (earlier) {
            {
                // machine.ini was just removed, so the database is created with what Load gives
                // for a root without one. The inner block closes it before the modes are loosened
                // and the program starts.
                TZarnDM dm(data, ZarnSecrets::Load(registry::Registry(root.path() + QStringLiteral("etc/"))));
                // The changed name tells kept rows from newly seeded ones: a start that replaced
                // the database would bring back the seeded name, which the other two passes expect
                // below.
                dm.Database().executeScript(QStringLiteral("update \"User\" set Name='早先的用户' where ID=1;"));
            }
            ::chmod(QFile::encodeName(data).constData(), 0755);
            ::chmod(QFile::encodeName(file).constData(), 0644);
        }
        environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
        start(first);
        ASSERT_TRUE(first.waitForFinished(60000));
        ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();

        EXPECT_EQ(FileMode(data), 0700);
        EXPECT_EQ(FileMode(file), 0600);
        EXPECT_EQ(FileMode(root.path() + QStringLiteral("etc/machine.ini")), 0600);
        // Loaded only after the program has ended, so these are the secrets the start left in
        // etc/, not those the earlier root was made with.
        const ZarnSecrets own = ZarnSecrets::Load(registry::Registry(root.path() + QStringLiteral("etc/")));
        EXPECT_NE(own.TablePassword, own.SharedTablePassword);
        // This session knows the shared and the export password but not the installation's own, so
        // opening has to fail. For the earlier root that shows more: its database was made under
        // the built-in key, so the start must have changed the key of an existing file while
        // keeping its rows.
        tabledb::Session builtIn;
        builtIn.addPassword(own.SharedTablePassword);
        builtIn.addPassword(own.ExportTablePassword);
        tabledb::Database copy(QStringLiteral("ZarnDB"), data, builtIn);
        EXPECT_THROW(copy.open(), tabledb::Error);
        TZarnDM dm(data, own);
        EXPECT_EQ(dm.Database().keyIndex(), 0);
        tabledb::Query user(dm.Database(), QStringLiteral("select Name from \"User\" where ID=1"));
        // An ASSERT, because the value below can be read only when there is a row.
        ASSERT_TRUE(user.next());
        EXPECT_EQ(user.value(0).toString(), earlier ? QStringLiteral("早先的用户") : QStringLiteral("演示用户"));
        // While a program has the database open, its log files are the
        // owner's alone too.
        EXPECT_EQ(FileMode(file + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(FileMode(file + QStringLiteral("-shm")), 0600);
    }
}

// A second start while the program runs never opens its database: here this
// process plays the running program, holding its installation and its
// database, and having just read the database file as a backup once did,
// which dropped every lock it held on it. The second start raises it and
// ends; the database's log and shared memory stay, and what was committed
// is there.
TEST_F(ProgramTest, ASecondStartLeavesTheRunningProgramsDatabaseAndLogAlone)
{
    // This run only seeds the root and ends; from here on the test process takes the running
    // program's place.
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    // Removed so that the second start cannot end merely because of this setting; it should end
    // because it found the running instance.
    environment.remove(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"));

    // The locks and the server below have to meet the second start in the same runtime folder, so
    // this process takes over the value the fixture gives its children. The guard puts the old one
    // back even when an ASSERT returns early, and, being declared first, it acts after the locks,
    // the server and the database are released.
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", ownRuntime); });
    const QString data = root.folder(QStringLiteral("data"));
    ipc::FolderLock installation(data);
    ASSERT_TRUE(installation.tryLock());
    const QString name = QStringLiteral("TZarnLoginForm_Zarn2026");
    ipc::SingleInstanceLock named(name);
    ASSERT_TRUE(named.tryLock());
    ipc::InstanceServer server;
    ASSERT_TRUE(server.listen(name));
    int raised = 0;
    QObject::connect(&server, &ipc::InstanceServer::messageReceived, [&](ipc::InstanceMessage message) {
        raised += message.message == ipc::kActivateInstanceMessage ? 1 : 0;
    });
    // Recorded only once the server listens under that name, so a start that reads the record
    // finds someone to answer.
    ASSERT_TRUE(installation.setRecord({name, QStringLiteral("申报客户端")}));

    const QString file = tabledb::Database::filePathIn(data);
    TZarnDM dm(data, ZarnSecrets::Load(registry::Registry(root.path() + QStringLiteral("etc/"))));
    dm.Database().executeScript(QStringLiteral("update \"User\" set Name='运行中写入' where ID=1;"));
    {
        // Under POSIX rules, closing any descriptor of a file drops all record locks the process
        // holds on it, even those taken through another descriptor. The end of this block is
        // therefore what matters, not the bytes read.
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        read.read(4096);
    }
    // The precondition of the whole test: with no lock left on the file, the database's own
    // locking can no longer hold the second start off.
    ASSERT_FALSE(ProcessHoldsLockOn(file));
    struct stat log {}, shared {};
    ASSERT_EQ(::stat(QFile::encodeName(file + QStringLiteral("-wal")).constData(), &log), 0);
    ASSERT_EQ(::stat(QFile::encodeName(file + QStringLiteral("-shm")).constData(), &shared), 0);

    start(second);
    QElapsedTimer timer;
    timer.start();
    // The server lives in this thread, so one long waitForFinished would leave the second start's
    // message unanswered. The loop alternates between handling events and waiting, 50 ms each at
    // most, for up to 60 seconds.
    while (second.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(50);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // One more round, for a message that arrived just as the process ended.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);

    struct stat logAfter {}, sharedAfter {};
    ASSERT_EQ(::stat(QFile::encodeName(file + QStringLiteral("-wal")).constData(), &logAfter), 0);
    ASSERT_EQ(::stat(QFile::encodeName(file + QStringLiteral("-shm")).constData(), &sharedAfter), 0);
    // Equal inode numbers mean the same files, not ones deleted and created again under the old
    // names. The size may change, so it is not compared.
    EXPECT_EQ(logAfter.st_ino, log.st_ino);
    EXPECT_EQ(sharedAfter.st_ino, shared.st_ino);
    // Writing once more shows that the open connection still works: the name was committed before
    // the second start, the company after it, and both have to be read back.
    dm.Database().executeScript(QStringLiteral("update \"User\" set Company='之后写入' where ID=1;"));
    tabledb::Query user(dm.Database(), QStringLiteral("select Name, Company from \"User\" where ID=1"));
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toString(), QStringLiteral("运行中写入"));
    EXPECT_EQ(user.value(1).toString(), QStringLiteral("之后写入"));
}

TEST_F(ProgramTest, DamagedDatabaseEndsTheStartWithAnErrorNamingTheFile)
{
    const QString file = tabledb::Database::filePathIn(root.folder(QStringLiteral("data")));
    // 8192 times the letter z is no database under any password. The path given here is relative
    // to the root, while `file` is the full path the message has to contain.
    root.writeFile(QStringLiteral("data/") + QLatin1String(tabledb::Database::kFileName), QByteArray(8192, 'z'));
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    // The message box waits for the user; stderr already tells what failed.
    QElapsedTimer timer;
    timer.start();
    QByteArray err;
    // The program does not end by itself while its box is open, so the loop waits for the first
    // complete line on stderr, for 30 seconds at most. Output is collected across reads, since a
    // message may arrive in pieces; TearDown then ends the program.
    while (timer.elapsed() < 30000 && !err.contains('\n')) {
        first.waitForReadyRead(500);
        err += first.readAllStandardError();
    }
    EXPECT_TRUE(QString::fromLocal8Bit(err).contains(file)) << err.toStdString();
    // In the user's words: what the file is, not the engine's English.
    EXPECT_TRUE(QString::fromLocal8Bit(err).contains(
        QStringLiteral("无法打开数据库文件“%1”：数据库文件已损坏，或以其他密码加密").arg(file)))
        << err.toStdString();
}

// A database on a read-only disk is no damaged one: the start names the
// real cause.
TEST_F(ProgramTest, ADatabaseOnAReadOnlyDiskIsNamedAsSuch)
{
    // The database has to exist before its folder turns read-only, so one normal start seeds it
    // first.
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    const QString data = root.folder(QStringLiteral("data"));
    const ReadOnlyMount readOnly(data);
    // Whether such a mount can be made depends on the machine; where it cannot, the test is
    // skipped with the reason instead of failing.
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << readOnly.Why().toStdString();
    start(second);
    QElapsedTimer timer;
    timer.start();
    QByteArray err;
    // Unlike with the damaged file, the program may also get through and end without a message, so
    // its end stops the loop too.
    while (timer.elapsed() < 30000 && !err.contains('\n') && second.state() != QProcess::NotRunning) {
        second.waitForReadyRead(500);
        err += second.readAllStandardError();
    }
    const QString text = QString::fromLocal8Bit(err);
    // Damage must never be named. The read-only cause is demanded only if the start reports that
    // it could not open the database; a start that manages without writing passes as well.
    EXPECT_FALSE(text.contains(QStringLiteral("已损坏"))) << err.toStdString();
    if (text.contains(QStringLiteral("无法打开数据库文件")))
        EXPECT_TRUE(text.contains(QStringLiteral("磁盘只读，不能写入"))) << err.toStdString();
    // Ended here and not left to TearDown, because the mount object is a local and goes before
    // TearDown runs.
    second.kill();
    second.waitForFinished(5000);
}

TEST_F(ProgramTest, TheDeliveredLoaderIsDownloadedAndSwappedInAtTheNextStart)
{
    const QByteArray loader("#!/bin/sh\n# the loader of update 1\nexec \"$(dirname \"$0\")/zarn\" \"$@\"\n");
    QTemporaryDir scenarioDir;
    const QString scenario = scenarioDir.filePath(QStringLiteral("updates.json"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{
                                 {QStringLiteral("currentVersion"), 1},
                                 {QStringLiteral("packages"),
                                  QJsonArray{QJsonObject{{QStringLiteral("versionId"), 77},
                                                         {QStringLiteral("packageName"), QStringLiteral("LOADER")},
                                                         {QStringLiteral("fileName"), QStringLiteral("ZarnLoader.exe")},
                                                         {QStringLiteral("version"), 1},
                                                         {QStringLiteral("downloadMode"), 1},
                                                         {QStringLiteral("content"), QString::fromUtf8(loader)}}}}})
                   .toJson());
    // Closing writes out what is still buffered, so the backend started next finds the whole
    // scenario.
    file.close();
    BackendServer backend(QStringLiteral("37259146"), QString(), {QStringLiteral("--updates"), scenario});

    // A first start seeds the root; automatic updates are then turned on
    // and pointed at the fixture.
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    {
        // The settings are written straight into the seeded database while no program runs. The
        // block ends before the next start, so this process no longer has the database open, and
        // the objects go in reverse order, each before those it was built from.
        TZarnGlobals globals(root.path());
        registry::Registry registry(globals.EtcFolder());
        TZarnDM dm(globals.DataFolder(), ZarnSecrets::Load(registry));
        TSystemDM systemDM(dm.Database());
        TZarnSytemConfig config(systemDM, globals, registry);
        config.SetGlobalValue(QStringLiteral("SYSTEM.AUTOUPDATE"), QStringLiteral("1"));
        // The address comes from the running backend, so it can be stored only after that has been
        // started.
        config.SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), backend.BaseUrl());
    }
    // This start has to stay up, since the download happens while the program runs.
    environment.remove(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"));
    start(first);
    // The name joins a 1, the package name and the file name. The scenario gives 1 both as
    // currentVersion and as the package's version; the versionId, 77, does not appear in it.
    const QString delivered = root.folder(QStringLiteral("update")) + QStringLiteral("1_LOADER_ZarnLoader.exe");
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(delivered) && timer.elapsed() < 60000 && first.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(delivered)) << first.readAllStandardError().toStdString();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));

    // The outside loader's part: the delivered copy goes beside the old one.
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe"), "old loader");
    // QFile::copy does not overwrite, so the _new file must not exist yet.
    ASSERT_TRUE(QFile::copy(delivered, root.path() + QStringLiteral("bin/ZarnLoader.exe_new")));
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    QFile swapped(root.path() + QStringLiteral("bin/ZarnLoader.exe"));
    ASSERT_TRUE(swapped.open(QIODevice::ReadOnly));
    // The digests are compared only for equality: the file must hold the delivered script, not the
    // text "old loader" written above.
    EXPECT_EQ(QCryptographicHash::hash(swapped.readAll(), QCryptographicHash::Md5),
              QCryptographicHash::hash(loader, QCryptographicHash::Md5));
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("bin/ZarnLoader.exe_new")));
}

TEST_F(ProgramTest, AnIncomeTaxRootIsSeededWithTheVariantsRows)
{
    // Written before the first start, because the variant has to be known when the database is
    // seeded.
    root.writeFile(QStringLiteral("etc/machine.ini"), "[Build]\nVariant=eit\n");
    environment.insert(QStringLiteral("ZARN_EXIT_AFTER_FIRST_SHOW"), QStringLiteral("1"));
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    const registry::Registry hives(root.path() + QStringLiteral("etc/"));
    // Load reads the same etc/ folder the program used, so the database opens with the secrets
    // that start left there.
    TZarnDM dm(root.folder(QStringLiteral("data")), ZarnSecrets::Load(hives));
    tabledb::Query q(dm.Database(), QStringLiteral("select Name from FormType where ID=1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("TAX_QYSDSND_JMA"));
}
