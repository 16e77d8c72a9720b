/*
 * Runs the login window: it takes a login name and password, checks them, and hands over to the
 * main window. btnLogInClick goes straight to LoginLocal for an offline login; otherwise a
 * LoginThread runs CheckLoginOnline and passes the reply to HandleLoginResult, which updates the
 * local user and goes on to LoginLocal when the service accepts. The current user, account and
 * logged-in flag live both in this window and in TZarnGlobals, and small setters keep the two
 * copies equal. passwordStored_ tells whether the password box holds the stored form or typed
 * text, which decides whether it still has to be encrypted.
 */
#include "TZarnLoginForm.h"

#include "AppFormServices.h"
#include "AppServices.h"
#include "InstanceServer.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "LoginThread.h"
#include "TSwitchAccountDialog.h"
#include "TUserDM.h"
#include "TZarnGlobals.h"
#include "TZarnAccountHelper.h"
#include "TZarnMainForm.h"
#include "TZarnOnlineUserHelper.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "PopupMessageNotifier.h"
#include "TMessageForm.h"
#include "TMessageThread.h"
#include "TZarnAboutDialog.h"
#include "TZarnVersionControl.h"
#include "TFetchPwdDialog.h"
#include "TUpdateStatusForm.h"
#include "TZarnDM.h"
#include "TZarnUpdateEngine.h"
#include "UpdateThreads.h"
#include "TZarnException.h"
#include "TZarnUserHelper.h"
#include "TZarnUserRegisterWizrdForm.h"
#include "UrlProbe.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

TZarnSytemConfig& config()
{
    return *TZarnSytemConfig::Instance();
}

// Needs the current services to exist; unlike accountHelper() it has no null answer to give.
TZarnUserHelper& users()
{
    return *AppServices::Current()->users;
}

// Null until both the services and their form services exist, so callers test the result before
// using it.
TZarnAccountHelper* accountHelper()
{
    AppServices* services = AppServices::Current();
    return services && services->forms ? &services->forms->Accounts() : nullptr;
}

QString trimmedText(const QLineEdit* edit)
{
    return edit->text().trimmed();
}

} // namespace

// Type 0 and any number without a case of its own both get the service-number name, so an
// unexpected configured value still yields a caption.
QString TZarnLoginForm::LoginTypeName(int loginType)
{
    switch (loginType) {
    case 1:
        return QStringLiteral("电子邮件");
    case 2:
        return QStringLiteral("手机号码");
    case 3:
        return QStringLiteral("纳税人识别号");
    default:
        return QStringLiteral("服务号码");
    }
}

