// The self-update against an https update folder of the test's own (a test
// CA): a check with nothing new, a new name downloaded and handed over, a
// 404 on the second of three, names leaving the folder, a certificate not
// trusted, an oversized or endless download.
#include "ServerProcess.h"
#include "SessionTestSupport.h"
#include "TfrmAutoUpdateStatus.h"
#include "WindowShot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders and replaces an existing file. The ASSERT needs a void function and
// leaves just this helper, not the test that called it.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Three temporary folders stand for the certificates, the update site and the installed program. A
// test fills site and program with Write, runs Check, and if a dialog came up presses OK through
// Download.
class AutoUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QProcess certs;
        certs.start(QStringLiteral("/bin/sh"), {QStringLiteral(ZARN_MAKE_CERTS), certDir.path(), QStringLiteral("localhost")});
        ASSERT_TRUE(certs.waitForFinished(30000));
        ASSERT_EQ(certs.exitCode(), 0);
        // Start hands back the line in which the server names its port. For "PORT 8443", mid(5)
        // leaves "8443".
        const QString ready =
            server.Start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(ZARN_UPDATE_SERVER), QStringLiteral("--root"), site.path(), QStringLiteral("--cert"),
                          certDir.filePath(QStringLiteral("server.crt")), QStringLiteral("--key"), certDir.filePath(QStringLiteral("server.key"))},
                         QStringLiteral("PORT "));
        ASSERT_FALSE(ready.isEmpty());
        base = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(ready.mid(5).trimmed()));
        SetUpdateCaCertificates(QSslCertificate::fromPath(certDir.filePath(QStringLiteral("ca.crt"))));
        // Starting the updater and ending the program are replaced by records, as the real steps
        // would launch a program and stop the test run. They refer to this fixture and are
        // therefore set anew for each test.
        TfrmAutoUpdateStatus::StartUpdater = [this](const QString& program, const QString&) {
            started << QFileInfo(program).fileName();
            return true;
        };
        TfrmAutoUpdateStatus::Terminate = [this] { ++terminated; };
        // The limit is static, so a value lowered by one test is put back here for the next.
        TfrmAutoUpdateStatus::MaxBytes = 64 * 1024 * 1024;
    }
    void TearDown() override
    {
        // Instance is null when no dialog came up, and deleting null does nothing.
        delete TfrmAutoUpdateStatus::Instance();
        SetUpdateCaCertificates({});
    }
    // Runs a check; the result, or nullopt when it did not start.
    std::optional<bool> Check(const QString& checkName = QStringLiteral("Fileupdata.Dat"))
    {
        std::optional<bool> result;
        bool reported = false;
        // Three outcomes are kept apart: no value when the check was not even started, false when
        // it ran and offered nothing, true when there is an update. The callback writes to locals
        // of this function, so the function waits for it before returning.
        if (!CheckMessagingUpdate(program.path(), base, checkName, [&](bool found) {
                result = found;
                reported = true;
            }))
            return std::nullopt;
        EXPECT_TRUE(WaitUntil([&] { return reported; }, 20000));
        return result;
    }
    // OK pressed; whether the downloads handed over.
    bool Download()
    {
        TfrmAutoUpdateStatus* dialog = TfrmAutoUpdateStatus::Instance();
        // The spy is connected before the click so that it records the signal from the start. Its
        // first argument tells whether the downloads were handed over.
        QSignalSpy ended(dialog, &TfrmAutoUpdateStatus::downloadsEnded);
        dialog->btnOKClick();
        EXPECT_TRUE(ended.wait(20000));
        return !ended.isEmpty() && ended.first().first().toBool();
    }

    QTemporaryDir certDir;
    QTemporaryDir site;
    QTemporaryDir program;
    ServerProcess server;
    QUrl base;
    QStringList started;
    int terminated = 0;
};

TEST_F(AutoUpdateTest, IdenticalCheckFilesShowNothing)
{
    Write(site.filePath(QStringLiteral("Fileupdata.Dat")), "a.dll\t1\r\n");
    Write(program.filePath(QStringLiteral("Fileupdata.Dat")), "a.dll\t1\r\n");
    // False and not nullopt: the check did run.
    EXPECT_EQ(Check(), false);
    EXPECT_EQ(TfrmAutoUpdateStatus::Instance(), nullptr);
}

