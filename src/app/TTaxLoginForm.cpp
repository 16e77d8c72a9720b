/*
 * Logs a taxpayer in on a worker thread and then opens the session of the local user linked to the
 * account; login types below 3 are left to the base form. btnLogInClick copies the input,
 * DoTaxLogin checks it against the back end or the stored account, and TaxLoginDone finishes in
 * the window. The worker hands over its texts in messages_ and its account in loginAccount_, which
 * the window resets before the start and reads after the end. LastAccount outlives the session, so
 * that closing the window can still offer to delete that account's data. A browser frame that
 * posts the current account's login follows at the end.
 */
#include "TTaxLoginForm.h"

#include "AppFormServices.h"
#include "AppServices.h"
#include "Customer.h"
#include "TAccountManagerForm.h"
#include "TSwitchAccountDialog.h"
#include "TTaxLoginThread.h"
#include "TUserDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnModule.h"
#include "TZarnOnlineUserHelper.h"
#include "TZarnPrincipal.h"
#include "TZarnSytemConfig.h"
#include "TZarnTaxAccountHelper.h"
#include "TZarnUserHelper.h"
#include "TableDatabase.h"
#include "ZarnClassRegistry.h"
#include "ZarnExternalUser.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>

namespace {

const QString kLoginCaption = QStringLiteral("系统登录");

TZarnSytemConfig& config()
{
    return *TZarnSytemConfig::Instance();
}

// Null while the services or their form part do not exist, so callers have to test the result.
TZarnAccountHelper* accountHelper()
{
    AppServices* services = AppServices::Current();
    return services && services->forms ? &services->forms->Accounts() : nullptr;
}

TZarnUserHelper* userHelper()
{
    AppServices* services = AppServices::Current();
    return services ? services->users.get() : nullptr;
}

// A phone of exactly 11 characters is a mobile number.
void assignPhone(TTaxUserInfo& info, const QString& phone)
{
    (phone.size() == 11 ? info.Mobile : info.Telephone) = phone;
}

} // namespace

TTaxLoginForm::TTaxLoginForm(QWidget* parent) : TZarnLoginForm(parent)
{
    setObjectName(QStringLiteral("TTaxLoginForm"));
    // Type 3 is the first one btnLogInClick sends down the tax road instead of the base class's.
    // The action may be missing, hence the test.
    if (QAction* taxId = LoginTypeAction(3))
        taxId->setVisible(true);
}

TTaxLoginForm::~TTaxLoginForm()
{
    // The worker reads this window's helpers: it ends first.
    if (thread_) {
        // Disconnected before the wait, so that the ending worker does not call TaxLoginDone on a
        // window that is being destroyed.
        disconnect(thread_, nullptr, this, nullptr);
        thread_->wait();
    }
    // Has to follow the wait: it may delete the very account the worker was still reading.
    ClearCertificatesAndData();
}

// Message boxes belong to the window's thread, so the worker only queues its texts here.
// TaxLoginDone shows them in the same order.
void TTaxLoginForm::leave(const QString& text, ZarnMessageBox::Icon icon)
{
    messages_.push_back({text, kLoginCaption, icon});
}

// While a worker is running, a further click of the tax login starts nothing, because thread_ is
// still set.
void TTaxLoginForm::btnLogInClick()
{
    if (LoginType < 3) {
        TZarnLoginForm::btnLogInClick();
    } else if (!thread_) {
        if (LoggedIn)
            LogoutIfLoggedIn();
        if (!ValidateInput())
            return;
        TZarnAccountHelper* accounts = accountHelper();
        if (!accounts)
            return;
        // The worker must not touch widgets, so everything it needs is read here and copied into
        // its closure.
        LoginInput input;
        input.Login = edtUserName()->text().trimmed();
        const QString password = edtPassword()->text().trimmed();
        // One password in two forms: LocalPassword goes to the local user and its registration,
        // AccountPassword to the back end and the stored account.
        input.LocalPassword = TUserDM::EncryptPassword(password);
        input.AccountPassword = accounts->EncryptPassword(password);
        input.UserType = UserType;
        input.RegionId = config().ReadAnyUserValue(QStringLiteral("SYSTEM"), QStringLiteral("REGIONID"));
        input.Offline = chbOffineLogin()->isChecked();
        messages_.clear();
        // "-1" stands for no account. DoTaxLogin replaces it only when it succeeds.
        loginAccount_ = QStringLiteral("-1");
        // TaxLoginDone switches this off again. It is set before the thread starts, so that the
        // end cannot overtake it.
        SetLoggingIn(true);
        auto* thread = new TTaxLoginThread;
        thread->Tag = sender();
        thread->Worker = [this, input](QString& errorText) { return DoTaxLogin(input, errorText); };
        connect(thread, &TTaxLoginThread::OnDone, this, &TTaxLoginForm::TaxLoginDone);
        thread_ = thread;
        thread->start();
    }
    if (QWidget* main = ApplicationMainWindow(); main && main != this)
        main->lower();
}

