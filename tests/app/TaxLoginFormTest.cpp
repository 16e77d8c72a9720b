// The taxpayer login window on a seeded root against the back-end fixture:
// first and later logins, the offline checks, the registration on the user
// service, and the tax browser frame's fields.
#include "SharedFixture.h"
#include "AppInstallation.h"
#include "AppClasses.h"
#include "BoxCloser.h"
#include "AppFormServices.h"
#include "AppServices.h"
#include "InstallationTables.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "RecordingHttpServer.h"
#include "ServerProcess.h"
#include "ShellClasses.h"
#include "TSwitchAccountDialog.h"
#include "TTaxLoginForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnAccountImporter.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnModule.h"
#include "TZarnPrincipal.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "TZarnTaxAccountHelper.h"
#include "TZarnUserHelper.h"
#include "TUserDM.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Goes both to the back-end process and into the TAX/ENCRYPTPSW row, so the client and the service
// work with the same key. Changing it here changes both sides together.
constexpr const char* kTaxKey = "TaxKey01";

// The installation that the tests share through SharedFixture. It owns the back-end process, whose
// captured requests therefore pile up from one test to the next, as do the database rows.
struct Installation : AppInstallation {
    std::unique_ptr<BackendServer> backend;

    // The order counts: the back end must exist before its BaseUrl() can be written into the
    // SYSTEM rows, and the rows are in place before the application starts.
    Installation()
    {
        backend = std::make_unique<BackendServer>(QStringLiteral("37259146"), QString::fromLatin1(kTaxKey));
        setRow(QStringLiteral("TAX"), QStringLiteral("ENCRYPTPSW"), QString::fromLatin1(kTaxKey));
        // Both service addresses lead to the same server, so one list of captured requests holds
        // the downloads of the tax service as well as the registrations of the user service.
        for (const char* name : {"ZARNSERVICEURLTAX", "ZARNSERVICEURLSECURITY"})
            setRow(QStringLiteral("SYSTEM"), QLatin1String(name), backend->BaseUrl());
        startApplication(QStringLiteral("TTaxLoginForm_TaxLoginFormTest"));
    }
};

Installation& installation() { return SharedFixture<Installation>::Get(); }

// Gives each test a fresh window, while the database and the captured requests stay as earlier
// tests left them. That is why the tests mostly compare with counts taken beforehand and first
// look whether an account they need is already there.
class TaxLoginFormTest : public ::testing::Test {
protected:
    // Sets up what outlives a window: the proxy, the list of shown boxes and the downloaded tax
    // document are process-wide objects, and a leftover from the previous test would change the
    // result of the next one.
    void SetUp() override
    {
        installation();
        // Assigning a default-constructed proxy replaces the state of the single instance while
        // references to it stay valid.
        TZarnProxy::Instance() = TZarnProxy();
        ZarnMessageBox::ClearLastShown();
        TZarnTaxAccountHelper::Instance().Reset();
        form = std::make_unique<TTaxLoginForm>();
        // Type 3 selects the taxpayer login. The tests of ordinary users switch to type 0
        // themselves.
        form->SetLoginType(3, true);
        form->show();
    }
    // The logout is a method of the window, so it has to come before the window is destroyed. It
    // keeps a login from lasting into the next test.
    void TearDown() override
    {
        form->LogoutIfLoggedIn();
        form.reset();
    }
    static TZarnAccountHelper& accounts() { return AppServices::Current()->forms->Accounts(); }
    static TZarnUserHelper& users() { return *AppServices::Current()->users; }
    static tabledb::Database& database() { return installation().tables->dm->Database(); }
    // Takes the first column of the first row, which a "select count(*)" delivers even for an
    // empty table. next() must come first, since the query does not stand on a row before it.
    static int count(const QString& sql)
    {
        tabledb::Query q(database(), sql);
        q.next();
        return q.value(0).toInt();
    }
    // The texts of the boxes since the last ClearLastShown(), in the order of the record. Tests
    // that compare the whole list therefore also check the order and that no further box appeared.
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const auto& record : ZarnMessageBox::Shown())
            texts.append(record.text);
        return texts;
    }
    // Logs in with the taxpayer number; true when the login succeeded.
    bool login(const QString& name, const QString& password, bool offline = false)
    {
        form->chbOffineLogin()->setChecked(offline);
        form->edtUserName()->setText(name);
        form->edtPassword()->setText(password);
        // The spy must exist before the click, because the login may finish inside
        // btnLogInClick(). In that case count() is already 1 and nothing is waited for; otherwise
        // the wait ends after 30 seconds at the latest.
        QSignalSpy done(form.get(), &TTaxLoginForm::taxLoginFinished);
        form->btnLogInClick();
        EXPECT_TRUE(done.count() > 0 || done.wait(30000));
        // Without a signal the list is empty and first() must not be called. The result is then
        // false, and the expectation above has already marked the test as failed.
        return !done.isEmpty() && done.first().first().toBool();
    }
    // Gives "-1" when no account has this login name; the tests use that to decide whether a first
    // login is still needed. The "0" is the same value that the tests pass to InsertAccount().
    static QString accountOf(const QString& login)
    {
        return accounts().GetAccountIDByLoginName(login, QStringLiteral("0"));
    }
    static QString prop(const QString& accountId, const QString& group, const QString& name)
    {
        return accounts().GetAccountProp(accountId, QStringLiteral("TAX"), group, name);
    }
    // The number of captured requests that contain `text`.
    static int requestsWith(const QByteArray& text)
    {
        int found = 0;
        // The captured requests are numbered from 1, and the first empty one ends the count, so
        // the numbering must have no gaps.
        for (int n = 1;; ++n) {
            const QByteArray bean = installation().backend->CapturedBean(n);
            if (bean.isEmpty())
                return found;
            // A request counts once however often it contains the text: if the first of three
            // requests has it twice and the third once, the result is 2.
            found += bean.contains(text) ? 1 : 0;
        }
    }

    // Held by pointer because the members of a fixture are constructed before SetUp() runs, and a
    // widget cannot be created until the application object exists.
    std::unique_ptr<TTaxLoginForm> form;
    BoxCloser closer;
};

} // namespace

