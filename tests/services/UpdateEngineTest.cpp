// The update client against the back-end fixture's update service on
// 127.0.0.1: check, apply, record, download with digests, and the threads.
#include "ManualUpdateCheck.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "SmallDisk.h"
#include "SystemRoutines.h"
#include "TModuleDM.h"
#include "TZarnPackageVersionHelper.h"
#include "TUpdateStatusForm.h"
#include "TZarnUpdateEngine.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "UpdateThreads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <thread>

namespace {

// Upper-case hex, the form in which the engine stores fileMD5. A digest compared with that field
// as text would not match in lower case.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// A file that is missing or can't be opened gives an empty array, just like an empty file. The
// tests compare with non-empty content, so a missing file still fails them.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mode 0 delivers the content through the package service, mode 1 by an HTTP download. The file on
// disk is named from version, package name and file name: version 12, "P" and "a.zip" become
// 12_P_a.zip. An empty fault means a clean delivery. Names are read as Latin-1 and must stay
// ASCII; the content may be any UTF-8 text.
QJsonObject package(int versionId, const char* name, const char* file, int version, int mode, const char* content,
                    const char* fault = "")
{
    return QJsonObject{{QStringLiteral("versionId"), versionId},
                       {QStringLiteral("packageName"), QLatin1String(name)},
                       {QStringLiteral("fileName"), QLatin1String(file)},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("downloadMode"), mode},
                       {QStringLiteral("content"), QString::fromUtf8(content)},
                       {QStringLiteral("fault"), QLatin1String(fault)}};
}

// The fixture's update service plays the scenario file, which a test rewrites
// between runs.
class UpdateEngineTest : public ShellFixture {
protected:
    // The base class comes first because the database, configuration and root folder used here are
    // its own. The scenario file exists before the server is started with its path, the server
    // runs before its URL goes into the configuration, and the engine is built last from all of
    // these.
    void SetUp() override
    {
        ShellFixture::SetUp();
        scenarioPath = scenarioDir.path() + QStringLiteral("/updates.json");
        writeScenario(QJsonObject{});
        backend = std::make_unique<BackendServer>(QStringLiteral("37259146"), QString(),
                                                  QStringList{QStringLiteral("--updates"), scenarioPath});
        pointAt(backend->BaseUrl());
        // Hands over a plain pointer. The fixture goes on owning the configuration, so TearDown
        // has to clear the instance before the object goes away.
        TZarnSytemConfig::SetInstance(config.get());
        engine = std::make_unique<TZarnUpdateEngine>(dm->Database(), *config, *globals, nullptr);
        engine->Handlers().AddHandler(std::make_unique<TZarnModuleUpdateHandler>());
        // Short enough that a stalled transfer costs a test about a second and a half. Tests that
        // need to look at a running download raise it.
        engine->StallTimeoutMs = 1500;
        // The engine may run on a worker thread while the test thread reads the list, hence the
        // lock around each entry.
        engine->SetProgress([this](int done, int total) {
            QMutexLocker lock(&progressMutex);
            progressCalls.emplace_back(done, total);
        });
    }
    void TearDown() override
    {
        // The engine goes first, since it was built on the database and configuration that the
        // base class still holds.
        engine.reset();
        TZarnSytemConfig::SetInstance(nullptr);
    }

    // Moves the engine to another server, by way of the database row and a reload. The ASSERT at
    // the end leaves this helper only; the calling test goes on and is marked as failed.
    void pointAt(const QString& url)
    {
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), url, url);
        config->Load();
        ASSERT_EQ(config->Text(ConfigKey::SupportServiceURL), url);
    }

    // Truncate keeps a shorter scenario from leaving the tail of a longer one behind. An empty
    // object is written as "null", which the service plays as nothing to update. The file is
    // closed on return, so its content is complete before the engine asks.
    void writeScenario(const QJsonObject& scenario)
    {
        QFile file(scenarioPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(scenario.isEmpty() ? QByteArray("null") : QJsonDocument(scenario).toJson());
    }

    // The version given here is the one the engine records as its own, separate from the versions
    // of the packages. The first test offers version 13 with packages of version 12.
    QJsonObject scenario(qint64 version, const QJsonArray& packages)
    {
        return QJsonObject{{QStringLiteral("currentVersion"), version},
                           {QStringLiteral("mainVersionName"), QStringLiteral("ZARN")},
                           {QStringLiteral("lastUpdateDate"), QStringLiteral("2026-01-01T10:00:00")},
                           {QStringLiteral("packages"), packages}};
    }

    // Reads the table and not the configuration object, so a test sees what was really stored.
    // Without such a row the result is empty.
    QString storedVersion()
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select Value from SystemConfig where UserID = 0 and "
                                                        "Category = 'SYSTEM' and Name = 'CURRENTUPDATEVERSION'"));
        return q.next() ? q.value(0).toString() : QString();
    }

    // Regular files of any name count, so a left-over .part file shows up here too and fails the
    // tests that expect an empty folder.
    QStringList updateFiles() { return QDir(root.folder(QStringLiteral("update"))).entryList(QDir::Files); }

    // Declared before the server, so it is destroyed after it: members go in reverse order, and
    // the scenario file stays in place while the server runs.
    QTemporaryDir scenarioDir;
    QString scenarioPath;
    std::unique_ptr<BackendServer> backend;
    std::unique_ptr<TZarnUpdateEngine> engine;
    QMutex progressMutex;
    std::vector<std::pair<int, int>> progressCalls;
};

} // namespace