// Builds the widgets, wires them, and only then loads the settings, because loading fills the
// boxes and may start the auto-login timer.
TZarnLoginForm::TZarnLoginForm(QWidget* parent)
    : QWidget(parent), instanceServer_(new ipc::InstanceServer(this)), btnDown_(new QPushButton(this)),
      popType_(new QMenu(this)), edtUserName_(new QLineEdit(this)), lblPassword_(new QLabel(QStringLiteral("密码："), this)),
      edtPassword_(new QLineEdit(this)), chbRemberPwd_(new QCheckBox(QStringLiteral("记住我的密码"), this)),
      chbAutoLogin_(new QCheckBox(QStringLiteral("自动为我登录"), this)),
      chbOffineLogin_(new QCheckBox(QStringLiteral("离线登录"), this)),
      btnLogin_(new QPushButton(QStringLiteral("登录"), this)), lblLogin_(new QLabel(QStringLiteral("正在登录..."), this)),
      progressBar_(new QProgressBar(this)), tmrAutoLogin_(new QTimer(this))
{
    const TZarnGlobals& globals = TZarnGlobals::Instance();
    qApp->setApplicationDisplayName(globals.ApplicationTitle);
    setWindowTitle(config().Text(ConfigKey::LoginTitle));
    setFixedSize(280, 481);

    btnDown_->setObjectName(QStringLiteral("btnDown"));
    btnDown_->setFlat(true);
    btnDown_->setToolTip(QStringLiteral("请选择登录类型"));
    edtUserName_->setObjectName(QStringLiteral("edtUserName"));
    edtPassword_->setObjectName(QStringLiteral("edtPassword"));
    edtPassword_->setEchoMode(QLineEdit::Password);
    chbRemberPwd_->setObjectName(QStringLiteral("chbRemberPwd"));
    chbAutoLogin_->setObjectName(QStringLiteral("chbAutoLogin"));
    chbOffineLogin_->setObjectName(QStringLiteral("chbOffineLogin"));
    btnLogin_->setObjectName(QStringLiteral("imgLogin"));
    btnLogin_->setDefault(true);
    btnLogin_->setCursor(Qt::PointingHandCursor);
    lblLogin_->setObjectName(QStringLiteral("lblLogin"));
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    // An empty range makes the bar a busy indicator, since the length of a login is not known.
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumHeight(12);
    lblLogin_->hide();
    progressBar_->hide();

    // The login-type menu: service number, (taxpayer id, hidden), e-mail, mobile.
    const std::pair<int, bool> types[] = {{0, true}, {3, false}, {1, true}, {2, true}};
    for (const auto& [type, visible] : types) {
        QAction* action = popType_->addAction(LoginTypeName(type));
        action->setCheckable(true);
        action->setData(type);
        action->setVisible(visible);
        // Choosing another type clears both boxes, as a name entered for one type does not fit
        // another.
        connect(action, &QAction::triggered, this, [this, type = type] { SetLoginType(type, true); });
        // Type 2 is the last entry, so the menu does not end in a separator.
        if (type != 2)
            popType_->addSeparator();
    }
    connect(btnDown_, &QPushButton::clicked, this,
            [this] { popType_->popup(btnDown_->mapToGlobal(QPoint(0, btnDown_->height()))); });

    auto* title = new QLabel(config().Text(ConfigKey::LoginTitle), this);
    title->setObjectName(QStringLiteral("imgLogo"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 5);
    font.setBold(true);
    title->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(24);
    layout->addWidget(title);
    layout->addSpacing(24);
    layout->addWidget(btnDown_, 0, Qt::AlignLeft);
    layout->addWidget(edtUserName_);
    layout->addWidget(lblPassword_);
    layout->addWidget(edtPassword_);
    layout->addWidget(chbRemberPwd_);
    layout->addWidget(chbAutoLogin_);
    layout->addWidget(chbOffineLogin_);
    layout->addSpacing(8);
    layout->addWidget(btnLogin_);
    layout->addWidget(lblLogin_, 0, Qt::AlignCenter);
    layout->addWidget(progressBar_);
    layout->addStretch();
    auto* linkRow = new QHBoxLayout;
    const std::pair<const char*, void (TZarnLoginForm::*)()> linkTexts[] = {
        {"ulRegister", &TZarnLoginForm::ulRegisterClick},
        {"ulFetchPwd", &TZarnLoginForm::ulFetchPwdClick},
        {"ulVersion", &TZarnLoginForm::ulVersionClick}};
    const QString captions[] = {QStringLiteral("申请服务号码"), QStringLiteral("忘记密码了"), QStringLiteral("关于Zarn")};
    // linkTexts and captions are read with the same index, so their entries must stay in the same
    // order and number.
    for (int i = 0; i < 3; ++i) {
        auto* link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(captions[i]), this);
        link->setObjectName(QLatin1String(linkTexts[i].first));
        // The handler is copied into the lambda because the table it comes from ends with the
        // constructor.
        connect(link, &QLabel::linkActivated, this, [this, handler = linkTexts[i].second] { (this->*handler)(); });
        linkRow->addWidget(link);
        links_.append(link);
    }
    layout->addLayout(linkRow);

    connect(btnLogin_, &QPushButton::clicked, this, [this] { btnLogInClick(); });
    // Alt+S is taken before a line edit sees the letter.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_S), this), &QShortcut::activated, this,
            [this] { LogInFromKeyboard(); });
    // One handler for both boxes, looking only at auto-login.
    const auto autoLoginChanged = [this] {
        // Auto-login needs a remembered password: LoadLoginSettings looks at the AutoLogin setting
        // only when RememberPassword is set. Ticking the box therefore ticks the other one, while
        // unticking is written to the configuration at once.
        if (chbAutoLogin_->isChecked())
            chbRemberPwd_->setChecked(true);
        else
            config().Set(ConfigKey::AutoLogin, false);
    };
    // The clicked signal comes from the user and not from setChecked, so restoring the boxes from
    // the settings does not run these handlers and write the configuration back.
    connect(chbAutoLogin_, &QCheckBox::clicked, this, autoLoginChanged);
    connect(chbOffineLogin_, &QCheckBox::clicked, this, autoLoginChanged);
    connect(chbRemberPwd_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            return;
        // This setChecked emits no clicked signal, so the stored AutoLogin setting is left as it
        // is. It has no effect at the next start while RememberPassword is false.
        chbAutoLogin_->setChecked(false);
        edtPassword_->clear();
        passwordStored_ = false;
        config().Set(ConfigKey::RememberPassword, false);
    });
    // textEdited is emitted for the user's edits but not for setText, so a stored password filled
    // in by code keeps its mark until the user changes it.
    connect(edtPassword_, &QLineEdit::textEdited, this, [this] { passwordStored_ = false; });
    tmrAutoLogin_->setInterval(100);
    tmrAutoLogin_->setSingleShot(true);
    // Auto-login presses the real button, so it takes the same path as the user's click, with the
    // same input checks.
    connect(tmrAutoLogin_, &QTimer::timeout, btnLogin_, &QPushButton::click);

    // Must come before SetLoginType below, which takes the LoginType loaded here; its false
    // argument keeps the name and password just filled in.
    LoadLoginSettings();
    if (edtUserName_->text() == QLatin1String("user"))
        edtUserName_->setToolTip(QStringLiteral("首次使用，请点击注册Zarn进行用户注册"));
    SetLoginType(LoginType, false);

    // The running login window is what a second start looks for.
    connect(instanceServer_, &ipc::InstanceServer::messageReceived, this, &TZarnLoginForm::onInstanceMessage);
    instanceServer_->listen(globals.SingleInstanceName);
}

TZarnLoginForm::~TZarnLoginForm() = default;

// Null when there is no main window or it is of another class, so callers test the result.
TZarnMainForm* TZarnLoginForm::mainForm() const
{
    return qobject_cast<TZarnMainForm*>(ApplicationMainWindow());
}