// Two numberings meet here: the window was set to login type 3, which comes back as the external
// user type "3", while UserType, the value stored with an account, is "1".
TEST_F(TaxLoginFormTest, TheWindowOffersTheTaxpayerNumber)
{
    EXPECT_EQ(form->UserType, QStringLiteral("1"));
    EXPECT_EQ(form->LastAccount, QStringLiteral("-1"));
    EXPECT_EQ(form->GetExternalUserType(), QStringLiteral("3"));
    EXPECT_EQ(form->btnDown()->text(), QStringLiteral("用户名(纳税人识别号)："));
    // The configuration names the window's class.
    std::unique_ptr<QWidget> made(ZarnClassRegistry::Instance().Create(QStringLiteral("TTaxLoginForm")));
    // The cast gives null both when the registry created nothing and when it created another
    // class, so one check covers both cases.
    EXPECT_NE(qobject_cast<TTaxLoginForm*>(made.get()), nullptr);
}

// Needs an installation in which tp-demo has not logged in yet. One login must leave an account,
// its properties, a user and the link between them.
TEST_F(TaxLoginFormTest, AFirstLoginCreatesUserAccountPropertiesAndLink)
{
    // The user table is not empty and is shared with other tests, so only the difference of one is
    // checked, not the total.
    const int usersBefore = count(QStringLiteral("select count(*) from \"User\""));
    ASSERT_TRUE(login(QStringLiteral("tp-demo"), QStringLiteral("tp123"))) << shownTexts().join('|').toStdString();
    const QString id = accountOf(QStringLiteral("tp-demo"));
    ASSERT_NE(id, QStringLiteral("-1"));
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, id);
    EXPECT_EQ(form->LastAccount, id);
    EXPECT_EQ(accounts().GetTaxPayerID(id), QStringLiteral("440301000000001"));
    EXPECT_EQ(accounts().GetFullName(id), QStringLiteral("深圳示例贸易有限公司"));
    EXPECT_EQ(accounts().GetTaxPayerPassword(id), QStringLiteral("tp123"));
    EXPECT_EQ(prop(id, QStringLiteral("QYSDSND"), QStringLiteral("ZSFS")), QStringLiteral("查账征收"));
    EXPECT_EQ(prop(id, QStringLiteral("INFO"), QStringLiteral("USER_TYPE")), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from \"User\"")), usersBefore + 1);

    // The linked user is the one logged in, registered on the user service.
    const qint32 userId = accounts().GetUserIDByAccountID(id);
    EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, userId);
    const auto profile = users().GetUserProfile(userId);
    ASSERT_NE(profile, nullptr);
    // The user name is made of "S" and the taxpayer number, not of the login name: 440301000000001
    // gives S440301000000001. The box checked below tells the taxpayer this name.
    EXPECT_EQ(profile->userName, QStringLiteral("S440301000000001"));
    EXPECT_TRUE(profile->RegInServ);
    EXPECT_EQ(profile->company, QStringLiteral("深圳示例贸易有限公司"));
    EXPECT_TRUE(shownTexts().join('|').contains(QStringLiteral("S440301000000001"))) << shownTexts().join('|').toStdString();
    // The registration carried the document's contact data; 11 digits are a mobile number.
    EXPECT_EQ(requestsWith("<action>registerCustomer</action>"), 1);
    EXPECT_EQ(requestsWith("13912345678"), 1);
    // The number may be sent as the text of the prop element or as its value attribute. The sum
    // must be 1, so either spelling passes, but a missing or a repeated registration does not.
    EXPECT_EQ(requestsWith("<prop name=\"customerMobile\">13912345678</prop>") +
                  requestsWith("name=\"customerMobile\" value=\"13912345678\""),
              1);
}

