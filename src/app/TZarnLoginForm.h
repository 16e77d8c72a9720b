#pragma once

#include "InstanceMessage.h"
#include "TZarnCommonXmlBean.h"

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class TFetchPwdDialog;
class TZarnAccountHelper;
class TZarnMainForm;
class TZarnUserRegisterWizrdForm;
struct TZarnUserProfile;
namespace ipc {
class InstanceServer;
}

// The login window and the keeper of the current user. It checks a user
// offline against the local user table or online against the security
// service on a worker thread, remembers the last login, and sets the main
// window up for the user. It also answers a second start of the program.
class TZarnLoginForm : public QWidget {
    Q_OBJECT
public:
    explicit TZarnLoginForm(QWidget* parent = nullptr);
    ~TZarnLoginForm() override;

    bool LoggedIn = false;
    qint32 CurrentUserId = -1;
    QString CurrentAccountId = QStringLiteral("-1");
    bool ServerReachable = false;
    bool UpdateStarted = false;
    int LoginType = 0;

    virtual void SetLoggingIn(bool busy);
    virtual void SaveLoginSettings();
    virtual void LoadLoginSettings();
    virtual void ShowUserInMainWindow();
    virtual void SetMainFormConditions();
    virtual void SetCurrentUser(qint32 userId);
    virtual void ClearCurrentUser();
    virtual bool ValidateInput();
    virtual void EnterMainWindow();
    virtual void SetLoginType(int loginType, bool clear);

    void SetUserId(qint32 userId);
    void SetLoggedIn(bool loggedIn);
    // Takes the account as current when the current user may use it, else none.
    void SetCurrentAccount(const QString& accountId);
    // True when the account is linked to the user (or no user or no account is named).
    bool MayUseAccount(qint32 userId, const QString& accountId);
    // After a login: when the user has accounts, the switch dialog chooses
    // the current one (it stays "-1" when none is chosen).
    virtual void ChooseCurrentAccount();
    // Said when a login ends without a current account although the user has accounts.
    static QString NoCurrentAccountText();
    // The chooser ended without an account although the user has accounts
    // (`accounts` lists them): tells the user what that leaves him with.
    virtual void NoAccountChosen(TZarnAccountHelper& accounts);
    void LogoutIfLoggedIn();
    virtual bool LoginLocal(const QString& userName, const QString& password, int loginType, bool storedForm);
    bool IsRegisteredUser();
    // On the worker: probes the security service, then checks the login.
    std::unique_ptr<TZarnCommonXmlBean> CheckLoginOnline(const QString& userName, const QString& storedForm);
    void HandleLoginResult(std::unique_ptr<TZarnCommonXmlBean> reply);
    virtual void btnLogInClick();
    // Raises the running instance: the main window when logged in, else this window.
    virtual void WMActivateInstance();

    static QString LoginTypeName(int loginType);
    // The password box takes a password already in its stored form (after
    // a change of the remembered password).
    void TakeStoredPassword(const QString& stored);

    // The registration wizard (one per process, made on first use) in the
    // mode "NewUserReg" or "ExistsUserReg"; a wizard that cannot be made
    // reports its error in a box.
    void OpenRegistration(const QString& mode, qint32 localUserId = -1);
    // The link handlers: "申请服务号码", "忘记密码了", "关于Zarn".
    void ulRegisterClick();
    void ulFetchPwdClick();
    void ulVersionClick();
    // At every show: the one-time start-up information, and the periodic
    // update at the first show when automatic updates are on.
    void FormShow();
    // The message feed, started once per process at the first login.
    void StartMessageThread();

    QLineEdit* edtUserName() const { return edtUserName_; }
    QLineEdit* edtPassword() const { return edtPassword_; }
    QCheckBox* chbRemberPwd() const { return chbRemberPwd_; }
    QCheckBox* chbAutoLogin() const { return chbAutoLogin_; }
    QCheckBox* chbOffineLogin() const { return chbOffineLogin_; }
    QPushButton* btnLogin() const { return btnLogin_; }
    QPushButton* btnDown() const { return btnDown_; }
    QLabel* lblLogin() const { return lblLogin_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Enter and Alt+S log in as the button does, once both boxes hold text.
    void keyPressEvent(QKeyEvent* event) override;
    void LogInFromKeyboard();
    // The login-type menu entry of that type.
    QAction* LoginTypeAction(int loginType) const;
    // Probes the security service (through the proxy when one is set) and
    // keeps the answer in ServerReachable. Safe on a worker: it reads only
    // settings fixed before the login started.
    bool ProbeSecurityService();
    void warn(const QString& text, const QString& caption = QStringLiteral("系统登录"));

private:
    TZarnMainForm* mainForm() const;
    void onInstanceMessage(ipc::InstanceMessage message);
    void applyCustomerInfo(const TZarnCommonXmlBean& reply, TZarnUserProfile& profile);
    QString storedPassword(const QString& password) const;

    ipc::InstanceServer* instanceServer_;
    QPushButton* btnDown_;
    QMenu* popType_;
    QLineEdit* edtUserName_;
    QLabel* lblPassword_;
    QLineEdit* edtPassword_;
    QCheckBox* chbRemberPwd_;
    QCheckBox* chbAutoLogin_;
    QCheckBox* chbOffineLogin_;
    QPushButton* btnLogin_;
    QLabel* lblLogin_;
    QProgressBar* progressBar_;
    QTimer* tmrAutoLogin_;
    QList<QWidget*> links_;
    TZarnUserRegisterWizrdForm* registerWizard_ = nullptr;
    TFetchPwdDialog* fetchPwdDialog_ = nullptr;
    class TZarnAboutDialog* aboutDialog_ = nullptr;
    class TMessageThread* messageThread_ = nullptr;
    // The password box holds the stored form of a remembered password, not
    // what the user typed.
    bool passwordStored_ = false;
};