void TZarnLoginForm::warn(const QString& text, const QString& caption)
{
    ZarnMessageBox::Show(this, text, caption, ZarnMessageBox::Icon::Warning);
}

void TZarnLoginForm::LoadLoginSettings()
{
    LoginType = int(config().Number(ConfigKey::LoginType));
    if (config().Flag(ConfigKey::RememberPassword)) {
        chbRemberPwd_->setChecked(true);
        edtUserName_->setText(config().Text(ConfigKey::LoginName));
        edtPassword_->setText(config().Text(ConfigKey::LoginPassword));
        // An empty remembered password is not marked as being in stored form.
        passwordStored_ = !edtPassword_->text().isEmpty();
        if (config().Flag(ConfigKey::AutoLogin)) {
            chbAutoLogin_->setChecked(true);
            // The timer can fire only once the event loop runs, so the constructor that called
            // this has finished by then.
            tmrAutoLogin_->start();
        }
        return;
    }
    const registry::Registry registry(TZarnGlobals::Instance().EtcFolder());
    const QString key = QStringLiteral("Software\\Zarn\\") + config().Text(ConfigKey::MainVersionName) +
                        QStringLiteral("\\user");
    const QString name = ReadRegistryString(registry, QStringLiteral("HKEY_LOCAL_MACHINE"), key, QStringLiteral("username"));
    if (name.trimmed().isEmpty())
        return;
    edtUserName_->setText(name);
    const QString password =
        ReadRegistryString(registry, QStringLiteral("HKEY_LOCAL_MACHINE"), key, QStringLiteral("password"));
    if (!password.trimmed().isEmpty())
        edtPassword_->setText(password);
}

// Does nothing without a current user, so LoginLocal calls it after SetCurrentUser. The two flags
// are written each time, but the name, password and type only when remembering is ticked and both
// boxes are filled.
void TZarnLoginForm::SaveLoginSettings()
{
    if (TZarnGlobals::Instance().CurrentUserId <= 0)
        return;
    config().Set(ConfigKey::RememberPassword, chbRemberPwd_->isChecked());
    if (chbRemberPwd_->isChecked() && !trimmedText(edtUserName_).isEmpty() && !trimmedText(edtPassword_).isEmpty()) {
        config().Set(ConfigKey::LoginName, trimmedText(edtUserName_));
        // Kept in its stored form: the configuration never holds a password as typed.
        config().Set(ConfigKey::LoginPassword, storedPassword(trimmedText(edtPassword_)));
        config().Set(ConfigKey::LoginType, qint64(LoginType));
    }
    config().Set(ConfigKey::AutoLogin, chbAutoLogin_->isChecked());
}

// setText does not emit textEdited, so the mark has to be set here by hand.
void TZarnLoginForm::TakeStoredPassword(const QString& stored)
{
    edtPassword_->setText(stored);
    passwordStored_ = true;
}

// Keeps a password from being encrypted twice: text already in stored form passes through
// unchanged, while typed text is encrypted.
QString TZarnLoginForm::storedPassword(const QString& password) const
{
    return passwordStored_ ? password : TUserDM::EncryptPassword(password);
}

// Updates the caption, the menu's check mark and LoginType together. The button is at least 145
// wide for type 3 and 131 for the others; a caption that needs 160 gets 160. Pass false for
// `clear` to keep what the boxes hold.
void TZarnLoginForm::SetLoginType(int loginType, bool clear)
{
    btnDown_->setText(QStringLiteral("用户名(%1)：").arg(LoginTypeName(loginType)));
    // The designed widths are too narrow for the caption in some fonts: the
    // button grows to show it whole.
    btnDown_->setFixedWidth(std::max(loginType == 3 ? 145 : 131, btnDown_->sizeHint().width()));
    LoginType = loginType;
    for (QAction* action : popType_->actions())
        if (!action->isSeparator())
            action->setChecked(action->data().toInt() == loginType);
    if (clear) {
        edtUserName_->clear();
        edtPassword_->clear();
        passwordStored_ = false;
    }
    edtUserName_->setFocus();
}

// While busy, the inputs stay visible but disabled, and the boxes and login button give way to the
// label and progress bar. LogInFromKeyboard relies on the hidden button to recognise a login
// already running.
void TZarnLoginForm::SetLoggingIn(bool busy)
{
    for (QWidget* w : {static_cast<QWidget*>(edtUserName_), static_cast<QWidget*>(edtPassword_),
                       static_cast<QWidget*>(lblPassword_), static_cast<QWidget*>(btnDown_)})
        w->setEnabled(!busy);
    for (QWidget* link : links_)
        link->setEnabled(!busy);
    for (QWidget* w : {static_cast<QWidget*>(chbRemberPwd_), static_cast<QWidget*>(chbAutoLogin_),
                       static_cast<QWidget*>(chbOffineLogin_), static_cast<QWidget*>(btnLogin_)})
        w->setVisible(!busy);
    lblLogin_->setVisible(busy);
    progressBar_->setVisible(busy);
}