TEST_F(UpdateEngineTest, OneRunAppliesModulesRecordsAndDownloadsEveryPackage)
{
    QJsonObject s = scenario(13, {package(501, "P", "a.zip", 12, 0, "package P, mode 0"),
                                  package(502, "Q", "b.bin", 12, 1, "package Q, fetched by HTTP"),
                                  package(503, "LOADER", "ZarnLoader.exe", 12, 0, "#!/bin/sh\necho new loader\n")});
    s[QStringLiteral("categories")] = QJsonArray{QJsonObject{{QStringLiteral("categoryName"), QStringLiteral("UPD")},
                                                             {QStringLiteral("displayName"), QStringLiteral("更新分类")},
                                                             {QStringLiteral("level"), 1},
                                                             {QStringLiteral("categoryType"), 1}}};
    // The action name is sent on purpose although it must not arrive: the module read back below
    // has an empty ActionName.
    s[QStringLiteral("modules")] = QJsonArray{QJsonObject{{QStringLiteral("moduleName"), QStringLiteral("UPD_NEWS")},
                                                          {QStringLiteral("category"), QStringLiteral("UPD")},
                                                          {QStringLiteral("displayName"), QStringLiteral("更新新闻")},
                                                          {QStringLiteral("url"), QStringLiteral("<ROOT>news.html")},
                                                          {QStringLiteral("actionName"), QStringLiteral("ignored")},
                                                          {QStringLiteral("moduleType"), 6}}};
    writeScenario(s);
    setRow(0, QStringLiteral("SYSTEM.CURRENTUPDATEVERSION"), QStringLiteral("12"), QStringLiteral("0"));
    config->Load();

    // Starts with a value the run must not return, so that Done below can only come from the
    // engine.
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Busy;
    // The return value counts the packages newly recorded. Here it equals the number of files; in
    // the tests with faults it doesn't.
    EXPECT_EQ(engine->CheckAndDownload(&outcome), 3);
    EXPECT_EQ(outcome, TZarnUpdateEngine::Outcome::Done);

    const QString update = root.folder(QStringLiteral("update"));
    EXPECT_EQ(md5(fileContent(update + QStringLiteral("12_P_a.zip"))), md5("package P, mode 0"));
    EXPECT_EQ(md5(fileContent(update + QStringLiteral("12_Q_b.bin"))), md5("package Q, fetched by HTTP"));
    EXPECT_EQ(md5(fileContent(update + QStringLiteral("12_LOADER_ZarnLoader.exe"))),
              md5("#!/bin/sh\necho new loader\n"));
    // Three files and no more, so no .part file was left behind either.
    EXPECT_EQ(updateFiles().size(), 3) << updateFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(storedVersion(), QStringLiteral("13"));
    // The new version is in the configuration object as well as in the table, with no Load in
    // between.
    EXPECT_EQ(config->Number(ConfigKey::CurrentUpdateVersion), 13);

    TZarnPackageVersionHelper table(dm->Database());
    EXPECT_TRUE(table.GetUndownloaded().empty());
    const auto p = table.Find(QStringLiteral("P"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->versionId, 501);
    EXPECT_EQ(p->fileMD5, md5("package P, mode 0"));
    EXPECT_TRUE(p->downloaded);
    // The run fetches a package but doesn't install it, so the two flags part ways here.
    EXPECT_FALSE(p->installed);
    EXPECT_EQ(table.Find(QStringLiteral("Q"))->fileUrl, backend->BaseUrl() + QStringLiteral("/update-files/502"));

    TModuleDM modules(dm->Database());
    const auto added = modules.FindModule(QStringLiteral("UPD_NEWS"));
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->DisplayName, QStringLiteral("更新新闻"));
    EXPECT_EQ(added->URL, QStringLiteral("<ROOT>news.html"));
    EXPECT_EQ(added->ActionName, QString());
    // The answer names no ID. The module gets one from 1000 upwards when it is added.
    EXPECT_GE(added->ID, 1000);
    const auto category = modules.FindCategory(QStringLiteral("UPD"));
    ASSERT_TRUE(category.has_value());
    EXPECT_EQ(category->Label, QStringLiteral("更新分类"));

    {
        // The lock has a block of its own and must be gone before the next run. The progress
        // callback takes the same mutex, which isn't recursive, so a run started while it is held
        // on this thread would block for good.
        QMutexLocker lock(&progressMutex);
        // One call before the first package and one after each: three packages give four calls,
        // from 0 of 3 to 3 of 3.
        const std::vector<std::pair<int, int>> expected{{0, 3}, {1, 3}, {2, 3}, {3, 3}};
        EXPECT_EQ(progressCalls, expected);
        progressCalls.clear();
    }

    // The same version again changes nothing, and nothing is pending.
    EXPECT_EQ(engine->CheckAndDownload(), 0);
    QMutexLocker lock(&progressMutex);
    EXPECT_TRUE(progressCalls.empty());
}

