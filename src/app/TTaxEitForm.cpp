#include "TTaxEitForm.h"

#include "TEditFrameEit.h"
#include "TZarnEditForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TexpDataFrame.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>

namespace {
QPointer<TTaxEitForm> g_shown;
} // namespace

TTaxEitForm* TaxEitWindow()
{
    return g_shown;
}

TTaxEitForm::TTaxEitForm(QWidget* parent) : TTaxEitAccountsForm(parent)
{
    setObjectName(QStringLiteral("TTaxEitForm"));
    setWindowTitle(QStringLiteral("企业所得税汇算清缴底稿"));
    // A window of its own with a task-bar entry, not a dialog over its parent.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    AddAccountAndFormActions();
    // Present as in the attestation window; this window keeps no backup of
    // its own, so the entries say where its data are backed up.
    QMenu* backup = AddToolMenu("btnBackup", QStringLiteral("备份数据"), QString());
    AddMenuAction(backup, "actDataBackup", QStringLiteral("备份数据"), QString(), [this] { backupEntryExecute(); });
    AddMenuAction(backup, "actDataRestore", QStringLiteral("恢复数据"), QString(), [this] { backupEntryExecute(); });
}

void TTaxEitForm::backupEntryExecute()
{
    ZarnMessageBox::Show(this, kBackupElsewhere, windowTitle(), ZarnMessageBox::Icon::Information);
}

TTaxEitForm::~TTaxEitForm() = default;

void TTaxEitForm::showEvent(QShowEvent* event)
{
    splTop()->setSizes({0, std::max(1, height())});
    g_shown = this;
    TTaxEitAccountsForm::showEvent(event);
}

void TTaxEitForm::AccountChanged()
{
    RefreshAccountSetQuery();
}

void TTaxEitForm::RefreshAccountSetQuery()
{
    // The page's own query binds the current account's ID.
    if (expDataFrame())
        expDataFrame()->RefreshAccountSets();
}

void TTaxEitForm::DeleteAccountData(const QString& accountId)
{
    Context().Accounts->DeleteAccount(accountId, true);
    if (!Context().Accounts->GetAccountField(accountId, QStringLiteral("ID")).isEmpty())
        throw TZarnException(QStringLiteral("企业资料删除失败，企业的报表均未删除。"));
    Context().Forms->DeleteAccountForms(accountId);
    Context().Accounts->RefreshUserAccounts();
}

TZarnEditFrame* TTaxEitForm::CreateEditFrame(TZarnEditForm* editor)
{
    return new TEditFrameEit(editor, Context().Edit);
}
