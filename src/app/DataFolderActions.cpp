#include "DataFolderActions.h"

#include "TZarnDM.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnMiscHelper.h"
#include "TableDbError.h"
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

void ShowCurrentError(QWidget* parent, const QString& caption)
{
    QString message;
    try {
        throw;
    } catch (const TSilentAbort&) {
        return;
    } catch (const TZarnException& e) {
        message = e.Message();
    } catch (const tabledb::Error& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    ZarnMessageBox::Show(parent, message, caption, ZarnMessageBox::Icon::Error);
}

QString DeliveredDataArchive()
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("init/data.zip");
}