TEST_F(UpdateEngineTest, TheDeliveredLoaderIsSwappedInAtTheNextStart)
{
    writeScenario(scenario(1, {package(503, "LOADER", "ZarnLoader.exe", 1, 1, "#!/bin/sh\necho new loader\n")}));
    ASSERT_EQ(engine->CheckAndDownload(), 1);
    const QString bin = root.folder(QStringLiteral("bin"));
    // Written after the download, so that there is an old program to be replaced.
    root.writeFile(QStringLiteral("bin/ZarnLoader.exe"), "old loader");
    // The outside loader's part: the delivered copy goes beside the old one.
    ASSERT_TRUE(QFile::copy(root.folder(QStringLiteral("update")) + QStringLiteral("1_LOADER_ZarnLoader.exe"),
                            bin + QStringLiteral("ZarnLoader.exe_new")));
    ReplaceLoaderProgram(bin);
    EXPECT_EQ(md5(fileContent(bin + QStringLiteral("ZarnLoader.exe"))), md5("#!/bin/sh\necho new loader\n"));
    // The new copy has taken the place of the old one, and the _new file must be gone, or the next
    // start would find it again.
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("ZarnLoader.exe_new")));
}

TEST_F(UpdateEngineTest, RecordingDeletesRewritesAndSkipsUpdateOnlyPackages)
{
    writeScenario(scenario(1, {package(1, "KEEP", "k.zip", 1, 0, "k"), package(2, "GONE", "g.zip", 1, 0, "g")}));
    ASSERT_EQ(engine->CheckAndDownload(), 2);
    // The entry repeats the known package 2 with the deleted flag, which takes its row out of the
    // table instead of updating it.
    QJsonObject deleted = package(2, "GONE", "g.zip", 2, 0, "g");
    deleted[QStringLiteral("deleted")] = true;
    // Package 3 isn't in the table yet. With updateOnly set it may refresh a package already known
    // but must not bring in a new one, so it leaves neither row nor file.
    QJsonObject updateOnly = package(3, "NEWONLY", "n.zip", 2, 0, "n");
    updateOnly[QStringLiteral("updateOnly")] = true;
    writeScenario(scenario(2, {package(4, "KEEP", "k.zip", 2, 0, "k2"), deleted, updateOnly}));
    // Three entries are offered and one counts: KEEP, which is rewritten from versionId 1 to 4 and
    // fetched again under its new version.
    EXPECT_EQ(engine->CheckAndDownload(), 1);
    TZarnPackageVersionHelper table(dm->Database());
    EXPECT_FALSE(table.Find(QStringLiteral("GONE")).has_value());
    EXPECT_FALSE(table.Find(QStringLiteral("NEWONLY")).has_value());
    ASSERT_TRUE(table.Find(QStringLiteral("KEEP")).has_value());
    EXPECT_EQ(table.Find(QStringLiteral("KEEP"))->versionId, 4);
    EXPECT_EQ(fileContent(root.folder(QStringLiteral("update")) + QStringLiteral("2_KEEP_k.zip")), QByteArray("k2"));
}