void TZarnLoginForm::SetUserId(qint32 userId)
{
    CurrentUserId = userId;
    TZarnGlobals& globals = TZarnGlobals::Instance();
    globals.CurrentUserId = userId;
    // The ID is tested first, so clearing the user with -1 makes no lookup and leaves the
    // supervisor flag false.
    globals.IsSupervisor = userId > 0 && users().IsSupervisor(userId);
}

void TZarnLoginForm::SetLoggedIn(bool loggedIn)
{
    // Returning on an unchanged value means the user settings are loaded on the change to logged
    // in and not again on a repeated call. SetCurrentUser sets the ID first, so the globals
    // already name the new user at that point.
    if (loggedIn == LoggedIn)
        return;
    LoggedIn = loggedIn;
    TZarnGlobals::Instance().LoggedIn = loggedIn;
    if (loggedIn)
        config().LoadUserSettings();
}

void TZarnLoginForm::SetCurrentAccount(const QString& accountId)
{
    // Whatever road names the account (a remembered one, the taxpayer login,
    // the chooser), a logged-in user gets only an account linked to him.
    const QString taken = MayUseAccount(CurrentUserId, accountId) ? accountId : QStringLiteral("-1");
    // The value "-1" stands for no account. Both copies get the checked value, so neither can keep
    // an account that was turned down.
    CurrentAccountId = taken;
    TZarnGlobals::Instance().CurrentAccountId = taken;
}

// No account, or no logged-in user, passes without a lookup; a missing account helper refuses. For
// a user linked to accounts "A1" and "A2", "A2" is accepted, while "B1" is refused and
// SetCurrentAccount stores "-1" in its place.
bool TZarnLoginForm::MayUseAccount(qint32 userId, const QString& accountId)
{
    if (accountId == QLatin1String("-1") || userId <= 0)
        return true;
    TZarnAccountHelper* accounts = accountHelper();
    if (!accounts)
        return false;
    const TAccountIDs linked = accounts->GetLinkedAccountIDs(userId);
    return std::find(linked.begin(), linked.end(), accountId) != linked.end();
}

// The ID must be set before the account, because SetCurrentAccount checks the account's link
// against CurrentUserId.
void TZarnLoginForm::SetCurrentUser(qint32 userId)
{
    SetUserId(userId);
    SetLoggedIn(true);
    // An account left current from before this user logged in is his only
    // when it is linked to him.
    SetCurrentAccount(TZarnGlobals::Instance().CurrentAccountId);
}

// Undoes SetCurrentUser in the window and in the globals, and also drops the taxpayer login state,
// the current user profile and the open account list. The next login therefore starts without the
// previous user's data.
void TZarnLoginForm::ClearCurrentUser()
{
    SetUserId(-1);
    SetCurrentAccount(QStringLiteral("-1"));
    TZarnGlobals::Instance().TaxpayerLoginState = -1;
    SetLoggedIn(false);
    users().SetCurrentUserProfile(nullptr);
    if (TZarnAccountHelper* accounts = accountHelper())
        accounts->CloseUserAccounts();
}

// Offers the accounts of the current user. With no helper or no accounts it returns silently and
// leaves the current account as it was.
void TZarnLoginForm::ChooseCurrentAccount()
{
    TZarnAccountHelper* accounts = accountHelper();
    if (!accounts || accounts->OpenUserAccounts(CurrentUserId) == 0)
        return;
    TSwitchAccountDialog& dialog = TSwitchAccountDialog::Instance();
    dialog.SetAccounts(accounts);
    if (dialog.SelectAccount()) {
        // The dialog leaves its choice in the globals; passing it through SetCurrentAccount checks
        // the link and updates this window's copy.
        SetCurrentAccount(TZarnGlobals::Instance().CurrentAccountId);
        return;
    }
    // A cancelled dialog keeps an account that was already current, so the notice is shown only
    // when there is none.
    if (TZarnGlobals::Instance().CurrentAccountId == QLatin1String("-1"))
        NoAccountChosen(*accounts);
}

void TZarnLoginForm::NoAccountChosen(TZarnAccountHelper& /*accounts*/)
{
    // The login goes on without an account; the user must know that new
    // forms and online filing need one, and where to choose it.
    ZarnMessageBox::Show(this, NoCurrentAccountText(), QStringLiteral("用户登录"), ZarnMessageBox::Icon::Information);
}

QString TZarnLoginForm::NoCurrentAccountText()
{
    return QStringLiteral("您没有选择企业帐号，现在没有当前企业帐号，不能新建报表或进行网上办税操作。\n"
                          "请注销后重新登录，在“选择企业帐号”窗口中选择一个企业帐号。");
}

void TZarnLoginForm::LogoutIfLoggedIn()
{
    if (LoggedIn)
        ClearCurrentUser();
}

// Stops at the first empty box, warns and puts the focus there. Text is trimmed first, so a
// password of blanks alone counts as empty.
bool TZarnLoginForm::ValidateInput()
{
    if (trimmedText(edtUserName_).isEmpty()) {
        warn(QStringLiteral("用户名不能为空，请填写。"));
        edtUserName_->setFocus();
        return false;
    }
    if (trimmedText(edtPassword_).isEmpty()) {
        warn(QStringLiteral("密码不能为空，请填写。"));
        edtPassword_->setFocus();
        return false;
    }
    return true;
}

