// The program's own entry sequence on a temporary root, driven as a user
// drives it: the demo user logs in offline, opens the backup page and
// restores a backup. The program must end normally and then start
// bin/ZarnLoader.exe, here a script that starts the real program on the
// restored root; that start must get the single-instance lock, open the
// restored database and end cleanly.
//
// It runs RunZarnClient itself, which makes its own application object, so
// it has a main of its own instead of the test mains.
#include "AppClasses.h"
#include "AppServices.h"
#include "DataFolderArchive.h"
#include "FilingClasses.h"
#include "ProgramInProcess.h"
#include "ProgressWindowAdapter.h"
#include "Registry.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "TSystemBackupFrame.h"
#include "TZarnDM.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "ZarnClassRegistry.h"
#include "ZarnEntrySequence.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "restart test: %s\n", what);
    return 1;
}

void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Steps through login, the backup page and the restore from the event loop;
// answers any message box that shows on the way.
class Driver : public QObject {
public:
    Driver(QString archive, QString* failure) : archive_(std::move(archive)), failure_(failure)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { step(); });
        timer->start(50);
        clock_.start();
    }

private:
    void step()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->accept();
            return;
        }
        if (clock_.elapsed() > 90000) {
            const auto shown = ZarnMessageBox::LastShown();
            *failure_ = QStringLiteral("the program did not end within 90 s (step %1, last box: %2)")
                            .arg(state_)
                            .arg(shown ? shown->text : QString());
            qApp->exit(3);
            return;
        }
        if (state_ == 0) {
            if (LogInOfflineAsDemo())
                state_ = 1;
        } else if (state_ == 1) {
            auto* main = qobject_cast<TZarnMainForm*>(ApplicationMainWindow());
            if (!main || !main->isVisible())
                return;
            state_ = 2;
            // The start module opened with the login: the user closes it first.
            main->CloseAllModules(false);
            main->OpenModuleByCode(QStringLiteral("M_SYS_BACKUP"));
            auto* frame = main->findChild<TSystemBackupFrame*>();
            if (!frame) {
                *failure_ = QStringLiteral("the backup page did not open");
                qApp->exit(3);
                return;
            }
            ZarnFileDialog::SetNextName(archive_);
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            // The restore's information box is answered by the next steps.
            QTimer::singleShot(0, frame, [frame] { frame->btnRestore()->click(); });
        }
    }

    QString archive_;
    QString* failure_;
    int state_ = 0;
    QElapsedTimer clock_;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir rootDir;
    QTemporaryDir scratch;
    QTemporaryDir runtime;
    if (!rootDir.isValid() || !scratch.isValid() || !runtime.isValid())
        return fail("no temporary folders");
    const QString root = rootDir.path() + QLatin1Char('/');
    PrepareProgramRoot(root, runtime.path());

    // The backup: a seeded data folder with a file the live one lacks.
    const QString backupData = scratch.path() + QStringLiteral("/data/");
    {
        const registry::Registry registry(root + QStringLiteral("etc/"));
        TZarnDM seeded(backupData, ZarnSecrets::Load(registry));
    }
    writeFile(backupData + QStringLiteral("restored.txt"), "from the backup");
    const QString archive = scratch.path() + QStringLiteral("/backup.zip");
    DataFolderArchive::Backup(backupData, archive);

    // The loader: records that it ran, then starts the real program once.
    writeFile(root + QStringLiteral("bin/ZarnLoader.exe"),
              "#!/bin/sh\n"
              "echo started > \"$ZARN_ROOT/loader-started\"\n"
              "ZARN_EXIT_AFTER_FIRST_SHOW=1 '" ZARN_PROGRAM "' > \"$ZARN_ROOT/restart.log\" 2>&1\n"
              "echo $? > \"$ZARN_ROOT/restart-exit\"\n",
              true);

    RegisterShellClasses();
    RegisterServicesClasses();
    RegisterFilingClasses();
    RegisterAppClasses();
    RegisterProgressWindow();
    QString failure;
    std::unique_ptr<Driver> driver;
    SetProcessHooks({[&] {
                         AppServices::Create();
                         driver = std::make_unique<Driver>(archive, &failure);
                     },
                     [&] {
                         driver.reset();
                         AppServices::Release();
                     }});
    const int code = RunZarnClient(argc, argv);
    if (!failure.isEmpty())
        return fail(failure.toLocal8Bit().constData());
    if (code != 0)
        return fail("the program did not end normally");
    if (!RestartRequested())
        return fail("no restart was asked for");
    if (!QFile::exists(root + QStringLiteral("data/restored.txt")))
        return fail("the data folder was not restored");

    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(root + QStringLiteral("restart-exit")) && clock.elapsed() < 90000)
        QThread::msleep(100);
    if (!QFile::exists(root + QStringLiteral("loader-started")))
        return fail("the loader was not started");
    const QByteArray exit = readFile(root + QStringLiteral("restart-exit")).trimmed();
    if (exit != "0") {
        std::fprintf(stderr, "%s\n", readFile(root + QStringLiteral("restart.log")).constData());
        return fail("the restarted program did not start and end cleanly");
    }
    std::printf("restart test: the program restarted through the loader on the restored data\n");
    return 0;
}