// Runs on the worker thread and takes one of three roads. An unknown login is authenticated,
// downloaded and registered; a known one is compared with the stored account when offline; online,
// the back end decides and the local copy is brought up to date. loginAccount_ is set as the last
// step, so a failed attempt leaves it at "-1".
bool TTaxLoginForm::DoTaxLogin(const LoginInput& input, QString& errorText)
{
    TZarnAccountHelper* accounts = accountHelper();
    TZarnUserHelper* users = userHelper();
    if (!accounts || !users)
        return false;
    // The worker's own connection to the database goes with it.
    const auto release = qScopeGuard([accounts] { accounts->Database().releaseThreadConnection(); });
    TZarnTaxAccountHelper& tax = TZarnTaxAccountHelper::Instance();
    // With the offline box ticked the service is not probed at all. A failed probe has the same
    // effect as the box.
    const bool online = !input.Offline && ProbeSecurityService();

    QString accountId = accounts->GetAccountIDByLoginName(input.Login, QStringLiteral("0"));
    // This branch does not look at `online`, so ticking the offline box makes no difference for a
    // login that has no local account yet.
    if (accountId == QLatin1String("-1")) {
        // A first login always asks the back end.
        if (!tax.Authenticate(input.Login, input.AccountPassword, errorText, input.UserType))
            return false;
        // Has to come before RegisterOnlineUser, which builds the customer and user from the
        // UserInfo filled in here.
        if (!DownloadAccount(input.Login, input.AccountPassword, input.UserType, &errorText))
            return false;
        bool existed = false;
        std::unique_ptr<TZarnUserProfile> profile =
            RegisterOnlineUser(input.Login, input.LocalPassword, input.RegionId, existed);
        // A refused account says why, rather than blame the password.
        tax.RegisterTaxUser(*profile, input.Login, accountId, input.UserType, input.AccountPassword, &errorText);
        // The account ID was "-1" on entry to this branch. If it is still so after the
        // registration, no account was made and errorText carries the reason.
        if (accountId == QLatin1String("-1"))
            return false;
        // Only a user newly made by the service gets this notice, not one that existed before or
        // one that stayed local.
        if (!existed && profile->RegInServ)
            leave(QStringLiteral("系统已经为您在用户服务中自动注册了用户，服务号码为：%1，初始密码为您刚才输入的密码。"
                                 "建议您登录后在用户管理模块中完善个人资料。")
                      .arg(profile->userName),
                  ZarnMessageBox::Icon::Information);
    } else {
        const QString storedType = accounts->GetUserType(accountId);
        if (!online) {
            if (storedType != input.UserType) {
                leave(QStringLiteral("用户类型（登录方式）选择错误！"), ZarnMessageBox::Icon::Error);
                return false;
            }
            // Compared in encrypted form, the form in which an online login hands the password to
            // UpdateAccountPassword.
            if (input.AccountPassword != accounts->GetTaxPayerPassword(accountId)) {
                leave(QStringLiteral("登录失败，密码错误！"), ZarnMessageBox::Icon::Error);
                return false;
            }
        } else {
            const qint32 userId = accounts->GetUserIDByAccountID(accountId);
            const std::unique_ptr<TZarnUserProfile> local = userId > 0 ? users->GetUserProfile(userId) : nullptr;
            // True for a local user whose registration has not succeeded so far; each online login
            // tries it again.
            const bool needsRegistration = local && !local->RegInServ;
            if (!tax.Authenticate(input.Login, input.AccountPassword, errorText, input.UserType))
                return false;
            // A changed user type is taken over only if the account can also be queried under the
            // new type. A failed query does not stop the login.
            if (storedType != input.UserType && tax.QueryAccount(input.Login, input.AccountPassword, input.UserType)) {
                QString updated;
                tax.UpdateAccount(accountId, input.Login, updated, input.UserType, input.AccountPassword);
            }
            // The back end has just accepted this password, so the next offline login is compared
            // with it.
            accounts->UpdateAccountPassword(accountId, input.AccountPassword);
            if (needsRegistration) {
                // Registration reads UserInfo, so it is filled first, here from the properties
                // stored with the local account.
                UserInfo = FillUserInfo(true, accountId);
                bool existed = false;
                const std::unique_ptr<TZarnUserProfile> profile =
                    RegisterOnlineUser(input.Login, input.LocalPassword, input.RegionId, existed);
                // The new profile carries -1 as its ID, so the user to change is named by userId.
                // If the registration fails again, the local-only profile is written and RegInServ
                // stays false.
                users->UpdateUser(userId, *profile);
                users->ChangePassword(userId, profile->password, true);
            }
        }
    }
    loginAccount_ = accountId;
    return true;
}

