#include "DataFolderActions.h"

#include "ErrorReasonText.h"
#include "TZarnDM.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnMiscHelper.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QCoreApplication>
#include <QProgressBar>

void WithDatabaseClosed(QProgressBar* progress, const std::function<void()>& work)
{
    TZarnMiscHelper misc(*TZarnDM::Instance());
    misc.CloseDatabase();
    progress->show();
    // The bar is drawn before the work holds the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        work();
    } catch (...) {
        progress->hide();
        misc.OpenDatabase();
        throw;
    }
    progress->hide();
    misc.OpenDatabase();
}

void WithDatabaseHeld(QProgressBar* progress, const std::function<void()>& work)
{
    // Closing the database for the copy would need it opened again after,
    // and that fails where the engine cannot make its log files anew (a
    // data folder gone read-only): every later action would then find no
    // database until the program starts again.
    tabledb::Database& database = TZarnDM::Instance()->Database();
    progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bool held = false;
    try {
        database.startTransaction({});
        held = true;
    } catch (const tabledb::Error& e) {
        if (!e.message().contains(QLatin1String("readonly"))) {
            progress->hide();
            throw;
        }
    }
    const auto release = [&] {
        if (held) {
            // Nothing was written: the lock only goes.
            try {
                database.rollback();
            } catch (const tabledb::Error&) {
            }
        }
        progress->hide();
    };
    try {
        work();
    } catch (...) {
        release();
        throw;
    }
    release();
}

void ShowCurrentError(QWidget* parent, const QString& caption)
{
    QString message;
    try {
        throw;
    } catch (const TSilentAbort&) {
        return;
    } catch (const TZarnException& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        // The database's and the system's reasons come in English.
        message = ErrorReasonText(e);
    }
    ZarnMessageBox::Show(parent, message, caption, ZarnMessageBox::Icon::Error);
}

QString DeliveredDataArchive()
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("init/data.zip");
}

QString SupervisorOnlyRefusal(const QString& command)
{
    // Read from the table at the moment of asking: the flag a login left in
    // the globals may be older than the user table (a reset, a restore).
    const qint32 userId = TZarnGlobals::Instance().CurrentUserId;
    TZarnDM* dm = TZarnDM::Instance();
    if (!dm)
        return {};
    tabledb::Query users(dm->Database(), QStringLiteral("select ID, Supervisor from \"User\""));
    bool supervisor = false;
    bool others = false;
    while (users.next()) {
        if (users.value(0).toInt() == userId)
            supervisor = users.value(1).toInt() != 0;
        else
            others = true;
    }
    if (supervisor || !others)
        return {};
    return QStringLiteral("本机还保存着其他用户的数据，只有系统管理员才能进行%1。").arg(command);
}
