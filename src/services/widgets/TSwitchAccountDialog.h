#pragma once

#include "TZarnCustomDialog.h"

#include <QString>

class QComboBox;
class QKeyEvent;
class TZarnAccountHelper;

// Chooses the current taxpayer account after a login: automatically when
// the user has one account, by this dialog when there are several. With
// certificate login on, only an account whose login name has a certificate
// of the principal can become current, and an automatic choice is the
// account of the certificate the user picked. One instance serves the process.
class TSwitchAccountDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    // The instance of the process, made on first use.
    static TSwitchAccountDialog& Instance();
    // Frees the instance (the program's end, tests).
    static void ReleaseInstance();

    // The accounts whose list the dialog opens and reads.
    void SetAccounts(TZarnAccountHelper* accounts) { accounts_ = accounts; }

    bool SelectAccount();
    bool AutoSelectAccount();
    // Selects the first listed account whose login name the certificate
    // `dn` belongs to (strictly); false when none does.
    bool MatchCertificateAccount(const QString& dn);
    bool IsSelectionValid();
    void SetCurrentAccount(const QString& accountId);

    // The chosen account ID; "-1" before a choice.
    const QString& AccountId() const { return accountId_; }
    // The ID of the account the list shows; empty when it shows none.
    QString ListValue() const;

    QComboBox* lstAccount() const { return lstAccount_; }
    QPushButton* btnAccountManager() const { return btnAccountManager_; }

    void btnAccountManagerClick();
    void lstAccountPropertiesChange();
    void lstAccountPropertiesCloseUp();

protected:
    explicit TSwitchAccountDialog(QWidget* parent = nullptr);

    void btnOKClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Fills the list from the account list the helper opened, positioned on
    // its first account.
    void fillList();
    bool checkCertificateOnLogin() const;
    QString chosenLoginName();
    // The account manager, modal; true when it ends with OK.
    bool showAccountManager();

    TZarnAccountHelper* accounts_ = nullptr;
    QComboBox* lstAccount_;
    QPushButton* btnAccountManager_;
    QString accountId_ = QStringLiteral("-1");
};