// Runs each kind of refusal through the whole login and checks three things: exactly one box with
// the right reason, unchanged row counts in the three tables, and a window ready for another
// attempt.
TEST_F(TaxLoginFormTest, AFailedFirstLoginCreatesNothing)
{
    struct Case {
        const char* name;
        QString login;
        QString password;
        QString message;
    } cases[] = {
        {"refused download", QStringLiteral("tp-nodownload"), QStringLiteral("tp123"),
         QStringLiteral("登录失败，用户名或密码错误！")},
        {"document without TAX/INFO", QStringLiteral("tp-badinfo"), QStringLiteral("tp123"),
         QStringLiteral("登录失败，用户名或密码错误！")},
        {"wrong password", QStringLiteral("tp-tel10"), QStringLiteral("nope"), QStringLiteral("纳税人密码错误")},
        {"unknown taxpayer", QStringLiteral("tp-nobody"), QStringLiteral("tp123"), QStringLiteral("纳税人不存在")},
        // Refused by the accounts: the refusal's own reason, not the password.
        {"a number another account holds", QStringLiteral("tp-dup"), QStringLiteral("tp123"),
         TZarnAccountImporter::DuplicateTaxpayerIdText()},
        // The same numbers in other spellings.
        {"a held number with blanks around it", QStringLiteral("tp-dup-blank"), QStringLiteral("tp123"),
         TZarnAccountImporter::DuplicateTaxpayerIdText()},
        {"a held number in lower case", QStringLiteral("tp-dup-lower"), QStringLiteral("tp123"),
         TZarnAccountImporter::DuplicateTaxpayerIdText()},
        {"a name over 128 characters", QStringLiteral("tp-long244"), QStringLiteral("tp123"),
         TZarnAccountImporter::FullNameTooLongText()},
        // A reply that came but could not be read is no wrong password either.
        {"a malformed reply", QStringLiteral("tp-malformed"), QStringLiteral("tp123"),
         TZarnAccountImporter::UnreadableReplyText()},
        {"an encoding the client cannot read", QStringLiteral("tp-enc-ISO-8859-1"), QStringLiteral("tp123"),
         TZarnAccountImporter::UnreadableReplyText()},
    };
    // tp-dup names the number of tp-demo's taxpayer, which an account must
    // hold (one made here goes again, so that tp-demo's first login can come).
    QString holder;
    // If tp-demo has already logged in, its account holds the number and nothing is inserted.
    // holder then stays empty, which tells the cleanup below to leave that account alone.
    if (accounts().GetAccountIDByTaxPayerID(QStringLiteral("440301000000001")) == QLatin1String("-1"))
        holder = accounts().InsertAccount(QStringLiteral("深圳示例贸易有限公司"), QStringLiteral("440301000000001"),
                                          QStringLiteral("0"), QStringLiteral("tp-holder"), QStringLiteral("tp123"));
    // Stores the number in upper case. The reply for tp-dup-lower brings the same number in lower
    // case and must still be found to be taken.
    const QString lowerHolder =
        accounts().InsertAccount(QStringLiteral("字母号码公司"), QStringLiteral("91440300MA5DUP001X"), QStringLiteral("0"),
                                 QStringLiteral("tp-lower-holder"), QStringLiteral("tp123"));
    // Removes the helper accounts however the test is left. holder is captured by reference, which
    // is sound because it is declared before the guard and so is destroyed after it.
    const auto removeHolder = qScopeGuard([&holder, lowerHolder] {
        if (!holder.isEmpty())
            accounts().DeleteAccount(holder, true);
        accounts().DeleteAccount(lowerHolder, true);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts are taken anew for each case, so a row left by one case is reported under
        // that case and not under those after it.
        const int usersBefore = count(QStringLiteral("select count(*) from \"User\""));
        const int accountsBefore = count(QStringLiteral("select count(*) from Account"));
        const int propsBefore = count(QStringLiteral("select count(*) from AccountProp"));
        ZarnMessageBox::ClearLastShown();
        EXPECT_FALSE(login(c.login, c.password));
        // Comparing the whole list also catches a second box, such as the general password text
        // following the specific reason.
        EXPECT_EQ(shownTexts(), QStringList{c.message});
        EXPECT_EQ(count(QStringLiteral("select count(*) from \"User\"")), usersBefore);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Account")), accountsBefore);
        EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), propsBefore);
        EXPECT_FALSE(form->LoggedIn);
        // The name field must be usable again after the failure, or the taxpayer could not correct
        // the entry.
        EXPECT_TRUE(form->edtUserName()->isEnabled());
    }
}