// Enter on the numeric pad carries the keypad modifier and is accepted too; with Ctrl, Shift or
// Alt held, the key goes to the base class instead.
void TZarnLoginForm::keyPressEvent(QKeyEvent* event)
{
    // The line edits pass Enter on to the window.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & ~Qt::KeypadModifier);
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    LogInFromKeyboard();
    event->accept();
}

// An empty box makes this a silent no-op, whereas a click on the button reaches ValidateInput and
// its warning.
void TZarnLoginForm::LogInFromKeyboard()
{
    // A login already running has hidden the button.
    if (btnLogin_->isVisible() && btnLogin_->isEnabled() && !trimmedText(edtUserName_).isEmpty() &&
        !trimmedText(edtPassword_).isEmpty())
        btnLogInClick();
}

void TZarnLoginForm::btnLogInClick()
{
    // The previous session is ended before anything is checked, so a failed attempt leaves nobody
    // logged in.
    if (LoggedIn)
        LogoutIfLoggedIn();
    if (!ValidateInput())
        return;
    // The name "user" is treated as not yet registered, so an online login with it is not
    // attempted. Yes opens registration and then leaves, Cancel just leaves, and No ticks the
    // offline box and falls through to the local login.
    if (trimmedText(edtUserName_) == QLatin1String("user") && !chbOffineLogin_->isChecked()) {
        const auto answer = ZarnMessageBox::Show(
            this,
            QStringLiteral("您尚未注册，请先注册或选择离线登录。点击“是”开始注册，点击“否”离线登录。"),
            QStringLiteral("系统登录"), ZarnMessageBox::Icon::Information,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes)
            OpenRegistration(QStringLiteral("NewUserReg"));
        if (answer != QMessageBox::No)
            return;
        chbOffineLogin_->setChecked(true);
    }
    if (chbOffineLogin_->isChecked()) {
        // No probe runs on this path, so the flag is set by hand. SetMainFormConditions then
        // leaves bit 6 clear, while ShowUserInMainWindow still reports offline work because of the
        // ticked box.
        ServerReachable = true;
        LoginLocal(trimmedText(edtUserName_), trimmedText(edtPassword_), LoginType, passwordStored_);
        return;
    }
    SetLoggingIn(true);
    // Name and password are read here and captured by value, so the worker does not touch the
    // widgets.
    const QString userName = trimmedText(edtUserName_);
    const QString stored = storedPassword(trimmedText(edtPassword_));
    auto* worker = new LoginThread(
        this, [this, userName, stored] { return CheckLoginOnline(userName, stored); },
        [this](std::unique_ptr<TZarnCommonXmlBean> reply) { HandleLoginResult(std::move(reply)); });
    worker->start();
}

// Null comes back both when the probe fails and when the login call gives no reply.
// ServerReachable tells the two apart, which is why HandleLoginResult tests it before looking at
// the reply.
std::unique_ptr<TZarnCommonXmlBean> TZarnLoginForm::CheckLoginOnline(const QString& userName,
                                                                     const QString& storedForm)
{
    // Runs on the worker: reads only what was fixed when the login started.
    if (!ProbeSecurityService())
        return nullptr;
    Principal principal;
    principal.loginName = userName;
    principal.password = storedForm;
    return TZarnOnlineUserHelper().LoginCheck(principal, LoginType);
}

// Probes through the proxy when one is enabled, otherwise directly, and leaves the result in
// ServerReachable for the steps after the login.
bool TZarnLoginForm::ProbeSecurityService()
{
    const QString url = config().Text(ConfigKey::SecurityServiceURL);
    TZarnProxy& proxy = TZarnProxy::Instance();
    if (proxy.Enabled) {
        ServerReachable = IsUrlReachableViaProxy(url, proxy.Host + QLatin1Char(':') + proxy.Port, proxy.UserName,
                                                 proxy.Password);
        // A successful probe through the proxy clears FirstUse, a failed one sets it; the direct
        // path leaves it alone.
        proxy.FirstUse = !ServerReachable;
    } else {
        ServerReachable = IsUrlReachable(url);
    }
    return ServerReachable;
}

// Separators must be skipped here: their empty data reads as 0, which is also the number of the
// service-number type. Null means that no entry has this type.
QAction* TZarnLoginForm::LoginTypeAction(int loginType) const
{
    for (QAction* action : popType_->actions())
        if (!action->isSeparator() && action->data().toInt() == loginType)
            return action;
    return nullptr;
}

// Copies the customer data of the reply into the caller's profile, and stores the profile only if
// at least one field was taken.
void TZarnLoginForm::applyCustomerInfo(const TZarnCommonXmlBean& reply, TZarnUserProfile& profile)
{
    bool taken = false;
    // Missing or empty items are skipped, so a sparse reply does not blank what the local profile
    // already holds.
    const auto take = [&](const char* item, QString& field) {
        const TItemProperty* p = reply.GetResponseItem(QStringLiteral("Customer"), QLatin1String(item));
        if (p && !p->GetValue().isEmpty()) {
            field = p->GetValue();
            taken = true;
        }
    };
    take("customerProperty", profile.userType);
    take("customerName", profile.company);
    take("customerTaxNO", profile.taxNO);
    take("customerNtaxNO", profile.ntaxNO);
    if (!taken)
        return;
    // A failed update is swallowed: the login goes on, and the caller's profile keeps the new
    // values.
    try {
        users().UpdateUser(profile.userId, profile);
    } catch (...) {
    }
}