// QueryAccount leaves its answer in the shared tax helper, and FillUserInfo reads it from there,
// so the two calls belong together. An exception becomes a queued message and a failed login.
bool TTaxLoginForm::DownloadAccount(const QString& login, const QString& accountPassword, const QString& userType,
                                    QString* errorText)
{
    try {
        if (!TZarnTaxAccountHelper::Instance().QueryAccount(login, accountPassword, userType, errorText))
            return false;
        UserInfo = FillUserInfo(false, QString());
        return true;
    } catch (const std::exception& error) {
        leave(QString::fromUtf8(error.what()), ZarnMessageBox::Icon::Error);
        return false;
    }
}

// Gathers the registration details from the stored account or from the last download. Only the
// download supplies an e-mail address. The local road uses accountHelper() untested, relying on
// DoTaxLogin having checked it.
std::unique_ptr<TTaxUserInfo> TTaxLoginForm::FillUserInfo(bool fromLocalAccount, const QString& accountId)
{
    auto info = std::make_unique<TTaxUserInfo>();
    QString phone;
    if (fromLocalAccount) {
        TZarnAccountHelper& accounts = *accountHelper();
        const auto prop = [&](const char* name) {
            return accounts.GetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"),
                                           QLatin1String(name));
        };
        info->CompanyName = accounts.GetFullName(accountId);
        info->TaxpayerID = accounts.GetTaxPayerID(accountId);
        info->Address = prop("SCJYDZ");
        info->Postcode = prop("SCJYDZYB");
        info->ContactName = prop("BSRMC");
        phone = prop("BSRDH");
    } else {
        const TZarnTaxAccountHelper& tax = TZarnTaxAccountHelper::Instance();
        const auto value = [&](const char* name) { return tax.GetAccountValue(QStringLiteral("INFO"), QLatin1String(name)); };
        info->CompanyName = value("NSRMC");
        // As the account keeps it.
        info->TaxpayerID = TZarnAccountHelper::NormalizeTaxpayerId(value("NSRSBH"));
        info->Address = value("SCJYDZ");
        info->Postcode = value("SCJYDZYB");
        info->ContactName = value("BSRMC");
        info->Email = value("BSRYX").trimmed();
        phone = value("BSRDH").trimmed();
    }
    // The contact becomes the name of the registered user, so the company stands in when there is
    // none.
    if (info->ContactName.trimmed().isEmpty())
        info->ContactName = info->CompanyName;
    // One number fills only one of the two fields: 11 characters go to Mobile, while 010-12345678
    // has 12 and goes to Telephone.
    assignPhone(*info, phone);
    return info;
}