// Three online logins to one account: the first creates it, the second finds the same user type
// and does not download, the third finds another type and downloads again.
TEST_F(TaxLoginFormTest, ALaterOnlineLoginKeepsThePasswordAndDownloadsOnlyForAnotherUserType)
{
    ASSERT_TRUE(login(QStringLiteral("tp-tel12"), QStringLiteral("tp123")));
    form->LogoutIfLoggedIn();
    const QString id = accountOf(QStringLiteral("tp-tel12"));
    // Taken after the first login, whose own download is thereby left out of the later
    // comparisons.
    const int downloads = requestsWith("<handler>Zarn.TaxpayerAccountService</handler>");

    // Same user type: no download, the stored password is overwritten.
    accounts().UpdateAccountPassword(id, QStringLiteral("stale"));
    // A mark in the local data: a download would replace it with the document's value, so its
    // survival shows that the second login left the properties alone.
    accounts().SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("QYSDSND"), QStringLiteral("ZSFS"),
                              QStringLiteral("本地修改"));
    ASSERT_TRUE(login(QStringLiteral("tp-tel12"), QStringLiteral("tp123")));
    // The stored password was "stale" before this login. It comes from what was typed, since the
    // request count below shows that no document was fetched.
    EXPECT_EQ(accounts().GetTaxPayerPassword(id), QStringLiteral("tp123"));
    EXPECT_EQ(requestsWith("<handler>Zarn.TaxpayerAccountService</handler>"), downloads);
    EXPECT_EQ(prop(id, QStringLiteral("QYSDSND"), QStringLiteral("ZSFS")), QStringLiteral("本地修改"));
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, id);
    form->LogoutIfLoggedIn();

    // Another stored user type: downloaded again into the same account.
    accounts().SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                              QStringLiteral("2"));
    ASSERT_TRUE(login(QStringLiteral("tp-tel12"), QStringLiteral("tp123")));
    EXPECT_EQ(requestsWith("<handler>Zarn.TaxpayerAccountService</handler>"), downloads + 1);
    // The local mark is gone, which shows that the new document was really written into the
    // account and not merely requested.
    EXPECT_EQ(prop(id, QStringLiteral("QYSDSND"), QStringLiteral("ZSFS")), QStringLiteral("查账征收"));
    EXPECT_EQ(prop(id, QStringLiteral("INFO"), QStringLiteral("USER_TYPE")), QStringLiteral("1"));
    // The login name still leads to the same ID, so the second download updated the account
    // instead of making another.
    EXPECT_EQ(accountOf(QStringLiteral("tp-tel12")), id);
}