// Decides by reply code and by whether the user is known locally. Connection failures are sorted
// out first, since without a usable reply neither the local user nor the password may be judged.
void TZarnLoginForm::HandleLoginResult(std::unique_ptr<TZarnCommonXmlBean> reply)
{
    lblLogin_->hide();
    SetLoggingIn(false);
    // The boxes were disabled while the worker ran, so they still hold the name and password that
    // it sent.
    const QString userName = trimmedText(edtUserName_);
    const QString password = trimmedText(edtPassword_);
    const QString stored = storedPassword(password);
    if (!ServerReachable) {
        warn(QStringLiteral("网络连接失败，无法为您登录服务器，请稍候再试。"));
        return;
    }
    const QString code = reply ? reply->Service.ReplyCode : QString();
    // Reply code "1" is handled like a missing reply.
    if (!reply || code == QLatin1String("1")) {
        warn(QStringLiteral("服务器连接失败，无法为您登录服务器，请稍候再试。"));
        return;
    }
    const QString message = reply->Service.ReplyMessage;
    // The lookup uses the login type as well as the name. Null means that the user is not known on
    // this machine yet.
    std::unique_ptr<TZarnUserProfile> local = users().GetUserProfileByLoginName(userName, LoginType);
    if (!local) {
        if (code == QLatin1String("0")) {
            // With type 0 the typed name is itself the service number. With another type, such as
            // a mobile number, it comes from the reply's Customer item and is empty when that item
            // is missing.
            QString serviceNo = userName;
            if (LoginType != 0) {
                const TItemProperty* p = reply->GetResponseItem(QStringLiteral("Customer"), QStringLiteral("serviceNo"));
                serviceNo = p ? p->GetValue() : QString();
            }
            std::optional<ZarnUser> info;
            try {
                info = TZarnOnlineUserHelper().GetUserInfo(serviceNo, stored);
            } catch (...) {
            }
            if (!info) {
                warn(QStringLiteral("从服务器获取用户信息失败，请稍候再试。"));
                return;
            }
            // The accepted user is stored locally with the same stored password that LoginLocal is
            // then given. The insert must come first, because LoginLocal checks against the local
            // users.
            TZarnUserProfile profile;
            static_cast<ZarnUser&>(profile) = *info;
            profile.RegInServ = true;
            profile.enabled = true;
            profile.password = stored;
            users().InsertUser(profile);
            LoginLocal(userName, stored, LoginType, true);
        } else if (code == QLatin1String("221")) {
            const auto answer =
                ZarnMessageBox::Show(this, QStringLiteral("您输入的用户不存在，是否需要注册用户？"), QStringLiteral("系统登录"),
                                     ZarnMessageBox::Icon::None, QMessageBox::Yes | QMessageBox::No);
            if (answer == QMessageBox::Yes)
                OpenRegistration(QStringLiteral("NewUserReg"));
            else
                edtUserName_->setFocus();
        } else if (code == QLatin1String("222")) {
            warn(QStringLiteral("登录密码错误，请重新输入密码"));
            edtPassword_->setFocus();
        } else {
            warn(QStringLiteral("登录失败：") + message);
        }
        return;
    }
    if (code == QLatin1String("0")) {
        // The service takes the user again: its former refusal goes.
        try {
            users().SetServiceRefusal(local->userId, QString());
        } catch (...) {
        }
        // When the service accepted a password other than the local one, the local copy is
        // changed, since LoginLocal below checks against it. Stored forms that differ only in
        // letter case count as equal.
        if (local->password.compare(stored, Qt::CaseInsensitive) != 0) {
            try {
                users().ChangePassword(local->userId, stored, true);
            } catch (...) {
            }
        }
        applyCustomerInfo(*reply, *local);
        LoginLocal(userName, stored, LoginType, true);
    } else if (code == QLatin1String("221") || !local->RegInServ) {
        // A local user without RegInServ comes here for any code other than "0", so even "222"
        // leads to this question and not to the wrong-password message. Yes registers the existing
        // local user by ID, No logs in locally, and Cancel stays at the login window.
        const auto answer = ZarnMessageBox::Show(
            this,
            QStringLiteral("您的用户尚未获得服务号码，没有服务号码将无法使用部分功能。是否现在注册？"),
            QStringLiteral("系统登录"), ZarnMessageBox::Icon::Question,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes)
            OpenRegistration(QStringLiteral("ExistsUserReg"), local->userId);
        else if (answer == QMessageBox::No)
            LoginLocal(userName, stored, LoginType, true);
    } else if (code == QLatin1String("222")) {
        warn(QStringLiteral("登录密码错误，请重新输入密码"));
        edtPassword_->setFocus();
    } else {
        // The service refuses this user (disabled, for instance): an offline
        // login with the same password must not let in whom the service
        // keeps out, until an online login succeeds again.
        const QString reason = message.isEmpty() ? QStringLiteral("服务器拒绝登录（代码 %1）").arg(code) : message;
        try {
            users().SetServiceRefusal(local->userId, reason);
        } catch (...) {
        }
        warn(QStringLiteral("登录失败：") + reason);
    }
}

