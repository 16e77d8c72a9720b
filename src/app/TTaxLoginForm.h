#pragma once

#include "TZarnBrowserFrame.h"
#include "TZarnLoginForm.h"
#include "ZarnMessageBox.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TTaxLoginThread;

// Contact data for registering a taxpayer's company on the user service.
struct TTaxUserInfo {
    QString ContactName;
    QString Telephone;
    QString Mobile;
    QString Email;
    QString Address;
    QString CompanyName;
    QString TaxpayerID;
    QString Postcode;
};

// The login window of the tax build: besides the base's login types it logs
// in with the taxpayer identification number (type 3) against the tax back
// end on a worker, creating the local user and account at the first login,
// and makes sure a user has a current account after any login.
class TTaxLoginForm : public TZarnLoginForm {
    Q_OBJECT
public:
    explicit TTaxLoginForm(QWidget* parent = nullptr);
    ~TTaxLoginForm() override;

    // What the worker needs, read from the window before it starts.
    struct LoginInput {
        QString Login;
        QString LocalPassword;    // the local user's stored form
        QString AccountPassword;  // the account's stored form
        QString UserType;
        QString RegionId;
        bool Offline = false;
    };
    // A message the worker leaves for the window, shown before the result.
    struct Message {
        QString Text;
        QString Caption;
        ZarnMessageBox::Icon Icon;
    };

    std::unique_ptr<TTaxUserInfo> UserInfo;
    QString UserType = QStringLiteral("1");
    QString LastAccount = QStringLiteral("-1");

    virtual void ClearCertificatesAndData();
    virtual QString GetExternalUserType() const { return QStringLiteral("3"); }

    void SetCurrentUser(qint32 userId) override;
    void ClearCurrentUser() override;
    void btnLogInClick() override;
    // The current-user override has chosen the account already.
    void ChooseCurrentAccount() override {}
    bool LoginLocal(const QString& userName, const QString& password, int loginType, bool storedForm) override;

    // The worker's operations; they touch no widget.
    bool DoTaxLogin(const LoginInput& input, QString& errorText);
    // A reply that could not be read says so in `errorText`.
    bool DownloadAccount(const QString& login, const QString& accountPassword, const QString& userType,
                         QString* errorText = nullptr);
    std::unique_ptr<TZarnUserProfile> RegisterOnlineUser(const QString& login, const QString& localPassword,
                                                         const QString& regionId, bool& userExisted);
    std::unique_ptr<TTaxUserInfo> FillUserInfo(bool fromLocalAccount, const QString& accountId);

    // The login thread's end, on the GUI thread.
    void TaxLoginDone(bool success, const QString& errorText);

signals:
    // After TaxLoginDone, for those who wait for a taxpayer login.
    void taxLoginFinished(bool success);

private:
    void leave(const QString& text, ZarnMessageBox::Icon icon);

    QPointer<TTaxLoginThread> thread_;
    // Written by the worker only; read after its end.
    std::vector<Message> messages_;
    QString loginAccount_ = QStringLiteral("-1");
};

// A module page that opens the module's address with the current
// taxpayer's online login and password posted to it (to the hosts the
// browser frame's post policy allows).
class TBrowserTaxFrame : public TZarnBrowserFrame {
    Q_OBJECT
public:
    explicit TBrowserTaxFrame(QWidget* parent = nullptr);
    void SetActive(bool active) override;
};