TEST_F(UpdateEngineTest, AFaultyPackageLeavesNoFileAndStaysPending)
{
    // The field lands tells whether a file must be there afterwards; the file name is compared
    // only when it is true. Two faults still land: a digest in lower case, so letter case doesn't
    // matter, and a missing digest, which leaves nothing to compare. The last two rows put path
    // parts into a name and must leave no file at all.
    struct Case {
        const char* fault;
        int mode;
        bool lands;
        const char* file;
    } cases[] = {
        {"wrong-digest", 0, false, "1_P_a.zip"},
        {"wrong-digest", 1, false, "1_P_a.zip"},
        {"lower-digest", 0, true, "1_P_a.zip"},
        {"no-digest", 1, true, "1_P_a.zip"},
        {"linebreak", 0, false, "1_P_a.zip"},
        {"truncated", 0, false, "1_P_a.zip"},
        {"truncated", 1, false, "1_P_a.zip"},
        {"stalled", 1, false, "1_P_a.zip"},
        {"oversized", 1, false, "1_P_a.zip"},
        {"not-found", 1, false, "1_P_a.zip"},
        {"dotdot", 0, false, "1_.._P_a.zip"},
        {"slash-file", 1, false, "1_P_sub"},
    };
    int version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " mode " + std::to_string(c.mode));
        // Folder and table are emptied so that a file or pending package from one case can't be
        // taken for the result of the next.
        QDir(root.folder(QStringLiteral("update"))).removeRecursively();
        tabledb::Query(dm->Database(), QStringLiteral("delete from PackageVersion")).exec();
        // Every case needs a higher version than the last. With the same one the engine would see
        // nothing new and return 0. The first case runs as version 1 with versionId 601.
        ++version;
        writeScenario(scenario(version, {package(600 + version, "P", "a.zip", 1, c.mode,
                                                   "content of a package long enough to be cut", c.fault)}));
        QElapsedTimer timer;
        timer.start();
        // The count is 1 even when the download fails, because it tells of the package recorded
        // and not of the file received.
        EXPECT_EQ(engine->CheckAndDownload(), 1);
        // Keeps the stalled case honest: the run has to end by the stall timeout of 1500 ms and
        // not hang on the silent server.
        EXPECT_LT(timer.elapsed(), 20000);
        const QStringList files = updateFiles();
        if (c.lands) {
            EXPECT_EQ(files, QStringList{QLatin1String(c.file)});
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
            // Looks one level up from the update folder, where a file would end if a name with
            // ".." were followed as a path.
            EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("P_a.zip")));
            EXPECT_EQ(TZarnPackageVersionHelper(dm->Database()).GetUndownloaded().size(), 1u);
        }
    }
}

TEST_F(UpdateEngineTest, ABrokenDownloadIsTriedAgainByTheNextRun)
{
    writeScenario(scenario(5, {package(7, "P", "a.zip", 5, 1, "whole content of the package", "truncated")}));
    EXPECT_EQ(engine->CheckAndDownload(), 1);
    EXPECT_TRUE(updateFiles().isEmpty());
    writeScenario(scenario(5, {package(7, "P", "a.zip", 5, 1, "whole content of the package")}));
    // The version is still 5, so nothing new is recorded and the count is 0. The package left
    // pending by the first run is fetched all the same: a count of 0 doesn't mean that no file
    // arrived.
    EXPECT_EQ(engine->CheckAndDownload(), 0);
    EXPECT_EQ(fileContent(root.folder(QStringLiteral("update")) + QStringLiteral("5_P_a.zip")),
              QByteArray("whole content of the package"));
    EXPECT_TRUE(TZarnPackageVersionHelper(dm->Database()).GetUndownloaded().empty());
}

TEST_F(UpdateEngineTest, AFileAlreadyThereWithItsDigestIsNotFetched)
{
    // Placed under the very name the engine would give the download, with the same content as in
    // the scenario, so that the digest fits.
    root.writeFile(QStringLiteral("update/3_P_a.zip"), "already here");
    // Any attempt to fetch this package would end in "not-found". That nothing is pending
    // afterwards therefore proves that the file on disk was accepted.
    writeScenario(scenario(3, {package(9, "P", "a.zip", 3, 1, "already here", "not-found")}));
    EXPECT_EQ(engine->CheckAndDownload(), 1);
    EXPECT_TRUE(TZarnPackageVersionHelper(dm->Database()).GetUndownloaded().empty());
}