// An offline login is checked against what the account has stored: first the user type, then the
// password. A failed check shows its own text, followed by the general failure text.
TEST_F(TaxLoginFormTest, OfflineChecksShowTheirTextThenTheFailure)
{
    // The offline checks need a stored account, so one online login creates it unless an earlier
    // test has done so.
    if (accountOf(QStringLiteral("tp-tel10")) == QLatin1String("-1")) {
        ASSERT_TRUE(login(QStringLiteral("tp-tel10"), QStringLiteral("tp123")));
    }
    form->LogoutIfLoggedIn();
    const QString id = accountOf(QStringLiteral("tp-tel10"));
    struct Case {
        const char* name;
        QString storedType;
        QString password;
        QStringList texts;
        bool success;
    } cases[] = {
        {"another user type", QStringLiteral("2"), QStringLiteral("tp123"),
         {QStringLiteral("用户类型（登录方式）选择错误！"), QStringLiteral("登录失败，用户名或密码错误！")}, false},
        {"wrong password", QStringLiteral("1"), QStringLiteral("bad"),
         {QStringLiteral("登录失败，密码错误！"), QStringLiteral("登录失败，用户名或密码错误！")}, false},
        {"right password", QStringLiteral("1"), QStringLiteral("tp123"), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the stored type that the window's type "1" is compared with. The last case writes
        // "1" again, so the account is left as a taxpayer login would have it.
        accounts().SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                                  c.storedType);
        ZarnMessageBox::ClearLastShown();
        // Counts requests to any handler, not just the download, so an unexpected call to the user
        // service would show as well.
        const int requests = requestsWith("<handler>");
        EXPECT_EQ(login(QStringLiteral("tp-tel10"), c.password, true), c.success);
        if (!c.success) {
            EXPECT_EQ(shownTexts(), c.texts);
        }
        EXPECT_EQ(requestsWith("<handler>"), requests);  // nothing asked of the back end
        form->LogoutIfLoggedIn();
    }
}

