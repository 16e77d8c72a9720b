#pragma once

#include "TTaxEitAccountsForm.h"

// The income-tax working-paper window: the smaller twin of the attestation
// main window, always a top-level window with its own task-bar entry, each
// account's forms in a tab of its own. It has no server, rights or help
// commands, and its backup entries do nothing. Deleting an account removes
// only the account and its forms; its folder, ledgers, rules and edit logs
// stay. Deleting a form removes its file and row only.
class TTaxEitForm : public TTaxEitAccountsForm {
    Q_OBJECT
public:
    explicit TTaxEitForm(QWidget* parent = nullptr);
    ~TTaxEitForm() override;

    // The account-set page over the focused account's sets.
    void RefreshAccountSetQuery();

protected:
    void showEvent(QShowEvent* event) override;
    void AccountChanged() override;
    void DeleteAccountData(const QString& accountId) override;
    TZarnEditFrame* CreateEditFrame(TZarnEditForm* editor) override;
};

// The working-paper window the process showed last, if any.
TTaxEitForm* TaxEitWindow();