TEST_F(UpdateEngineTest, ARunInterruptedMidWayHasNoFileUnderItsFinalName)
{
    writeScenario(scenario(4, {package(8, "P", "a.zip", 4, 1, "a package that stalls half way", "stalled")}));
    // Leaves four seconds in which the half-finished download can be observed. Set before the
    // thread starts, so that the run reads the new value.
    engine->StallTimeoutMs = 4000;
    // The database keeps a connection for each thread, so the run gives its own back before the
    // thread ends.
    std::thread run([this] { engine->CheckAndDownload(); dm->Database().releaseThreadConnection(); });
    const QString part = root.folder(QStringLiteral("update")) + QStringLiteral("4_P_a.zip.part");
    // EXPECT and not ASSERT: leaving the test here with the thread not yet joined would end the
    // whole program through std::terminate.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(part); }, 10000));
    EXPECT_FALSE(QFile::exists(root.folder(QStringLiteral("update")) + QStringLiteral("4_P_a.zip")));
    // A second run meanwhile is refused at once and says why.
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Done;
    // The count of 0 would look the same if there were no update, so the outcome is what tells the
    // caller that another run is under way.
    EXPECT_EQ(engine->CheckAndDownload(&outcome), 0);
    EXPECT_EQ(outcome, TZarnUpdateEngine::Outcome::Busy);
    // The folder is looked at after the first run has ended, for the .part file is removed at its
    // end.
    run.join();
    EXPECT_TRUE(updateFiles().isEmpty()) << updateFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(UpdateEngineTest, AnUnreachableServiceIsToldApartFromNoUpdate)
{
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Busy;
    // SetUp left a "null" scenario, so the service answers and has nothing to offer. That gives 0
    // and Done; the closed port below gives 0 as well, but Unreachable.
    EXPECT_EQ(engine->CheckAndDownload(&outcome), 0);
    EXPECT_EQ(outcome, TZarnUpdateEngine::Outcome::Done);
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    EXPECT_EQ(engine->CheckAndDownload(&outcome), 0);
    EXPECT_EQ(outcome, TZarnUpdateEngine::Outcome::Unreachable);
}

TEST_F(UpdateEngineTest, TheRequestCarriesTheVersionAndNoPrincipalWithoutARegisteredUser)
{
    // A value unlike the other numbers in use here, so that ">42<" in the captured request can be
    // recognised as this version.
    setRow(0, QStringLiteral("SYSTEM.CURRENTUPDATEVERSION"), QStringLiteral("42"), QStringLiteral("0"));
    config->Load();
    engine->CheckAndDownload();
    const QByteArray sent = backend->CapturedBean(1);
    EXPECT_TRUE(sent.contains("<handler>zarn.updateService</handler>")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("<action>getRecentUpdate</action>"));
    EXPECT_TRUE(sent.contains("currentVersion")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(">42<")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("Principal"));
}

TEST(UpdateIntervalTest, ShortIntervalsBecomeTwoHours)
{
    EXPECT_EQ(TAutoUpdateThread::IntervalSeconds(600), 7200);
    // The limit lies at 1800 seconds: 1799 is still replaced by two hours, while 1800 is kept as
    // it is.
    EXPECT_EQ(TAutoUpdateThread::IntervalSeconds(1799), 7200);
    EXPECT_EQ(TAutoUpdateThread::IntervalSeconds(1800), 1800);
    EXPECT_EQ(TAutoUpdateThread::IntervalSeconds(3600), 3600);
}

TEST_F(UpdateEngineTest, ThePeriodicThreadSleepsTheConfiguredIntervalAndStopsAtOnce)
{
    // One interval below the limit, which becomes 7200, and one above it, which stays, this time
    // read from the configuration by the thread itself.
    for (const auto& [configured, expected] : {std::pair{600, 7200}, std::pair{3600, 3600}}) {
        setRow(0, QStringLiteral("SYSTEM.CHECKUPDATEINTERVAL"), QString::number(configured), QStringLiteral("7200"));
        config->Load();
        TAutoUpdateThread thread(*engine, dm->Database());
        std::atomic<int> slept{0};
        // Stands in for the real sleep. It notes the seconds asked for and returns false, which
        // ends the thread after its first round; otherwise the wait below would run into its
        // limit. The value is atomic because the lambda runs on the update thread.
        thread.SetSleeper([&](int seconds) {
            slept = seconds;
            return false;
        });
        thread.start();
        ASSERT_TRUE(thread.wait(15000));
        EXPECT_EQ(slept.load(), expected);
        EXPECT_TRUE(UpdateIdle());
    }
    // With the real sleep: Stop ends the thread at once.
    writeScenario(scenario(1, {package(1, "P", "a.zip", 1, 0, "p")}));
    TAutoUpdateThread thread(*engine, dm->Database());
    QSignalSpy progress(&thread, &TAutoUpdateThread::progress);
    thread.start();
    // The signal may have come before the wait begins, and wait would then miss it, so the count
    // is checked too.
    ASSERT_TRUE(progress.wait(15000) || progress.count() > 0);
    // One package gives two signals, 0 of 1 and 1 of 1. The lines below read the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.count() == 2; }, 15000));
    EXPECT_EQ(progress.at(1).at(0).toInt(), 1);
    EXPECT_EQ(progress.at(1).at(1).toInt(), 1);
    QElapsedTimer timer;
    timer.start();
    // The interval in force is the 3600 seconds left by the last pass of the loop, so an end
    // within two seconds can only come from Stop breaking into the sleep.
    thread.Stop();
    EXPECT_TRUE(thread.wait(5000));
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(UpdateEngineTest, TheManualThreadHandsItsResultOver)
{
    writeScenario(scenario(2, {package(1, "P", "a.zip", 2, 0, "p")}));
    TManualUpdateThread thread(*engine, dm->Database());
    QSignalSpy done(&thread, &TManualUpdateThread::runFinished);
    thread.start();
    ASSERT_TRUE(done.wait(15000));
    // The signal carries the count first, the outcome second and the report third; the status
    // window test further down reads the third.
    EXPECT_EQ(done.at(0).at(0).toInt(), 1);
    EXPECT_EQ(done.at(0).at(1).value<TZarnUpdateEngine::Outcome>(), TZarnUpdateEngine::Outcome::Done);
}

TEST_F(UpdateEngineTest, ExitDuringADownloadEndsTheRunAtOnce)
{
    writeScenario(scenario(6, {package(8, "P", "a.zip", 6, 1, "a package that stalls half way", "stalled")}));
    // Far longer than the three seconds allowed below, so a quick end can't be the stall timeout
    // at work. Only the abort on exit explains it.
    engine->StallTimeoutMs = 20000;
    // Held by pointer so that reset can run the destructor at a chosen moment, in the middle of
    // the download.
    auto thread = std::make_unique<TAutoUpdateThread>(*engine, dm->Database());
    thread->start();
    const QString part = root.folder(QStringLiteral("update")) + QStringLiteral("6_P_a.zip.part");
    // The .part file is the sign that the transfer has begun. Destroying the thread any earlier
    // might not interrupt a download at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(part); }, 10000));
    QElapsedTimer timer;
    timer.start();
    thread.reset();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(updateFiles().isEmpty()) << updateFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(engine->Running());
}

// Four packages offered, one cut short and one larger than the room left on
// the disk: the run counts the two that arrived whole and names the others
// with their reasons, and so does the next run, which never calls the
// version current while a package of it is missing.
TEST_F(UpdateEngineTest, APackageCutShortOrTooLargeForTheDiskIsNamedNotCounted)
{
    // 4 shifted by 20 bits is 4194304 bytes, or 4 MiB, for the whole disk.
    SmallDisk disk(qint64(4) << 20);
    const QString update = root.path() + QStringLiteral("update");
    // The real folder has to go first, as a link can't be made where a folder already is. From
    // then on the engine writes to the small disk without knowing it.
    QDir(update).removeRecursively();
    ASSERT_TRUE(QFile::link(disk.Path(), update));
    // Takes the package by value and returns the copy with a display name, the name by which the
    // report lists a missing package.
    const auto named = [](QJsonObject p, const char* displayName) {
        p[QStringLiteral("displayName")] = QString::fromUtf8(displayName);
        return p;
    };
    QJsonObject large = named(package(704, "BIG", "big.zip", 5, 1, ""), "程序文件");
    // The text is dropped in favour of a size: 2 shifted by 20 bits is 2097152 bytes, which the
    // server can produce without having them in the scenario file.
    large.remove(QStringLiteral("content"));
    large[QStringLiteral("size")] = 2 << 20;
    writeScenario(scenario(5, {named(package(701, "FORMS", "f.zip", 5, 0, "form templates"), "报表模板"),
                               named(package(702, "RULES", "r.zip", 5, 0, "the rules of the checks, cut", "truncated"),
                                     "校验规则"),
                               named(package(703, "HELP", "h.zip", 5, 1, "help pages"), "帮助文件"), large}));
    // Leaves 262144 bytes free, enough for the short texts and far too little for the 2 MiB
    // package. The object is kept in a variable because the room is given back when it goes.
    auto full = disk.LeaveRoom(256 * 1024);

    // Fills the same structure that a manual check shows to the user, so the wording can be tested
    // on the result of a real run.
    const auto run = [&] {
        ManualUpdateResult result;
        result.count = engine->CheckAndDownload(&result.outcome, &result.report);
        return result;
    };
    const auto names = [](const ManualUpdateResult& result) {
        QStringList list;
        for (const auto& missing : result.report.missing)
            list << missing.name;
        return list;
    };
    ManualUpdateResult first = run();
    // Four packages were recorded and two arrived. The message to the user must be built from the
    // second number, not from the first.
    EXPECT_EQ(first.count, 4);
    EXPECT_EQ(first.report.arrived, 2);
    EXPECT_EQ(QDir(update).entryList(QDir::Files), (QStringList{QStringLiteral("5_FORMS_f.zip"),
                                                                 QStringLiteral("5_HELP_h.zip")}));
    // The second run takes place here, while the list is being built, and so before the first
    // result is examined. It finds no new version and returns 0, which also chooses the trace text
    // below.
    for (const ManualUpdateResult& result : {first, run()}) {
        SCOPED_TRACE(result.count == 0 ? "the next check" : "the first check");
        // ASSERT, since the reasons are read by index right after it.
        ASSERT_EQ(names(result), (QStringList{QStringLiteral("校验规则"), QStringLiteral("程序文件")}));
        // A package cut short is recognised by its digest, so the reason speaks of the check sum
        // and not of the connection.
        EXPECT_EQ(result.report.missing[0].reason, QStringLiteral("升级包不完整或已损坏（校验码不符）"));
        if (disk.IsTmpfs())
            EXPECT_EQ(result.report.missing[1].reason, QStringLiteral("磁盘已满"));
        const QString text = ManualUpdateResultText(result);
        // On the second pass the count is 0, which by itself would mean up to date. The missing
        // packages have to keep that phrase out of the text.
        EXPECT_FALSE(text.contains(QStringLiteral("最新版本"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("4个"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("校验规则：升级包不完整或已损坏（校验码不符）"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("程序文件："))) << text.toStdString();
        EXPECT_FALSE(result.Complete());
    }
    EXPECT_TRUE(first.report.missing.size() == 2 &&
                ManualUpdateResultText(first).startsWith(QStringLiteral("系统已经下载2个升级包，另有2个升级包未能下载：")))
        << ManualUpdateResultText(first).toStdString();
    EXPECT_EQ(TZarnPackageVersionHelper(dm->Database()).GetUndownloaded().size(), 2u);
    EXPECT_FALSE(QFile::exists(update + QStringLiteral("/5_BIG_big.zip.part")));
}

// Every road a package comes by names a fault from the same table: a
// connection cut half way, a server that is not running, one that stalls,
// a full disk. The package service's road used to take the first two for a
// service without content.
TEST_F(UpdateEngineTest, EachRoadNamesTheCauseFromOneTable)
{
    SmallDisk disk(qint64(4) << 20);
    const QString update = root.path() + QStringLiteral("update");
    // Fault leaves the trouble to the fixture, Refused points the download at a closed port, and
    // Full puts the update folder on the filled small disk.
    enum class Setup { Fault, Refused, Full };
    // The rows come in pairs, mode 0 for the package service and mode 1 for HTTP, and both rows of
    // a pair expect the same reason. A new cause needs a row for each mode.
    struct Case {
        const char* name;
        int mode;
        const char* fault;
        Setup setup;
        QString reason;
    } const cases[] = {
        {"service, cut", 0, "dropped", Setup::Fault, QStringLiteral("网络连接中断")},
        {"http, cut", 1, "dropped", Setup::Fault, QStringLiteral("网络连接中断")},
        {"service, not running", 0, "", Setup::Refused, QStringLiteral("无法连接服务器（服务器拒绝连接）")},
        {"http, not running", 1, "", Setup::Refused, QStringLiteral("无法连接服务器（服务器拒绝连接）")},
        {"service, stalled", 0, "stalled", Setup::Fault, QStringLiteral("网络连接超时")},
        {"http, stalled", 1, "stalled", Setup::Fault, QStringLiteral("网络连接超时")},
        {"service, disk full", 0, "", Setup::Full, QStringLiteral("磁盘已满")},
        {"http, disk full", 1, "", Setup::Full, QStringLiteral("磁盘已满")},
    };
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort());
    int version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup == Setup::Full && !disk.IsTmpfs())
            continue;  // a file-size limit is no full disk to name
        // An earlier case may have left the configuration on the closed port, and the check below
        // needs the living server.
        pointAt(backend->BaseUrl());
        // After a full-disk case a link stands here, and this removes the link itself. On a real
        // folder the call fails and changes nothing; the next line then clears that folder.
        QFile::remove(update);
        QDir(update).removeRecursively();
        if (c.setup == Setup::Full)
            ASSERT_TRUE(QFile::link(disk.Path(), update));
        tabledb::Query(dm->Database(), QStringLiteral("delete from PackageVersion")).exec();
        ++version;
        QJsonObject p = package(800 + version, "P", "a.zip", version, c.mode,
                                "content of a package long enough to be cut", c.fault);
        if (c.setup == Setup::Full) {
            p.remove(QStringLiteral("content"));
            p[QStringLiteral("size")] = 1 << 20;
        }
        if (c.setup == Setup::Refused && c.mode == 1)
            p[QStringLiteral("fileUrl")] = closed + QStringLiteral("/update-files/1");
        writeScenario(scenario(version, {p}));
        // Check and Apply are called apart from the download, so that the package is already
        // recorded when the server is taken away or the disk filled below.
        ASSERT_EQ(engine->Apply(engine->Check()), 1);
        // The service answered the check and is gone by the download.
        if (c.setup == Setup::Refused && c.mode == 0)
            pointAt(closed);
        // Optional because only some cases fill the disk, and so that the room can be given back
        // before the next case. It leaves 65536 bytes for a package of 1048576.
        std::optional<SmallDisk::Full> full;
        if (c.setup == Setup::Full)
            full.emplace(disk.LeaveRoom(64 * 1024));
        TZarnUpdateEngine::DownloadReport report;
        QElapsedTimer timer;
        timer.start();
        try {
            // The report is passed by pointer and filled along the way, so it can be read even
            // when the call ends in an exception.
            engine->DownloadPending(&report);
        } catch (const std::exception&) {
            // The run ends at a failed package; the report names it.
        }
        EXPECT_LT(timer.elapsed(), 20000);
        ASSERT_EQ(report.missing.size(), 1u);
        EXPECT_EQ(report.missing[0].reason, c.reason);
        EXPECT_EQ(report.arrived, 0);
        EXPECT_EQ(TZarnPackageVersionHelper(dm->Database()).GetUndownloaded().size(), 1u);
        // Gives the room on the disk back, so that the next case starts with the same conditions.
        full.reset();
        EXPECT_TRUE(QDir(update).entryList(QDir::Files).isEmpty()) << QDir(update).entryList(QDir::Files).join(u' ').toStdString();
    }
    // The last case can leave the link in place. It is removed here while the disk it points to
    // still exists.
    QFile::remove(update);
}

// With the periodic update on, a manual check whose packages fail: the
// status window, fed by the periodic thread as the login window feeds it,
// reads the manual run's result and says what the check says, never that
// the packages arrived.
TEST_F(UpdateEngineTest, TheStatusWindowReadsTheResultOfAManualRun)
{
    TAutoUpdateThread periodic(*engine, dm->Database());
    TUpdateStatusForm status;
    QObject::connect(&periodic, &TAutoUpdateThread::progress, &status, &TUpdateStatusForm::WMUPDATESTS);
    QObject::connect(&periodic, &TAutoUpdateThread::runEnded, &status, &TUpdateStatusForm::ShowDownloadReport);
    // Set on the periodic thread and read by the test thread, hence atomic.
    std::atomic<bool> sleeping{false};
    // Keeps the periodic thread alive but idle: the sleeper looks every 20 ms whether a stop was
    // asked for, and returns false once it was.
    periodic.SetSleeper([&](int) {
        sleeping = true;
        // Until the test is done with its manual run.
        while (!periodic.StopRequested())
            QThread::msleep(20);
        return false;
    });
    periodic.start();
    // Waits until the first periodic run is over. If it were still going, the manual run would be
    // refused as busy. The scenario with the faulty packages is written after this point, so the
    // periodic run can't take them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeping.load(); }, 15000));

    writeScenario(scenario(1, {package(701, "P", "a.zip", 1, 0, "content a", "wrong-digest"),
                               package(702, "Q", "b.zip", 1, 0, "content b", "wrong-digest")}));
    TManualUpdateThread manual(*engine, dm->Database());
    QSignalSpy done(&manual, &TManualUpdateThread::runFinished);
    manual.start();
    // As with the periodic thread, the signal may already have been recorded when the wait begins.
    ASSERT_TRUE(done.wait(30000) || done.count() > 0);
    const auto report = done.at(0).at(2).value<TZarnUpdateEngine::DownloadReport>();
    ASSERT_EQ(report.missing.size(), 2u);
    EXPECT_EQ(report.arrived, 0);
    // The window is fed by signals that cross from one thread to another and are delivered by the
    // event loop, which qWaitFor keeps running while it polls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.Running() && status.isVisible(); }, 15000));
    EXPECT_EQ(status.lblInfo()->text(), QStringLiteral("有2个升级包未能下载："));
    // The literal above fixes the wording; this line ties the window to the function that words
    // the summary, so the two can't drift apart.
    EXPECT_EQ(status.lblInfo()->text(), IncompleteDownloadSummary(report));
    EXPECT_EQ(status.lblCount()->text(), MissingPackagesText(report));
    // Stop must come before the wait, since the sleeper above loops until a stop is requested.
    periodic.Stop();
    EXPECT_TRUE(periodic.wait(15000));
}