// Works on the downloaded document without a login. The length decides the field: 13912345678 has
// 11 characters and becomes the mobile number, while 0755123456 with 10 and 075512345678 with 12
// become telephone numbers.
TEST_F(TaxLoginFormTest, PhonesOfElevenCharactersAreMobileNumbers)
{
    struct Case {
        QString login;
        QString mobile;
        QString telephone;
        QString contact;
    } cases[] = {
        {QStringLiteral("tp-demo"), QStringLiteral("13912345678"), QString(), QStringLiteral("李会计")},
        {QStringLiteral("tp-tel10"), QString(), QStringLiteral("0755123456"), QStringLiteral("十位电话公司")},
        {QStringLiteral("tp-tel12"), QString(), QStringLiteral("075512345678"), QStringLiteral("赵出纳")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        ASSERT_TRUE(TZarnTaxAccountHelper::Instance().QueryAccount(c.login, QStringLiteral("tp123"),
                                                                   QStringLiteral("1")));
        // The arguments are the same for each taxpayer; what differs is the document that the
        // QueryAccount() call just before has left in the shared helper. The two calls must stay
        // in this order.
        const auto info = form->FillUserInfo(false, QString());
        EXPECT_EQ(info->Mobile, c.mobile);
        EXPECT_EQ(info->Telephone, c.telephone);
        EXPECT_EQ(info->ContactName, c.contact);
    }
    // The helper still holds the document of tp-tel12, the last case of the loop, which yields an
    // empty e-mail address.
    EXPECT_EQ(form->FillUserInfo(false, QString())->Email, QString());
    ASSERT_TRUE(TZarnTaxAccountHelper::Instance().QueryAccount(QStringLiteral("tp-demo"), QStringLiteral("tp123"),
                                                               QStringLiteral("1")));
    EXPECT_EQ(form->FillUserInfo(false, QString())->Email, QStringLiteral("li@example.com"));
    // A refused download keeps the document downloaded before.
    EXPECT_FALSE(TZarnTaxAccountHelper::Instance().QueryAccount(QStringLiteral("tp-nodownload"),
                                                                QStringLiteral("tp123"), QStringLiteral("1")));
    // Had the refused download cleared or replaced the document, the number of tp-demo would no
    // longer be found here.
    EXPECT_EQ(TZarnTaxAccountHelper::Instance().GetAccountValue(QStringLiteral("INFO"), QStringLiteral("NSRSBH")),
              QStringLiteral("440301000000001"));
}

// The certificate check is off in the shared installation, and the test after this one puts it
// back to "0" when it ends.
TEST_F(TaxLoginFormTest, WithoutCertificateCheckClosingAsksAndDeletesNothing)
{
    form->LastAccount = QStringLiteral("6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40");
    ZarnMessageBox::ClearLastShown();
    form->ClearCertificatesAndData();
    EXPECT_TRUE(ZarnMessageBox::Shown().isEmpty());
    // An empty full name is how these tests recognise a deleted account.
    EXPECT_FALSE(accounts().GetFullName(form->LastAccount).isEmpty());
}

TEST_F(TaxLoginFormTest, WithCertificateCheckClosingDeletesTheLastAccountOnlyWhenAnsweredYes)
{
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    // Both are kept by the installation only; the shared installation gets
    // its values back however the test ends.
    const auto store = [&config](const char* name, const QString& value) {
        // Writing the row alone does not reach the running configuration; Load() reads it in
        // again, so the two steps belong together.
        installation().setRow(QStringLiteral("SYSTEM"), QLatin1String(name), value);
        config.Load();
    };
    // Puts the values back in its destructor, which also runs when an ASSERT leaves the test
    // early. Its copy of the old program ID is read before the first store() changes anything.
    struct Restore {
        std::function<void(const char*, const QString&)> store;
        QString mainApp;
        ~Restore()
        {
            store("ZARNMAINAPPID", mainApp);
            store("CHECKCA", QStringLiteral("0"));
        }
    } restore{store, config.Text(ConfigKey::MainAppId)};
    store("CHECKCA", QStringLiteral("1"));
    ASSERT_TRUE(config.Flag(ConfigKey::CheckCA));
    const QString question = QStringLiteral(
        "为了您的信息安全，程序在关闭之前将删除本机上安装的所有由税务机关颁发的证书以及本程序保存的纳税人数据。是否删除？");
    struct Case {
        const char* mainAppId;
        QMessageBox::StandardButton answer;
        bool asked;
        bool deleted;
    };
    // The first case answers Yes and still expects the account to stay, so it is the program ID 88
    // that protects it and not the answer. The other two differ in the answer alone.
    const Case cases[] = {
        {"88", QMessageBox::Yes, false, false},  // the tax office's own program keeps them
        {"01", QMessageBox::No, true, false},
        {"01", QMessageBox::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mainAppId) + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        store("ZARNMAINAPPID", QString::fromLatin1(c.mainAppId));
        // Each case gets its own account, since a Yes deletes it. All use the same taxpayer
        // number, so the previous account must be gone before the next is inserted.
        form->LastAccount = accounts().InsertAccount(QStringLiteral("待删除企业"), QStringLiteral("91440300DEL0000001"),
                                                     QStringLiteral("0"), QStringLiteral("del-login"), QString());
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(c.answer);
        form->ClearCertificatesAndData();
        EXPECT_EQ(shownTexts(), c.asked ? QStringList{question} : QStringList{});
        EXPECT_EQ(accounts().GetFullName(form->LastAccount).isEmpty(), c.deleted);
        // Clears away the account that a case has kept, which frees its taxpayer number for the
        // next round.
        if (!c.deleted)
            accounts().DeleteAccount(form->LastAccount, true);
    }
}

// Logs in an ordinary user who has two accounts, so that an account has to be chosen. The choice
// is refused in both rounds, and the answer to the following question decides whether the login
// goes on.
TEST_F(TaxLoginFormTest, RefusingTheAccountChoiceAsksWhetherToGoOnAndCancelEndsTheLogin)
{
    TZarnUserProfile profile;
    profile.userName = QStringLiteral("twoacct");
    profile.name = QStringLiteral("两个账户的用户");
    // The profile takes the password in encrypted form, while the login below types the plain one.
    profile.password = TUserDM::EncryptPassword(QStringLiteral("pw2"));
    profile.enabled = true;
    const qint32 userId = users().InsertUser(profile);
    for (const char* taxpayer : {"91440300TWO0000001", "91440300TWO0000002"})
        accounts().LinkUserAccount(userId, accounts().InsertAccount(QStringLiteral("两账户企业"), QLatin1String(taxpayer),
                                                                    QStringLiteral("0"), QLatin1String(taxpayer),
                                                                    QString()));
    const QString question =
        QStringLiteral("您没有选择任何企业帐号，登录系统之后\r\n将不可以进行网上办税操作，是否继续登录？");
    // The user closes the account list without choosing.
    ShowWatch<TSwitchAccountDialog> refuse([](TSwitchAccountDialog* dialog) {
        // The zero timer puts the rejection off until the event loop runs, instead of closing the
        // dialog from within the callback. With the dialog as its context, the call is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    form->SetLoginType(0, true);
    // Cancel comes first and must leave the window logged out, so the same name and password can
    // be entered again for the round that goes on.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        SCOPED_TRACE(answer == QMessageBox::Ok ? "go on" : "cancel");
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(answer);
        form->chbOffineLogin()->setChecked(true);
        form->edtUserName()->setText(QStringLiteral("twoacct"));
        form->edtPassword()->setText(QStringLiteral("pw2"));
        form->btnLogInClick();
        EXPECT_TRUE(shownTexts().contains(question)) << shownTexts().join('|').toStdString();
        // Read directly after the click, without waiting for a signal as login() does: the offline
        // login, with its dialog and question, is over when btnLogInClick() returns.
        EXPECT_EQ(bool(form->LoggedIn), answer == QMessageBox::Ok);
        if (form->LoggedIn) {
            // Going on without a choice means being logged in as a user with no current account,
            // which the value "-1" stands for.
            EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QStringLiteral("-1"));
        }
        form->LogoutIfLoggedIn();
    }
}

// Checks the fields that the frame prepares, without loading a page: none while there is no
// current account, and one name and one password once there is.
TEST_F(TaxLoginFormTest, TheTaxBrowserFramePostsTheCurrentTaxpayersLoginOnce)
{
    auto* owner = new QWidget;
    // Owns the parent widget. The frame is its child, so Qt deletes it together with the parent
    // and it must not be deleted separately.
    const std::unique_ptr<QWidget> keeper(owner);
    TBrowserTaxFrame& frame = *new TBrowserTaxFrame(owner);
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    frame.SetActive(true);
    EXPECT_TRUE(frame.PostFields().empty());

    const QString id = QStringLiteral("6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40");
    TZarnGlobals::Instance().CurrentAccountId = id;
    frame.SetActive(true);
    frame.SetActive(false);
    // The second activation is the point of this sequence: fields appended at each activation
    // would now number four instead of two.
    frame.SetActive(true);
    const FormFields expected{{QStringLiteral("username"), accounts().GetTaxPayerLoginName(id)},
                              {QStringLiteral("password"), accounts().GetTaxPayerPassword(id)}};
    EXPECT_EQ(frame.PostFields(), expected);
    frame.SetActive(false);
    // The current account is global and the window's logout may not touch it here, since no login
    // took place. It is set back by hand for the following tests.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
}

TEST_F(TaxLoginFormTest, TheTaxBrowserFramePostsEachFieldOnceAndNothingToAnotherHost)
{
    RecordingHttpServer server;
    server.SetPage("/tax", QStringLiteral("<html><body>tax</body></html>"));
    // Leads to the same server under the name localhost, which makes it another host. A 307
    // redirect asks the client to repeat the method and the body, so the login would travel along
    // unless the frame drops it.
    server.SetRedirect("/moved", 307, server.Url(QStringLiteral("/away"), QStringLiteral("localhost")));
    server.SetPage("/away", QStringLiteral("<html><body>away</body></html>"));
    const QString id = QStringLiteral("6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40");
    TZarnGlobals::Instance().CurrentAccountId = id;
    // The body as a form sends it. Name and password are percent-encoded, so a character such as &
    // within a value cannot be taken for the start of another field.
    const QByteArray expected = "username=" + QUrl::toPercentEncoding(accounts().GetTaxPayerLoginName(id)) +
                                "&password=" + QUrl::toPercentEncoding(accounts().GetTaxPayerPassword(id));
    struct Case {
        const char* path;
        QByteArray landing;  // where the page ends
    } cases[] = {{"/tax", "/tax"}, {"/moved", "/away"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QWidget page;
        page.resize(600, 400);
        page.show();
        TZarnModule module;
        module.ModuleName = QStringLiteral("TAXWEB");
        module.URL = server.Url(QString::fromLatin1(c.path));
        auto* frame = new TBrowserTaxFrame(&page);
        // The frame takes its address from the module, so the module is set before SetActive()
        // starts the page.
        frame->SetModule(&module);
        frame->resize(600, 400);
        frame->show();
        frame->SetActive(true);
        // Waits on the page where the load ends, not on the first request: for /moved that is
        // /away. The wait keeps the event loop running, which the browser and the server need.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf(c.landing) == 1; }, 20000));
        // Deleted while the module it was given still exists. The frame leaves its parent in doing
        // so, and the page does not delete it a second time.
        delete frame;
    }
    // Looks at the requests of both rounds together: /tax and /moved must be posts with the login,
    // and /away a plain GET with an empty body.
    for (const RecordingHttpServer::Request& request : server.Requests()) {
        SCOPED_TRACE(request.path.toStdString());
        if (request.path == "/away") {
            // Another host: the page without the login.
            EXPECT_EQ(request.method, "GET");
            EXPECT_TRUE(request.body.isEmpty());
        } else {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.body, expected);
        }
    }
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
}

// Two logins of a user who has no account. The first asks whether to add one and is answered No;
// that switches the question off, and the second shows just the notice.
TEST_F(TaxLoginFormTest, AUserWithoutAccountsIsAskedUntilAnsweringNo)
{
    TZarnUserProfile profile;
    profile.userName = QStringLiteral("noacct");
    profile.name = QStringLiteral("无账户用户");
    profile.password = TUserDM::EncryptPassword(QStringLiteral("pw1"));
    profile.enabled = true;
    const qint32 userId = users().InsertUser(profile);
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    const QString ask = QStringLiteral("您还没有任何企业帐号信息，现在需要新增一个吗？");
    const QString none = QStringLiteral("您还没有任何企业帐号，登录系统之后将不可以进行网上办税操作．");
    form->SetLoginType(0, true);
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked);
        ZarnMessageBox::ClearLastShown();
        // An answer is prepared for the first round alone, because no question is expected in the
        // second.
        if (asked)
            ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        form->chbOffineLogin()->setChecked(true);
        form->edtUserName()->setText(QStringLiteral("noacct"));
        form->edtPassword()->setText(QStringLiteral("pw1"));
        form->btnLogInClick();
        ASSERT_TRUE(form->LoggedIn) << shownTexts().join('|').toStdString();
        EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, userId);
        EXPECT_EQ(shownTexts(), asked ? QStringList({ask, none}) : QStringList{none});
        // Holds after both rounds: the No of the first has cleared the flag, and the second login
        // has not set it again.
        EXPECT_FALSE(config.Flag(ConfigKey::QueryCreateAccount));
        EXPECT_EQ(form->LastAccount, QStringLiteral("-1"));
        form->LogoutIfLoggedIn();
    }
}

