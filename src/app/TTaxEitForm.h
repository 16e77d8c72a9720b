#pragma once

#include "TTaxEitAccountsForm.h"

// The income-tax working-paper window: the smaller twin of the attestation
// main window, always a top-level window with its own task-bar entry, each
// account's forms in a tab of its own. It has no server, rights or help
// commands, and its backup entries say that its data are backed up with the
// whole system's. Deleting an account removes
// only the account and its forms; its folder, ledgers, rules and edit logs
// stay. Deleting a form removes its file and row only.
class TTaxEitForm : public TTaxEitAccountsForm {
    Q_OBJECT
public:
    explicit TTaxEitForm(QWidget* parent = nullptr);
    ~TTaxEitForm() override;

    // What 备份数据 and 恢复数据 answer here.
    static inline const QString kBackupElsewhere =
        QStringLiteral("所得税底稿的数据随系统数据一起备份和恢复，请在“系统设置”的“数据备份与恢复”中进行。");

    // The account-set page over the focused account's sets.
    void RefreshAccountSetQuery();

protected:
    void showEvent(QShowEvent* event) override;
    void AccountChanged() override;
    void DeleteAccountData(const QString& accountId) override;
    TZarnEditFrame* CreateEditFrame(TZarnEditForm* editor) override;

private:
    void backupEntryExecute();
};

// The working-paper window the process showed last, if any.
TTaxEitForm* TaxEitWindow();