// The last step of both the offline and the accepted online login. `storedForm` says whether
// `password` is already in stored form. False means a message was shown and no user was made
// current; true means the main window has been entered.
bool TZarnLoginForm::LoginLocal(const QString& userName, const QString& password, int loginType, bool storedForm)
{
    qint32 userId = -1;
    // The services are tested first because users() needs them. LogonCheck fills in userId, which
    // the steps below depend on.
    if (!AppServices::Current() || !users().LogonCheck(userName, password, loginType, storedForm, userId)) {
        warn(QStringLiteral("登录失败，请确认输入的用户名和密码正确无误。"), QStringLiteral("用户登录"));
        if (edtUserName_->isEnabled())
            edtUserName_->setFocus();
        return false;
    }
    // A refusal recorded by an earlier online login is found by user ID, so it can be looked up
    // only after the check above has succeeded.
    if (const QString refusal = users().ServiceRefusal(userId); !refusal.isEmpty()) {
        warn(QStringLiteral("登录失败：") + refusal);
        return false;
    }
    hide();
    // Must precede saving the settings and choosing the account, since both work with the current
    // user's ID.
    SetCurrentUser(userId);
    // The operator named in form ownership and rights is always the user
    // who logged in last, whatever the remember setting.
    config().Set(ConfigKey::LoginName, userName);
    SaveLoginSettings();
    ChooseCurrentAccount();
    // ChooseCurrentAccount can return without setting anything, for instance when the user has no
    // accounts or cancels. This call checks the globals' account again and brings this window's
    // copy in line.
    SetCurrentAccount(TZarnGlobals::Instance().CurrentAccountId);
    EnterMainWindow();
    StartMessageThread();
    return true;
}

// False when there is no current profile, as well as when the profile is not registered with the
// service.
bool TZarnLoginForm::IsRegisteredUser()
{
    const TZarnUserProfile* profile = users().GetCurrentUserProfile();
    return profile && profile->RegInServ;
}

void TZarnLoginForm::ShowUserInMainWindow()
{
    TZarnMainForm* main = mainForm();
    if (!main)
        return;
    main->setWindowTitle(config().Text(ConfigKey::MainTitle));
    const std::unique_ptr<TZarnUserProfile> profile = users().GetUserProfile(CurrentUserId);
    const bool registered = profile && profile->RegInServ;
    // A registered user with the name "A" and the user name "10001" is shown as "A(10001)"; an
    // unregistered one as "A" alone.
    if (profile)
        main->SetUserCaption(registered ? QStringLiteral("%1(%2)").arg(profile->name, profile->userName) : profile->name,
                             profile->company);
    // One of the three conditions is enough, and a missing profile counts as not registered. With
    // the server reachable and the offline box clear, an unregistered user still works offline.
    TZarnGlobals::Instance().WorkingOffline = !registered || !ServerReachable || chbOffineLogin_->isChecked();
}

void TZarnLoginForm::SetMainFormConditions()
{
    TZarnMainForm* main = mainForm();
    if (!main)
        return;
    // Bits 1 to 7 are cleared first, so that nothing set for a previous login survives into this
    // one.
    for (int position = 1; position <= 7; ++position)
        main->SetConditionBit(position, false);
    main->SetConditionBit(5, !IsRegisteredUser());
    main->SetConditionBit(6, !ServerReachable);
    // An account ID shorter than 10 characters sets the bit. This covers "-1", the value for no
    // account, whose length is 2.
    main->SetConditionBit(7, TZarnGlobals::Instance().CurrentAccountId.size() < 10);
}

// Prepares the main window for the new user before showing it: caption, condition bits and logout
// handler first, then the refresh, then the display.
void TZarnLoginForm::EnterMainWindow()
{
    ShowUserInMainWindow();
    SetMainFormConditions();
    progressBar_->hide();
    if (TZarnMainForm* main = mainForm()) {
        // The handler captures this window, so the window must still exist whenever the main
        // window calls it.
        main->OnLogout = [this] {
            LogoutIfLoggedIn();
            // A password the user did not ask to keep must not log the
            // previous user back in with one click.
            if (!chbRemberPwd_->isChecked())
                edtPassword_->clear();
            // Showing the window runs FormShow again; UpdateStarted keeps that from starting a
            // second update.
            show();
            raise();
        };
        main->RefreshAfterLogin();
        main->ShowMainWindow();
    }
    hide();
}

// An activation request is answered in either state, but passed-on text is delivered only while a
// user is logged in and a main window exists; otherwise it is dropped.
void TZarnLoginForm::onInstanceMessage(ipc::InstanceMessage message)
{
    if (message.message == ipc::kActivateInstanceMessage)
        WMActivateInstance();
    else if (message.message == ipc::kCopyDataMessage && LoggedIn)
        if (TZarnMainForm* main = mainForm())
            main->WMCOPYDATA(message.text);
}

// Brings up the main window while a user is logged in, otherwise this login window.
void TZarnLoginForm::WMActivateInstance()
{
    QWidget* target = this;
    if (LoggedIn)
        if (TZarnMainForm* main = mainForm())
            target = main;
    target->show();
    // Only the minimized state is removed, so a maximized window comes back maximized.
    target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    target->raise();
    target->activateWindow();
}