TEST_F(AutoUpdateTest, NewNameDownloadedAndHandedOver)
{
    // MivoUpdate.exe changed from 1 to 2 and sub\new.dll is new, so two files are fetched; the
    // backslash in the list becomes a folder on the site and under tmp. a.dll is unchanged and not
    // on the site, so asking for it would fail the download.
    Write(site.filePath(QStringLiteral("Fileupdata.Dat")), "a.dll\t1\r\nsub\\new.dll\t1\r\nMivoUpdate.exe\t2\r\n");
    Write(site.filePath(QStringLiteral("sub/new.dll")), "NEW");
    Write(site.filePath(QStringLiteral("MivoUpdate.exe")), "M");
    Write(site.filePath(QStringLiteral("UPDATE.EXE")), "U");
    Write(program.filePath(QStringLiteral("Fileupdata.Dat")), "a.dll\t1\r\nMivoUpdate.exe\t1\r\n");
    ASSERT_EQ(Check(), true);
    TfrmAutoUpdateStatus* dialog = TfrmAutoUpdateStatus::Instance();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("自动升级"));
    EXPECT_EQ(dialog->Label()->text(), QStringLiteral("已经有新版本的Zarn可用，您希望安装吗？"));
    ShootWindow(*dialog, QStringLiteral("dialog-autoupdate.png"));
    dialog->show();
    // The updater itself comes along under its own name when listed.
    QFile::copy(site.filePath(QStringLiteral("UPDATE.EXE")), program.filePath(QStringLiteral("tmp/UPDATE.EXE")));
    EXPECT_TRUE(Download());
    QFile got(program.filePath(QStringLiteral("tmp/sub/new.dll")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "NEW");
    // The updater has to lie in the program folder itself, not in tmp, where it is started from.
    EXPECT_TRUE(QFile::exists(program.filePath(QStringLiteral("UPDATE.EXE"))));
    EXPECT_EQ(started, QStringList{QStringLiteral("UPDATE.EXE")});
    EXPECT_EQ(terminated, 1);
}

TEST_F(AutoUpdateTest, NotFoundOnTheSecondOfThree)
{
    // The program folder has no check file here, so the three names count as new. b.dll is left
    // out of the site to bring about the 404.
    Write(site.filePath(QStringLiteral("Fileupdata.Dat")), "a.dll\t1\r\nb.dll\t1\r\nc.dll\t1\r\n");
    Write(site.filePath(QStringLiteral("a.dll")), "A");
    Write(site.filePath(QStringLiteral("c.dll")), "C");
    ASSERT_EQ(Check(), true);
    TfrmAutoUpdateStatus* dialog = TfrmAutoUpdateStatus::Instance();
    // Download() is not used because the label is also read between the click and the end.
    QSignalSpy ended(dialog, &TfrmAutoUpdateStatus::downloadsEnded);
    dialog->btnOKClick();
    // The number counts finished files, so it is 0 while the first one is loading.
    EXPECT_EQ(dialog->Label()->text(), QStringLiteral("正在下载(0/3): a.dll"));
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_FALSE(ended.first().first().toBool());
    EXPECT_TRUE(dialog->Label()->text().startsWith(QStringLiteral("错误: 404"))) << dialog->Label()->text().toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(QFile::exists(program.filePath(QStringLiteral("tmp/b.dll"))));
}

struct RefusedCase
{
    const char* name;
    const char* checkFile;
};

TEST_F(AutoUpdateTest, NamesLeavingTheFolderAreRefused)
{
    const RefusedCase cases[] = {{"parent", "a.dll\t1\r\n..\\evil.exe\t1\r\n"}, {"absolute", "/tmp/evil\t1\r\n"}};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Write(site.filePath(QStringLiteral("Fileupdata.Dat")), c.checkFile);
        // The check ran and the whole list was dropped, including the harmless a.dll of the first
        // row.
        EXPECT_EQ(Check(), false);
        EXPECT_EQ(TfrmAutoUpdateStatus::Instance(), nullptr);
    }
    // A check file name that leaves the folder stops the check before it starts.
    EXPECT_FALSE(Check(QStringLiteral("../Fileupdata.Dat")).has_value());
}

TEST_F(AutoUpdateTest, UntrustedCertificateAndPlainHttpFindNothing)
{
    Write(site.filePath(QStringLiteral("Fileupdata.Dat")), "a.dll\t1\r\n");
    // Takes back the test CA given in SetUp, so the server's certificate no longer has a trusted
    // issuer. That fails during the check, while the plain http address below is turned down
    // before it begins.
    SetUpdateCaCertificates({});
    EXPECT_EQ(Check(), false);
    base.setScheme(QStringLiteral("http"));
    EXPECT_FALSE(Check().has_value());
}

TEST_F(AutoUpdateTest, OversizedAndEndlessDownloadsStop)
{
    Write(site.filePath(QStringLiteral("Fileupdata.Dat")), "big.dll\t1\r\n");
    Write(site.filePath(QStringLiteral("big.dll")), QByteArray(200000, 'b'));
    ASSERT_EQ(Check(), true);
    // Lowered after the check, so that it is the download of 200000 bytes that meets the limit of
    // 100000.
    TfrmAutoUpdateStatus::MaxBytes = 100000;
    EXPECT_FALSE(Download());
    EXPECT_EQ(TfrmAutoUpdateStatus::Instance()->Label()->text(), QStringLiteral("升级过程中出现错误！"));
    // The second check then starts without the dialog and error text of the first.
    delete TfrmAutoUpdateStatus::Instance();

    TfrmAutoUpdateStatus::MaxBytes = 64 * 1024 * 1024;
    // No file of this name is written to the site; the answer comes from the server script. The
    // label must show the general error and not a 404, which proves that data was arriving when
    // the limit ended it.
    Write(site.filePath(QStringLiteral("Fileupdata.Dat")), "endless\t1\r\n");
    ASSERT_EQ(Check(), true);
    TfrmAutoUpdateStatus::MaxBytes = 1000000;
    EXPECT_FALSE(Download());
    EXPECT_EQ(TfrmAutoUpdateStatus::Instance()->Label()->text(), QStringLiteral("升级过程中出现错误！"));
    EXPECT_TRUE(started.isEmpty());
}

} // namespace
