/*
 * Extends the login window so that an existing TTaxEitForm window takes precedence.
 * WMActivateInstance shows and maximizes that window and falls back to the base behaviour when
 * there is none; EnterMainWindow does the base work first and then raises it. NoAccountChosen
 * takes the first account of the list itself.
 */
#include "TDivuvoLoginForm.h"

#include "TTaxEitForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnGlobals.h"
#include "TZarnQueryModel.h"
#include "ZarnMessageBox.h"

TDivuvoLoginForm::TDivuvoLoginForm(QWidget* parent) : TZarnLoginForm(parent)
{
    setObjectName(QStringLiteral("TDivuvoLoginForm"));
}

void TDivuvoLoginForm::raiseWorkingPaperWindow()
{
    TTaxEitForm* window = TaxEitWindow();
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

void TDivuvoLoginForm::WMActivateInstance()
{
    if (TTaxEitForm* window = TaxEitWindow()) {
        if (window->isHidden())
            window->show();
        // The minimized flag must be taken out, as it can be set together with the maximized one.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        window->showMaximized();
    } else {
        TZarnLoginForm::WMActivateInstance();
    }
    raiseWorkingPaperWindow();
}

void TDivuvoLoginForm::EnterMainWindow()
{
    TZarnLoginForm::EnterMainWindow();
    raiseWorkingPaperWindow();
}

void TDivuvoLoginForm::NoAccountChosen(TZarnAccountHelper& accounts)
{
    const TZarnQueryModel& list = accounts.UserAccounts();
    // Without accounts there is no first row to take, so the base class answers.
    if (list.rowCount() == 0) {
        TZarnLoginForm::NoAccountChosen(accounts);
        return;
    }
    const QVariantMap first = list.Row(0);
    SetCurrentAccount(first.value(QStringLiteral("ID")).toString());
    ZarnMessageBox::Show(this, FirstAccountTakenText(first.value(QStringLiteral("FullName")).toString()),
                         QStringLiteral("用户登录"), ZarnMessageBox::Icon::Information);
}

QString TDivuvoLoginForm::FirstAccountTakenText(const QString& fullName)
{
    return QStringLiteral("您没有选择企业帐号。“鉴证底稿”中选中的第一个企业“%1”现为当前企业帐号；\n"
                          "在“鉴证底稿”的企业列表中选中其他企业，即可改为该企业。")
        .arg(fullName);
}