void TZarnLoginForm::closeEvent(QCloseEvent* event)
{
    // Hidden, the window comes back through the tray icon. Where there is
    // no tray nothing could bring it back and the program would run on
    // unseen: there closing ends the program, as the main window's does.
    event->ignore();
    hide();
    // The test is whether the icon is really shown; a main window without one is ended through its
    // own Exit, and without a main window the event loop is stopped directly.
    TZarnMainForm* main = mainForm();
    if (main && main->TrayIconShown())
        return;
    if (main)
        main->Exit();
    else
        QCoreApplication::exit(0);
}

// The wizard is made at the first call and reused, so its mode and local user ID are set again
// each time. The ID says which existing local user to register in the "ExistsUserReg" mode.
void TZarnLoginForm::OpenRegistration(const QString& mode, qint32 localUserId)
{
    try {
        if (!registerWizard_) {
            registerWizard_ = new TZarnUserRegisterWizrdForm(
                users(), config(), TZarnGlobals::Instance().BinFolder() + QStringLiteral("RegProtocol.txt"), this);
            connect(registerWizard_, &TZarnUserRegisterWizrdForm::registered, this,
                    [this](const QString& userName, const QString& password) {
                        // Clears both boxes, so it must come before they are filled. The new user
                        // name is then used as a service number, type 0.
                        SetLoginType(0, true);
                        edtUserName_->setText(userName);
                        edtPassword_->setText(password);
                        // The wizard's password is treated as typed text, so it is encrypted at
                        // the next login.
                        passwordStored_ = false;
                    });
        }
        registerWizard_->Mode = mode;
        registerWizard_->LocalUserId = localUserId;
        registerWizard_->Execute();
    } catch (const TZarnException& error) {
        ZarnMessageBox::Show(this, error.Message(), windowTitle(), ZarnMessageBox::Icon::Error);
    } catch (const std::exception& error) {
        ZarnMessageBox::Show(this, QString::fromUtf8(error.what()), windowTitle(), ZarnMessageBox::Icon::Error);
    }
}

void TZarnLoginForm::ulRegisterClick()
{
    OpenRegistration(QStringLiteral("NewUserReg"));
}

void TZarnLoginForm::ulFetchPwdClick()
{
    // Made at the first click and kept for later ones, with this window as its parent.
    if (!fetchPwdDialog_)
        fetchPwdDialog_ = new TFetchPwdDialog(this);
    fetchPwdDialog_->exec();
}

// Runs at each show, including the return after a logout, so what FormShow does must bear being
// repeated.
void TZarnLoginForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

// Shows a pending startup message and starts the automatic update, each guarded so that coming
// back to this window does not repeat it.
void TZarnLoginForm::FormShow()
{
    const QString key = QStringLiteral("UI.STARTUPINFORMATION");
    const QString information = config().GetGlobalValue(key);
    if (!information.trimmed().isEmpty() && information != QLatin1String("nil")) {
        // The message is replaced by "nil" before it is shown, so the next show finds nothing left
        // to display.
        config().SetGlobalValue(key, QStringLiteral("nil"));
        NotifyPopupMessage(nullptr, information, -1);
    }
    AppServices* services = AppServices::Current();
    if (UpdateStarted || !config().Flag(ConfigKey::AutoUpdate) || !services || !services->updates)
        return;
    // Set before the steps that can fail, so a version file that does not load is reported once
    // and not at each show.
    UpdateStarted = true;
    if (services->autoUpdate)
        return;
    try {
        TZarnVersionControl::Instance().EnsureLoaded();
    } catch (const TZarnException& error) {
        ZarnMessageBox::Show(this, error.Message(), windowTitle(), ZarnMessageBox::Icon::Error);
        return;
    }
    // Reached only after the version data has loaded; the failure path above returns without
    // changing the idle state.
    SetUpdateIdle(false);
    auto* status = TUpdateStatusForm::Instance();
    if (!status)
        status = new TUpdateStatusForm(this);
    // The thread belongs to the services and not to this window. The signals are connected before
    // it starts, so that early progress is not lost.
    services->autoUpdate = std::make_unique<TAutoUpdateThread>(*services->updates, TZarnDM::Instance()->Database());
    connect(services->autoUpdate.get(), &TAutoUpdateThread::progress, status, &TUpdateStatusForm::WMUPDATESTS);
    connect(services->autoUpdate.get(), &TAutoUpdateThread::runEnded, status, &TUpdateStatusForm::ShowDownloadReport);
    services->autoUpdate->start();
}

void TZarnLoginForm::ulVersionClick()
{
    if (!aboutDialog_)
        aboutDialog_ = new TZarnAboutDialog(this);
    aboutDialog_->exec();
}

// Starts the message thread at the first login. A logout does not clear messageThread_, so a later
// login finds it set and makes no second thread.
void TZarnLoginForm::StartMessageThread()
{
    if (messageThread_)
        return;
    messageThread_ = new TMessageThread(this);
    connect(messageThread_, &TMessageThread::ShowCurrentMessage, this,
            [](const QString& text, const QString& target, const QString& kind) {
                ShowPopupMessageWithLink(nullptr, text, target, kind, -1);
            });
    messageThread_->start();
}
