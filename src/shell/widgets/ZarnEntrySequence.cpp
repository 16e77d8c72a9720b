#include "ZarnEntrySequence.h"

#include "ZarnClassRegistry.h"
#include "BuildVariant.h"
#include "ErrorReasonText.h"
#include "FolderLock.h"
#include "FolderRoutines.h"
#include "InstanceServer.h"
#include "OperatingSystemCheck.h"
#include "ProcessWorkFolder.h"
#include "ProgramIcon.h"
#include "QtTranslation.h"
#include "Registry.h"
#include "SingleInstanceLock.h"
#include "SystemErrorText.h"
#include "SystemRoutines.h"
#include "TZarnDM.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/statvfs.h>

namespace {

// Files that the engine and its tools leave behind in bin/.
const QStringList kLeftoverEndings = {QStringLiteral("dat"), QStringLiteral("idx"), QStringLiteral("tmp"),
                                      QStringLiteral("blb")};

ProcessHooks g_hooks;
bool g_restart = false;

// The database the program cannot start without: named with its file and
// the cause in the user's words, not the engine's.
QString databaseFailureText(const QString& dataFolder, const std::exception& error)
{
    QString reason = ErrorReasonText(error);
    // The engine's words for a database it cannot open on a read-only disk
    // vary with the step that failed; the disk itself tells.
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(dataFolder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        reason = SystemErrorText(EROFS);
    return QStringLiteral("无法打开数据库文件“%1”：%2。\n程序不能启动，文件保持原样。")
        .arg(QDir::toNativeSeparators(tabledb::Database::filePathIn(dataFolder)), reason);
}

int reportFatal(const QString& message)
{
    std::fprintf(stderr, "zarn: %s\n", message.toLocal8Bit().constData());
    ZarnMessageBox::Show(nullptr, message, QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    return 1;
}

} // namespace

void RestartAfterExit()
{
    g_restart = true;
}

bool RestartRequested()
{
    return g_restart;
}

QString RestartProgram(const QString& binFolder)
{
    const QString loader = binFolder + QLatin1String(kLoaderProgramName);
    if (QFileInfo(loader).isFile())
        return loader;
    return QCoreApplication::applicationFilePath();
}

void SetProcessHooks(ProcessHooks hooks)
{
    g_hooks = std::move(hooks);
}

bool ActivateRunningInstance(const QString& singleInstanceName, const QString& applicationTitle)
{
    if (ipc::PostInstanceMessage(singleInstanceName, {ipc::kActivateInstanceMessage, 0, 0}))
        return true;
    ZarnMessageBox::Show(nullptr, applicationTitle + QStringLiteral("正在运行，请不要重复打开。"),
                         QStringLiteral("系统提示"), ZarnMessageBox::Icon::Warning);
    return false;
}

int RunZarnClient(int& argc, char** argv)
{
    const QDateTime started = QDateTime::currentDateTime();
    MaskFloatingPointExceptions();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("zarn"));
    app.setWindowIcon(ZarnProgramIcon());
    InstallQtTranslation(app);
    SetProgramLocale();
    // Closing the login or main window hides it; only an exit ends the loop.
    app.setQuitOnLastWindowClosed(false);

    TZarnGlobals& globals = TZarnGlobals::Instance();
    // What the program writes (the data folder, its database and forms, the
    // settings) is its user's alone.
    RestrictNewFilesToOwner();
    DeleteFilesByExtension(globals.BinFolder(), false, kLeftoverEndings);

    // One process per installation, decided before the database is touched:
    // a second start that opened it would, when it ends, take the running
    // program's log for unused and remove it. The running program recorded
    // how to reach it.
    ipc::FolderLock installation(globals.DataFolder());
    if (!installation.tryLock()) {
        const QStringList running = installation.waitForRecord(10000);
        ActivateRunningInstance(running.value(0), running.value(1));
        return 0;
    }

    registry::Registry registry(globals.EtcFolder());
    std::unique_ptr<TZarnDM> dm;
    try {
        if (!ZarnSecrets::CreateInstallationKey(registry))
            std::fprintf(stderr, "zarn: no key of its own could be stored for this installation in %s\n",
                         QDir::toNativeSeparators(globals.EtcFolder()).toLocal8Bit().constData());
        ZarnSecrets::SetCurrent(ZarnSecrets::Load(registry));
        dm = std::make_unique<TZarnDM>(globals.DataFolder(), ZarnSecrets::Current(), ReadBuildVariant(registry));
    } catch (const tabledb::Error& e) {
        return reportFatal(databaseFailureText(globals.DataFolder(), e));
    } catch (const TZarnException& e) {
        return reportFatal(e.Message());
    }

    TSystemDM systemDM(dm->Database());
    TZarnSytemConfig config(systemDM, globals, registry);
    TZarnSytemConfig::SetInstance(&config);
    try {
        config.Load();
    } catch (const tabledb::Error& e) {
        return reportFatal(databaseFailureText(globals.DataFolder(), e));
    }

    if (g_hooks.afterConfiguration)
        g_hooks.afterConfiguration();

    globals.ApplicationTitle = config.Text(ConfigKey::LoginTitle);
    globals.SingleInstanceName = QStringLiteral("TZarnLoginForm_") + config.Text(ConfigKey::MainVersionName);
    app.setApplicationDisplayName(globals.ApplicationTitle);

    ipc::SingleInstanceLock instanceLock(globals.SingleInstanceName);
    if (!instanceLock.tryLock()) {
        ActivateRunningInstance(globals.SingleInstanceName, globals.ApplicationTitle);
        if (g_hooks.beforeDatabaseCloses)
            g_hooks.beforeDatabaseCloses();
        TZarnSytemConfig::SetInstance(nullptr);
        return 0;
    }
    installation.setRecord({globals.SingleInstanceName, globals.ApplicationTitle});

    // Only now: while another instance runs, its saves may be under way.
    RemoveStaleFormCopies(globals.DataFolder(), started);
    // Work folders of processes that ended without removing them (killed,
    // or the temporary folder read-only then); those in use stay.
    ProcessWorkFolder::RemoveStale();
    ReplaceLoaderProgram(globals.BinFolder());
    CheckOperatingSystem();
    SetAutoRun(config.Flag(ConfigKey::RunOnOSStartup), globals.BinFolder());

    int exitCode = 0;
    QString restartProgram;
    {
        std::unique_ptr<QWidget> mainForm(
            CreateFormByName(QStringLiteral("TZarnMainForm"), config.Text(ConfigKey::MainFormClassName)));
        std::unique_ptr<QWidget> loginForm(
            CreateFormByName(QStringLiteral("TZarnLoginForm"), config.Text(ConfigKey::LoginFormClassName)));
        loginForm->show();
        // Start-up timing: the benchmark ends the process once the first window is up.
        if (qEnvironmentVariableIsSet("ZARN_EXIT_AFTER_FIRST_SHOW"))
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        exitCode = app.exec();
        if (g_restart)
            restartProgram = RestartProgram(globals.BinFolder());
        instanceLock.unlock();
        loginForm.reset();
        mainForm.reset();
        if (g_hooks.afterWindowsClosed)
            g_hooks.afterWindowsClosed();
    }
    if (g_hooks.beforeDatabaseCloses)
        g_hooks.beforeDatabaseCloses();
    TZarnSytemConfig::SetInstance(nullptr);
    dm.reset();
    // The program started next must find the installation free.
    installation.unlock();
    if (!restartProgram.isEmpty() &&
        !QProcess::startDetached(restartProgram, {}, QFileInfo(restartProgram).absolutePath()))
        std::fprintf(stderr, "zarn: cannot start %s\n", restartProgram.toLocal8Bit().constData());
    return exitCode;
}