// Gives back a profile in any case. When the call throws, is refused or its reply cannot be read,
// the profile is built from the data sent and marked as not registered, so that the login can go
// on locally.
std::unique_ptr<TZarnUserProfile> TTaxLoginForm::RegisterOnlineUser(const QString& login, const QString& localPassword,
                                                                    const QString& regionId, bool& userExisted)
{
    const TTaxUserInfo info = UserInfo ? *UserInfo : TTaxUserInfo{};
    Customer customer;
    customer.regionId = regionId;
    customer.customerName = info.CompanyName;
    customer.taxNO = info.TaxpayerID;
    customer.customerAddress = info.Address;
    customer.customerEmail = info.Email;
    customer.customerMobile = info.Mobile;
    customer.customerTel = info.Telephone;
    customer.customerPostcode = info.Postcode;
    ZarnUser admin;
    admin.name = info.ContactName;
    admin.email = info.Email;
    admin.mobile = info.Mobile;
    admin.address = info.Address;
    admin.workPhone = info.Telephone;
    admin.company = customer.customerName;
    admin.postCode = info.Postcode;
    admin.userType = QStringLiteral("3");
    admin.enabled = true;
    admin.password = localPassword;
    customer.adminUser = admin;
    ZarnExternalUser external;
    external.userName = login;
    external.userType = GetExternalUserType();
    external.regionId = regionId;

    std::unique_ptr<TZarnCommonXmlBean> reply;
    try {
        reply = TZarnOnlineUserHelper().RegisterCustomerEx(customer, &external);
    } catch (...) {
        // A failed registration leaves a local-only user.
    }
    auto profile = std::make_unique<TZarnUserProfile>();
    userExisted = false;
    bool registered = false;
    if (reply && reply->Service.ReplyCode == QLatin1String("0")) {
        try {
            // Assigns only the ZarnUser part; what the profile adds to it is set separately below.
            // Reading may throw, which is why `registered` is set last.
            static_cast<ZarnUser&>(*profile) = TZarnOnlineUserHelper::ReadZarnUser(*reply);
            const auto item = [&](const char* group, const char* name) {
                const TItemProperty* p = reply->GetResponseItem(QLatin1String(group), QLatin1String(name));
                return p ? p->GetValue() : QString();
            };
            // Gaps in the returned user are filled from the customer part of the same reply.
            if (profile->company.trimmed().isEmpty())
                profile->company = item("Customer", "customerName");
            if (profile->taxNO.trimmed().isEmpty())
                profile->taxNO = item("Customer", "taxNO");
            userExisted = item("UserExsists", "USER_EXSISTS") == QLatin1String("Y");
            profile->RegInServ = true;
            profile->Supervisor = false;
            registered = true;
        } catch (const std::exception&) {
            registered = false;
        }
    }
    // The profile is reset as a whole first, because a reply that failed halfway may already have
    // filled some of it.
    if (!registered) {
        *profile = TZarnUserProfile{};
        static_cast<ZarnUser&>(*profile) = admin;
        profile->RegInServ = false;
        profile->userName = login;
    }
    profile->userId = -1;
    return profile;
}

// Back in the window after the worker's end. A successful check is not yet a login: the account
// must also lead to a local user who can be logged in.
void TTaxLoginForm::TaxLoginDone(bool success, const QString& errorText)
{
    thread_ = nullptr;
    // The list is emptied before the first box opens, since each box runs an event loop of its
    // own.
    for (const Message& message : std::exchange(messages_, {}))
        ZarnMessageBox::Show(this, message.Text, message.Caption, message.Icon);
    bool loggedIn = false;
    if (success) {
        // Set before the local login, because from type 3 up SetCurrentUser offers no choice of
        // account and takes the current one.
        SetCurrentAccount(loginAccount_);
        TZarnAccountHelper* accounts = accountHelper();
        TZarnUserHelper* users = userHelper();
        if (accounts && users && loginAccount_ != QLatin1String("-1")) {
            const qint32 userId = accounts->GetUserIDByAccountID(loginAccount_);
            // The worker has already checked the typed password. The local user is logged in with
            // the password from his profile, flagged as being in stored form.
            if (const std::unique_ptr<TZarnUserProfile> profile = userId > 0 ? users->GetUserProfile(userId) : nullptr)
                loggedIn = LoginLocal(profile->userName, profile->password, 0, true);
        }
        // A taxpayer without a local user to log in is a failed login, not
        // a silent one.
        if (!loggedIn && !LoggedIn)
            ZarnMessageBox::Show(this, QStringLiteral("登录失败，用户名或密码错误！"), kLoginCaption,
                                 ZarnMessageBox::Icon::Error);
    } else {
        ZarnMessageBox::Show(this, errorText.trimmed().isEmpty() ? QStringLiteral("登录失败，用户名或密码错误！") : errorText,
                             kLoginCaption, ZarnMessageBox::Icon::Error);
    }
    SetLoggingIn(false);
    // Listeners hear of success only if the session is really open, not merely because the worker
    // succeeded.
    emit taxLoginFinished(success && LoggedIn);
}

// Turns the TSilentAbort thrown by SetCurrentUser into a plain failed login. The user was already
// set by then, so he is cleared again and the window comes back.
bool TTaxLoginForm::LoginLocal(const QString& userName, const QString& password, int loginType, bool storedForm)
{
    try {
        return TZarnLoginForm::LoginLocal(userName, password, loginType, storedForm);
    } catch (const TSilentAbort&) {
        // The user declined to go on without an account.
        ClearCurrentUser();
        show();
        return false;
    }
}