// A user whose first registration is not recorded must be registered by a later login, although
// that login creates neither an account nor a user.
TEST_F(TaxLoginFormTest, ALaterLoginRegistersAUserTheServiceDoesNotKnow)
{
    if (accountOf(QStringLiteral("tp-demo")) == QLatin1String("-1")) {
        ASSERT_TRUE(login(QStringLiteral("tp-demo"), QStringLiteral("tp123")));
    }
    form->LogoutIfLoggedIn();
    const QString id = accountOf(QStringLiteral("tp-demo"));
    const qint32 userId = accounts().GetUserIDByAccountID(id);
    // Changes the row directly, so that the user looks unregistered and has no company. Whatever
    // the profile shows afterwards must then come from the next login.
    tabledb::Query(database(), QStringLiteral("update \"User\" set RegInServ=0, Company='' where ID=%1").arg(userId))
        .exec();
    // Taken after the first login that may have been needed above, since that one registers the
    // user as well.
    const int registrations = requestsWith("<action>registerCustomer</action>");
    ASSERT_TRUE(login(QStringLiteral("tp-demo"), QStringLiteral("tp123")));
    EXPECT_EQ(requestsWith("<action>registerCustomer</action>"), registrations + 1);
    const auto profile = users().GetUserProfile(userId);
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->RegInServ);
    // The company comes from the local account this time.
    EXPECT_EQ(profile->company, QStringLiteral("深圳示例贸易有限公司"));
    EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, userId);
}