void TTaxLoginForm::SetCurrentUser(qint32 userId)
{
    TZarnLoginForm::SetCurrentUser(userId);
    TZarnAccountHelper* accounts = accountHelper();
    if (!accounts)
        return;
    // A No switches the setting off, so the question is not asked again at later logins.
    if (accounts->OpenUserAccounts(userId) == 0 && config().Flag(ConfigKey::QueryCreateAccount)) {
        const auto answer = ZarnMessageBox::Show(this, QStringLiteral("您还没有任何企业帐号信息，现在需要新增一个吗？"),
                                                 QStringLiteral("用户登录"), ZarnMessageBox::Icon::Information,
                                                 QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            TAccountManagerForm::Instance(this).exec();
        else
            config().Set(ConfigKey::QueryCreateAccount, false);
    }
    // Counted anew, because the account manager opened above may have added an account.
    if (accounts->OpenUserAccounts(userId) == 0) {
        ZarnMessageBox::Show(this, QStringLiteral("您还没有任何企业帐号，登录系统之后将不可以进行网上办税操作．"),
                             QStringLiteral("用户登录"), ZarnMessageBox::Icon::Information);
    } else {
        TSwitchAccountDialog& dialog = TSwitchAccountDialog::Instance();
        dialog.SetAccounts(accounts);
        // From type 3 up the account was fixed by the tax login, so only the other types are asked
        // to choose.
        if (LoginType < 3) {
            if (!dialog.SelectAccount()) {
                const auto answer = ZarnMessageBox::Show(
                    this, QStringLiteral("您没有选择任何企业帐号，登录系统之后\r\n将不可以进行网上办税操作，是否继续登录？"),
                    QStringLiteral("用户登录"), ZarnMessageBox::Icon::Information,
                    QMessageBox::Ok | QMessageBox::Cancel);
                // Leaves the whole login at once; LoginLocal catches it and undoes the user set at
                // the top of this method.
                if (answer == QMessageBox::Cancel)
                    throw TSilentAbort();
            }
            SetCurrentAccount(TZarnGlobals::Instance().CurrentAccountId);
        }
    }
    LastAccount = TZarnGlobals::Instance().CurrentAccountId;
}

void TTaxLoginForm::ClearCurrentUser()
{
    // Saved before the base class clears the session, so that ClearCertificatesAndData still knows
    // the account when the window closes.
    LastAccount = TZarnGlobals::Instance().CurrentAccountId;
    TZarnLoginForm::ClearCurrentUser();
    TZarnPrincipal::Instance().Reset();
}

// Called from the destructor, which is why the question has no parent window and the configuration
// may be gone. Nothing is asked or deleted unless CheckCA is on and the main application ID
// differs from "88".
void TTaxLoginForm::ClearCertificatesAndData()
{
    const TZarnSytemConfig* settings = TZarnSytemConfig::Instance();
    if (!settings || !settings->Flag(ConfigKey::CheckCA) ||
        settings->Text(ConfigKey::MainAppId) == QLatin1String("88"))
        return;
    const auto answer = ZarnMessageBox::Show(
        nullptr,
        QStringLiteral("为了您的信息安全，程序在关闭之前将删除本机上安装的所有由税务机关颁发的证书以及本程序保存的纳税人数据。"
                       "是否删除？"),
        QStringLiteral("证书与数据删除确认"), ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    TZarnPrincipal::Instance().RemoveCertificates();
    AppServices* services = AppServices::Current();
    // The certificates are gone by now in any case; the forms and the account are deleted only
    // when a last account is known.
    if (LastAccount == QLatin1String("-1") || !services || !services->forms)
        return;
    services->forms->Forms().DeleteAccountForms(LastAccount);
    services->forms->Accounts().DeleteAccount(LastAccount, true);
}

TBrowserTaxFrame::TBrowserTaxFrame(QWidget* parent) : TZarnBrowserFrame(parent)
{
    setObjectName(QStringLiteral("TBrowserTaxFrame"));
}

// Without a current account the call ends early and the base class does not hear of it, whether
// the frame is being shown or left.
void TBrowserTaxFrame::SetActive(bool active)
{
    const QString accountId = TZarnGlobals::Instance().CurrentAccountId;
    if (accountId == QLatin1String("-1"))
        return;
    if (active) {
        // Emptied at each activation, so that fields do not pile up and a switched account's login
        // replaces the previous one.
        ClearPostFields();
        if (TZarnAccountHelper* accounts = accountHelper()) {
            AddPostField(QStringLiteral("username"), accounts->GetTaxPayerLoginName(accountId));
            AddPostField(QStringLiteral("password"), accounts->GetTaxPayerPassword(accountId));
        }
        if (Module())
            StoreURL(Module()->CurrentURL());
    }
    // Comes last, so that the post fields and the address are in place when the base class
    // activates the page.
    TZarnBrowserFrame::SetActive(active);
}
