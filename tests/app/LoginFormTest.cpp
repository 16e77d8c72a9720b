// The login window on a seeded root: offline and online logins, the
// remembered settings and what the main window gets from a login.
#include "SharedFixture.h"
#include "AppInstallation.h"
#include "AppServices.h"
#include "InstallationTables.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ShellClasses.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TDivuvoLoginForm.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "TempRoot.h"
#include "AppClasses.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TMessageForm.h"
#include "TZarnAboutDialog.h"
#include "ModalDriver.h"
#include "TSwitchAccountDialog.h"
#include "TUserDM.h"
#include "TSystemUpdateFrame.h"
#include "TZarnException.h"
#include "TZarnVersionControl.h"
#include "UpdateThreads.h"
#include "TrayWatch.h"
#include <QEventLoop>
#include <QSystemTrayIcon>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The taxpayer account the seed gives the demo user.
constexpr const char* kDemoAccountId = "6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40";

// Constructing this starts the application under a name of its own, so whoever gets hold of the
// object can rely on the main window, the tables and the configuration being up.
struct Installation : AppInstallation {
    Installation() { startApplication(QStringLiteral("TZarnLoginForm_LoginFormTest")); }
};

// Hands out a reference to the shared installation. What a test writes to the database or the
// configuration can still be there for the next one, which is why tests put rows and settings
// back, mostly through scope guards.
Installation& installation() { return SharedFixture<Installation>::Get(); }

// Gives each test a fresh base login window, already shown, on the shared installation, and logs
// it out afterwards. The current user and account live in TZarnGlobals and not in the window, so a
// new window alone would not reset them.
class LoginFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called for its effect: the application has to be running before a login window is built
        // on it.
        installation();
        // A box recorded by an earlier test would otherwise satisfy a check that this test showed
        // one, or break a check that it showed none.
        ZarnMessageBox::ClearLastShown();
        form = std::make_unique<TZarnLoginForm>();
        form->show();
    }
    void TearDown() override
    {
        // The logout needs a window to work on, so form must not be null here. A test that resets
        // it has to put another one back, even when it stops early at a failed ASSERT.
        form->LogoutIfLoggedIn();
        form.reset();
    }
    TZarnMainForm* main() { return qobject_cast<TZarnMainForm*>(installation().main.get()); }
    // Gives an empty string when no box was recorded. A comparison with a real message therefore
    // fails cleanly, but telling "no box" from "a box without text" takes LastShown().has_value().
    QString shownText() { return ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString(); }
    // Only fills the two boxes. The caller starts the login, so it can first set the offline box
    // and the answer to an expected message.
    void type(const QString& user, const QString& password)
    {
        form->edtUserName()->setText(user);
        form->edtPassword()->setText(password);
    }

    std::unique_ptr<TZarnLoginForm> form;
};

} // namespace

// Follows one offline login from the click to the logout. The state is checked in three places
// that must agree: the login window, TZarnGlobals and the main window.
TEST_F(LoginFormTest, OfflineLoginSetsTheUserUpAndShowsTheMainWindow)
{
    // The seed registers the demo user on the service; here it is not.
    installation().tables->dm->Database().executeScript(QStringLiteral("update \"User\" set RegInServ=0 where ID=1"));
    // An offline login is finished when btnLogInClick returns, so the checks can follow directly.
    // The online tests have to wait for the service's reply instead.
    form->chbOffineLogin()->setChecked(true);
    type(QStringLiteral("demo"), QStringLiteral("demo"));
    form->btnLogInClick();
    EXPECT_TRUE(form->LoggedIn);
    EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, 1);
    EXPECT_TRUE(TZarnGlobals::Instance().IsSupervisor);
    EXPECT_TRUE(TZarnGlobals::Instance().WorkingOffline);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(main()->isVisible());
    EXPECT_TRUE(main()->NavigationBuilt());
    // The demo user's one account becomes current without a dialog.
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QLatin1String(kDemoAccountId));
    // The window keeps its own copy of the account id beside the global one, and a change of
    // account has to reach both.
    EXPECT_EQ(form->CurrentAccountId, QLatin1String(kDemoAccountId));
    // Not registered on the service: position 5; reachable (offline): not 6; an account: not 7.
    EXPECT_EQ(main()->ConditionBits, QStringLiteral("00001"));

    // The logout goes through the main window here, as a user would do it, and has to reach the
    // login window and the globals from there.
    main()->Logout();
    EXPECT_FALSE(form->LoggedIn);
    EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, -1);
    // "No account" is the text "-1", not an empty string, while "no user" above is the number -1.
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QStringLiteral("-1"));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(LoginFormTest, LogoutKeepsThePasswordOnlyWhenItIsRemembered)
{
    // The order matters for the end of the test: the round with true comes last and leaves the box
    // ticked, so the single click after the loop unticks it. With the rounds swapped that click
    // would tick it instead.
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        form->chbOffineLogin()->setChecked(true);
        form->chbRemberPwd()->setChecked(remember);
        type(QStringLiteral("demo"), QStringLiteral("demo"));
        form->btnLogInClick();
        ASSERT_TRUE(form->LoggedIn);

        // 注销 from the main window brings the login window back.
        main()->Logout();
        EXPECT_FALSE(form->LoggedIn);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->edtUserName()->text(), QStringLiteral("demo"));
        // The user name survives the logout in both rounds; only the password depends on the tick.
        EXPECT_EQ(form->edtPassword()->text(), remember ? QStringLiteral("demo") : QString());
        if (!remember) {
            // Logging in again needs the password typed anew.
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
            // Nothing is typed between the logout and this click, so the message proves that the
            // password box was really emptied and not just displayed as such.
            form->btnLogInClick();
            EXPECT_FALSE(form->LoggedIn);
            EXPECT_EQ(shownText(), QStringLiteral("密码不能为空，请填写。"));
        }
    }
    // Leave the remembered-login settings as the next test expects them.
    form->chbRemberPwd()->click();
}

TEST_F(LoginFormTest, AUserWithoutAccountsHasNoCurrentAccount)
{
    tabledb::Database& db = installation().tables->dm->Database();
    tabledb::Query(db, QStringLiteral("delete from UserAccount where UserID=1")).exec();
    // Runs on every way out, including the return a failed ASSERT makes, so the shared demo user
    // has his account again for the tests that follow.
    const auto relink = qScopeGuard([&db] {
        tabledb::Query(db, QStringLiteral("insert into UserAccount (UserID, AccountID) values (1, :aid)"))
            .bind(QStringLiteral("aid"), QString::fromLatin1(kDemoAccountId))
            .exec();
    });
    installation().tables->dm->Database().executeScript(QStringLiteral("update \"User\" set RegInServ=0 where ID=1"));
    form->chbOffineLogin()->setChecked(true);
    type(QStringLiteral("demo"), QStringLiteral("demo"));
    form->btnLogInClick();
    ASSERT_TRUE(form->LoggedIn);
    // Having no account is not an error: the login goes through without a box.
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QStringLiteral("-1"));
    // Each position of the string is one condition. "0000101" has position 5 set (not registered
    // on the service) and position 7 (no account). The login with an account gives "00001", which
    // ends at position 5 and so leaves 7 unset.
    EXPECT_EQ(main()->ConditionBits, QStringLiteral("0000101"));
}

// Two users on one installation, each with his own account: whatever was
// current before, a login leaves only an account of the user who logged in
// current, or none when he has none.
TEST_F(LoginFormTest, ALoginNeverTakesAnotherUsersAccount)
{
    tabledb::Database& db = installation().tables->dm->Database();
    const QString demoAccount = QString::fromLatin1(kDemoAccountId);
    const QString wangAccount = QStringLiteral("1A2B3C4D5E6F40718293A4B5C6D7E8F9");
    // The password is the same word as the user name, because logIn below types one string into
    // both boxes. RegInServ is 0, as it is set for the demo user further down, so both log in
    // offline on equal terms.
    tabledb::Query(db, QStringLiteral("insert into \"User\" (UserName, Password, Enabled, Name, Supervisor, RegInServ) "
                                      "values ('wang', :pwd, 1, '王', 0, 0)"))
        .bind(QStringLiteral("pwd"), TUserDM::EncryptPassword(QStringLiteral("wang")))
        .exec();
    tabledb::Query(db, QStringLiteral("insert into Account (ID, FullName, TaxpayerID, TaxpayerLoginName, AccountType) "
                                      "values (:aid, '王氏贸易', '91110108MA01WANGSH', 'wangshi', '0')"))
        .bind(QStringLiteral("aid"), wangAccount)
        .exec();
    // The database assigns the id, so it is read back by name. The link rows and the check of
    // CurrentUserId both need it.
    tabledb::Query wangId(db, QStringLiteral("select ID from \"User\" where UserName='wang'"));
    ASSERT_TRUE(wangId.next());
    const qint32 wang = wangId.value(0).toInt();
    const auto linkWang = [&] {
        tabledb::Query(db, QStringLiteral("insert into UserAccount (UserID, AccountID) values (:uid, :aid)"))
            .bind(QStringLiteral("uid"), wang)
            .bind(QStringLiteral("aid"), wangAccount)
            .exec();
    };
    const auto unlinkWang = [&] {
        tabledb::Query(db, QStringLiteral("delete from UserAccount where UserID=:uid"))
            .bind(QStringLiteral("uid"), wang)
            .exec();
    };
    linkWang();
    // Declared after the two lambdas, so it runs while they still exist. The link goes first, then
    // the account and the user it joined.
    const auto cleanUp = qScopeGuard([&] {
        unlinkWang();
        tabledb::Query(db, QStringLiteral("delete from Account where ID=:aid")).bind(QStringLiteral("aid"), wangAccount).exec();
        db.executeScript(QStringLiteral("delete from \"User\" where UserName='wang';"));
    });
    db.executeScript(QStringLiteral("update \"User\" set RegInServ=0 where ID=1"));

    // Clears the last box first, so the text printed when a login fails belongs to this attempt.
    // The answer is set before the click because a box would come up during it.
    const auto logIn = [&](const QString& user) {
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form->chbOffineLogin()->setChecked(true);
        type(user, user);
        form->btnLogInClick();
    };
    // One way of arriving at wang's login. The fourth row, for example: demo logs in and out,
    // demo's account is named current, then wang logs in and must end with his own account. In the
    // fifth the same account is named but wang has none, so "-1" is expected.
    struct Case {
        const char* road;
        const char* before;    // who logs in and out first, if anyone
        QString namedBefore;   // the account some road names current before the login
        bool wangHasAccount;
        QString expected;
    } cases[] = {
        {"first login", nullptr, QStringLiteral("-1"), true, wangAccount},
        {"later login", "wang", QStringLiteral("-1"), true, wangAccount},
        {"login after the other user", "demo", QStringLiteral("-1"), true, wangAccount},
        {"the other user's account named before the login", "demo", demoAccount, true, wangAccount},
        {"the other user's account named, none of his own", nullptr, demoAccount, false, QStringLiteral("-1")},
        {"login after the other user, none of his own", "demo", QStringLiteral("-1"), false, QStringLiteral("-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        // Unlinking comes first in every round, so wang ends with exactly one link or none,
        // whatever the round before left. Linking alone would add a second row.
        unlinkWang();
        if (c.wangHasAccount)
            linkWang();
        if (c.before) {
            logIn(QString::fromLatin1(c.before));
            ASSERT_TRUE(form->LoggedIn);
            // Checks that the first login really made its own account current; otherwise the
            // rounds that start from another user would prove nothing.
            EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId,
                      QLatin1String(c.before) == QLatin1String("demo") ? demoAccount : wangAccount);
            form->LogoutIfLoggedIn();
        }
        // Comes after the logout above, which could otherwise replace the account just named. With
        // "-1" it names none.
        form->SetCurrentAccount(c.namedBefore);
        logIn(QStringLiteral("wang"));
        ASSERT_TRUE(form->LoggedIn) << shownText().toStdString();
        EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, wang);
        EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, c.expected);
        // The window's copy must drop the foreign account as well, not only the global one.
        EXPECT_EQ(form->CurrentAccountId, c.expected);
        form->LogoutIfLoggedIn();

        // The other user, logging in after wang, gets his own account back.
        logIn(QStringLiteral("demo"));
        ASSERT_TRUE(form->LoggedIn);
        EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, demoAccount);
        form->LogoutIfLoggedIn();
    }
}

// 取消 in the account chooser lets the login go on: the base build without
// an account, saying so and where to choose one; the income-tax build, whose
// 鉴证底稿 window makes its focused card current (the first when none was
// chosen), with the first account current already and saying which it is.
TEST_F(LoginFormTest, CancellingTheAccountChooserSaysWhatIsCurrent)
{
    // The demo user gets a second account here. With one account the login picks it without
    // asking; with two the chooser opens, and cancelling it is what the test is about.
    tabledb::Database& db = installation().tables->dm->Database();
    const QString second = QStringLiteral("0A0B0C0D0E0F40A0B0C0D0E0F0A0B0C0");
    tabledb::Query(db, QStringLiteral("insert into Account (ID, FullName, TaxpayerID, TaxpayerLoginName, AccountType) "
                                      "values (:aid, '第二企业', '91110108MA01SECOND', 'second', '0')"))
        .bind(QStringLiteral("aid"), second)
        .exec();
    tabledb::Query(db, QStringLiteral("insert into UserAccount (UserID, AccountID) values (1, :aid)"))
        .bind(QStringLiteral("aid"), second)
        .exec();
    // The list of statements runs in order, the link before the account. The id is captured by
    // value, so the guard does not depend on the local variable.
    const auto unlink = qScopeGuard([&db, second] {
        for (const char* sql : {"delete from UserAccount where AccountID=:aid", "delete from Account where ID=:aid"})
            tabledb::Query(db, QLatin1String(sql)).bind(QStringLiteral("aid"), second).exec();
    });
    tabledb::Query name(db, QStringLiteral("select FullName from Account where ID=:aid"));
    name.bind(QStringLiteral("aid"), QString::fromLatin1(kDemoAccountId));
    ASSERT_TRUE(name.next());
    // The demo account has the smaller taxpayer number: the list's first.
    const QString firstName = name.value(0).toString();
    // The click is put off with a zero timer, so it comes from the event loop after the dialog has
    // finished showing, not from the middle of its show. The dialog is the timer's context, so
    // nothing is clicked if it has gone by then. The watch lives until the end of the test and
    // serves both builds.
    ShowWatch<TSwitchAccountDialog> cancel([](TSwitchAccountDialog* dialog) {
        QTimer::singleShot(0, dialog, [dialog] { QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton); });
    });
    struct Case {
        const char* name;
        // A function and not a finished window, because only one login window may exist at a time:
        // each is built in its own round and destroyed at the end of it.
        std::function<std::unique_ptr<TZarnLoginForm>()> make;
        QString current;
        QString text;
    } cases[] = {
        {"base build", [] { return std::make_unique<TZarnLoginForm>(); }, QStringLiteral("-1"),
         TZarnLoginForm::NoCurrentAccountText()},
        {"income-tax build", [] { return std::make_unique<TDivuvoLoginForm>(); }, QString::fromLatin1(kDemoAccountId),
         TDivuvoLoginForm::FirstAccountTakenText(firstName)},
    };
    // One login window at a time, as the program has.
    form.reset();
    // TearDown uses form, which is null from the reset above on. The guard supplies a new window
    // even when an ASSERT in the loop ends the test early.
    const auto again = qScopeGuard([this] { form = std::make_unique<TZarnLoginForm>(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TZarnLoginForm> login = c.make();
        login->show();
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        login->chbOffineLogin()->setChecked(true);
        login->edtUserName()->setText(QStringLiteral("demo"));
        login->edtPassword()->setText(QStringLiteral("demo"));
        login->btnLogInClick();
        ASSERT_TRUE(login->LoggedIn);
        // This is where the builds differ after the same cancel: "-1" in the base build, the demo
        // account in the income-tax build.
        EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, c.current);
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(shownText(), c.text);
        EXPECT_TRUE(shownText().contains(QStringLiteral("企业帐号")));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("用户登录"));
        login->LogoutIfLoggedIn();
    }
}

TEST_F(LoginFormTest, RefusedInputsSayWhy)
{
    // Two kinds of refusal. Missing input is named box by box under the caption 系统登录, and a
    // password of two spaces counts as missing. A wrong password and an unknown user get one and
    // the same text under 用户登录.
    struct Case {
        const char* user;
        const char* password;
        const char* text;
        const char* caption;
    } cases[] = {
        {"", "x", "用户名不能为空，请填写。", "系统登录"},
        {"demo", "  ", "密码不能为空，请填写。", "系统登录"},
        {"demo", "wrong", "登录失败，请确认输入的用户名和密码正确无误。", "用户登录"},
        {"nobody", "demo", "登录失败，请确认输入的用户名和密码正确无误。", "用户登录"},
    };
    // Ticked once for the whole table, since refused logins leave the window open and nothing in
    // the loop changes the box.
    form->chbOffineLogin()->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        type(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        form->btnLogInClick();
        EXPECT_FALSE(form->LoggedIn);
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QString::fromUtf8(c.text));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QString::fromUtf8(c.caption));
    }
}

TEST_F(LoginFormTest, EnterAndAltSLogInFromTheKeyboardOnceBothBoxesHoldText)
{
    installation().tables->dm->Database().executeScript(QStringLiteral("update \"User\" set RegInServ=0 where ID=1"));
    // The password of two spaces does not count as text, so Return does nothing there, and Return
    // together with Ctrl is not a login key. The keypad key is listed separately because Qt
    // reports it as Key_Enter and not Key_Return.
    struct Case {
        const char* name;
        const char* password;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool loggedIn;
    } cases[] = {
        {"Return in the password box", "demo", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", "demo", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Alt+S", "demo", Qt::Key_S, Qt::AltModifier, true},
        {"Return with an empty password", "  ", Qt::Key_Return, Qt::NoModifier, false},
        {"Ctrl+Return", "demo", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A login hides the window; the logout below leaves it hidden.
        form->show();
        // Qt matches a window's shortcuts such as Alt+S only while that window is active, so the
        // key presses must wait for the activation.
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ZarnMessageBox::ClearLastShown();
        form->chbOffineLogin()->setChecked(true);
        type(QStringLiteral("demo"), QString::fromUtf8(c.password));
        form->edtPassword()->setFocus();
        QTest::keyClick(form->edtPassword(), c.key, c.modifiers);
        // Also proves that the key was handled before keyClick returned: there is no waiting here,
        // as the login is offline.
        EXPECT_EQ(form->LoggedIn, c.loggedIn);
        // An empty box is not a refused login: nothing is said.
        EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
        // Does nothing harmful in the rows that did not log in, so every round can end the same
        // way and the next one starts logged out.
        form->LogoutIfLoggedIn();
    }
}

TEST_F(LoginFormTest, LoginTypesAndRememberedSettings)
{
    form->SetLoginType(3, false);
    EXPECT_EQ(form->btnDown()->text(), QStringLiteral("用户名(纳税人识别号)："));
    // The designed widths (145 for this type, 131 for the others) are the
    // least; the caption is never cut.
    EXPECT_GE(form->btnDown()->width(), 145);
    // Tested apart from the designed width, because with a wide font the caption can need more
    // than 145 pixels and the button has to grow with it.
    EXPECT_GE(form->btnDown()->width(), form->btnDown()->sizeHint().width());
    form->SetLoginType(1, true);
    EXPECT_EQ(form->btnDown()->text(), QStringLiteral("用户名(电子邮件)："));
    EXPECT_GE(form->btnDown()->width(), 131);
    EXPECT_GE(form->btnDown()->width(), form->btnDown()->sizeHint().width());
    // Back to the type that goes with a plain user name before "demo" is typed.
    form->SetLoginType(0, false);

    form->chbOffineLogin()->setChecked(true);
    form->chbRemberPwd()->setChecked(true);
    type(QStringLiteral("demo"), QStringLiteral("demo"));
    form->btnLogInClick();
    ASSERT_TRUE(form->LoggedIn);
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    EXPECT_EQ(config.GetGlobalValue(QStringLiteral("LOGIN.LOGINNAME")), QStringLiteral("demo"));
    EXPECT_EQ(config.GetGlobalValue(QStringLiteral("LOGIN.REMENBERPASSWORD")), QStringLiteral("1"));
    // The remembered password is its stored form, never the typed text.
    EXPECT_EQ(config.GetGlobalValue(QStringLiteral("LOGIN.LOGINPASSWORD")),
              QStringLiteral("FEF19BB75F0B0FA01EE56F7DF47E9BB7"));
    form->LogoutIfLoggedIn();

    // A new window fills in the remembered login, and it logs in as it is.
    TZarnLoginForm again;
    EXPECT_EQ(again.edtUserName()->text(), QStringLiteral("demo"));
    // The box holds the stored form and not "demo". The login just below therefore has to accept
    // the stored form as it stands; treating it as typed text and converting it a second time
    // would refuse the user.
    EXPECT_EQ(again.edtPassword()->text(), QStringLiteral("FEF19BB75F0B0FA01EE56F7DF47E9BB7"));
    again.chbOffineLogin()->setChecked(true);
    again.btnLogInClick();
    EXPECT_TRUE(again.LoggedIn);
    again.LogoutIfLoggedIn();
    // Unticking "remember" empties the password and stores it at once.
    again.chbRemberPwd()->click();
    EXPECT_TRUE(again.edtPassword()->text().isEmpty());
    // Read straight after the click, with no login or logout in between. It also leaves the
    // remembering switched off for the tests that follow.
    EXPECT_EQ(config.GetGlobalValue(QStringLiteral("LOGIN.REMENBERPASSWORD")), QStringLiteral("0"));
}

TEST_F(LoginFormTest, EveryLoginTypeLogsOnAndNamesTheOperator)
{
    // The same demo user, reached by e-mail address under type 1 and by user name under type 0,
    // with the same password.
    struct Case {
        int type;
        const char* name;
    } cases[] = {{1, "demo@example.com"}, {0, "demo"}};
    form->chbOffineLogin()->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetLoginType(c.type, true);
        type(QString::fromUtf8(c.name), QStringLiteral("demo"));
        form->btnLogInClick();
        EXPECT_TRUE(form->LoggedIn);
        // The configuration keeps the name as it was typed: after the first round it is the e-mail
        // address and not "demo".
        EXPECT_EQ(TZarnSytemConfig::Instance()->Text(ConfigKey::LoginName), QString::fromUtf8(c.name));
        form->LogoutIfLoggedIn();
    }
}

// Takes one window through the answers an online login can get: wrong password, success, unknown
// user, a user known only to the service, and no service at all. Each step starts from the state
// the one before left, so their order counts.
TEST_F(LoginFormTest, OnlineLoginAgainstTheSecurityService)
{
    BackendServer backend;
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    // The demo user as one registered on the service.
    installation().tables->dm->Database().executeScript(QStringLiteral("update \"User\" set RegInServ=1 where ID=1"));
    config.Set(ConfigKey::SecurityServiceURL, backend.BaseUrl());
    // Set after the address: a newly built proxy replaces the shared one, so nothing it held from
    // earlier tests is carried into this one.
    TZarnProxy::Instance() = TZarnProxy();

    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    type(QStringLiteral("demo"), QStringLiteral("wrong"));
    form->btnLogInClick();
    // The reply arrives through the event loop, which qWaitFor keeps running. The wait ends as
    // soon as the box is recorded; 20000 milliseconds is only the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZarnMessageBox::LastShown().has_value(); }, 20000));
    EXPECT_EQ(shownText(), QStringLiteral("登录密码错误，请重新输入密码"));
    EXPECT_FALSE(form->LoggedIn);
    // The login button has to be back after a refusal, or the user could not try again.
    EXPECT_TRUE(form->btnLogin()->isVisible());

    type(QStringLiteral("demo"), QStringLiteral("demo"));
    form->btnLogInClick();
    // Waits for LoggedIn and not for a box, because the box of the wrong password is still
    // recorded and would end the wait at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LoggedIn; }, 20000)) << shownText().toStdString();
    EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, 1);
    form->LogoutIfLoggedIn();

    // A user neither knows is offered the registration.
    ZarnMessageBox::ClearLastShown();
    // Answering No declines the registration, so the test stays in the login window.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    type(QStringLiteral("nobody"), QStringLiteral("secret"));
    form->btnLogInClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZarnMessageBox::LastShown().has_value(); }, 20000));
    EXPECT_EQ(shownText(), QStringLiteral("您输入的用户不存在，是否需要注册用户？"));
    EXPECT_FALSE(form->LoggedIn);

    // A user the service knows and this client does not is created here,
    // with a copy of the per-user configuration.
    type(QStringLiteral("wang"), QStringLiteral("wang"));
    form->btnLogInClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LoggedIn; }, 20000)) << shownText().toStdString();
    const qint32 wang = TZarnGlobals::Instance().CurrentUserId;
    // The seeded demo user has id 1, so a larger id shows that a new local user was made and not
    // the existing one reused.
    EXPECT_GT(wang, 1);
    // Compared with user 1 instead of a fixed value, so the check holds whatever the seed says.
    // The next check makes sure that the copy holds real content, since two empty values would
    // also be equal.
    EXPECT_EQ(config.ReadValue(wang, QStringLiteral("TAX"), QStringLiteral("USEWIZARD")),
              config.ReadValue(1, QStringLiteral("TAX"), QStringLiteral("USEWIZARD")));
    EXPECT_FALSE(config.ReadValue(wang, QStringLiteral("ZFD"), QStringLiteral("DYNAROW")).isEmpty());
    form->LogoutIfLoggedIn();

    // An unreachable service keeps the window usable.
    config.Set(ConfigKey::SecurityServiceURL, QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form->btnLogInClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZarnMessageBox::LastShown().has_value(); }, 20000));
    EXPECT_EQ(shownText(), QStringLiteral("网络连接失败，无法为您登录服务器，请稍候再试。"));
    // The input boxes must be enabled again after the failure, or the window would be stuck.
    EXPECT_TRUE(form->edtUserName()->isEnabled());
}

// A user the service reports disabled is kept out offline too, with the
// service's own words, until an online login succeeds again.
TEST_F(LoginFormTest, AUserTheServiceDisabledIsRefusedOfflineUntilAnOnlineLogin)
{
    BackendServer backend;
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    config.Set(ConfigKey::SecurityServiceURL, backend.BaseUrl());
    TZarnProxy::Instance() = TZarnProxy();
    tabledb::Database& db = installation().tables->dm->Database();
    // The user exists locally, enabled and with a stored password. When the offline login is
    // refused later, that can only come from what the online attempt recorded.
    db.executeScript(QStringLiteral(
        "insert into \"User\" (UserName, Password, Enabled, Name, Supervisor, RegInServ) "
        "values ('ting', '6E75A6FC07CAAA04191C4CBE89E9433C', 1, '停用的用户', 0, 1);"));
    const auto cleanUp = qScopeGuard([&] { db.executeScript(QStringLiteral("delete from \"User\" where UserName='ting';")); });
    const QString refused = QStringLiteral("登录失败：该用户已被停用");
    // Works for a login that succeeds and for one that is refused, since it waits for whichever
    // comes first. The box is cleared before, or an old one would end the wait too soon.
    const auto logIn = [&](bool offline) {
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form->chbOffineLogin()->setChecked(offline);
        type(QStringLiteral("ting"), QStringLiteral("ting"));
        form->btnLogInClick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->LoggedIn || ZarnMessageBox::LastShown().has_value(); }, 20000));
    };

    // Must come before the offline rounds: this reply is how the client learns that the user is
    // disabled.
    logIn(false);
    EXPECT_EQ(shownText(), refused);
    EXPECT_FALSE(form->LoggedIn);
    // Offline, with the same password, and again after the program forgot
    // nothing of it (a new window).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The refusal has to come from stored data and not from a member of the old window, so
        // each round starts with a new one. The assignment builds the new window before it
        // destroys the old.
        form = std::make_unique<TZarnLoginForm>();
        form->show();
        logIn(true);
        EXPECT_EQ(shownText(), refused);
        EXPECT_FALSE(form->LoggedIn);
        EXPECT_EQ(TZarnGlobals::Instance().CurrentUserId, -1);
        EXPECT_TRUE(form->isVisible());
    }

    // Enabled again on the service: the online login lets the user in, and
    // from then on the offline login too.
    QNetworkAccessManager network;
    // Declared after the network manager, so the reply is deleted first. The manager owns its
    // replies as a parent and would otherwise delete this one too.
    std::unique_ptr<QNetworkReply> enable(
        network.get(QNetworkRequest(QUrl(backend.BaseUrl() + QStringLiteral("/test/enable-user?name=ting")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return enable->isFinished(); }, 20000));
    // Stops here if the service did not take the request; the logins below would then fail for a
    // reason that has nothing to do with the client.
    ASSERT_EQ(enable->error(), QNetworkReply::NoError);
    logIn(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LoggedIn; }, 20000)) << shownText().toStdString();
    form->LogoutIfLoggedIn();
    // The same offline login that was refused twice above now passes, because the online success
    // in between lifted the block.
    logIn(true);
    EXPECT_TRUE(form->LoggedIn) << shownText().toStdString();
}

TEST_F(LoginFormTest, TheFirstShowGivesTheStartUpInformationOnceAndStartsThePeriodicUpdate)
{
    TZarnSytemConfig& config = *installation().tables->config;
    // The spaces around the text are deliberate: the label has to show it untrimmed.
    config.SetGlobalValue(QStringLiteral("UI.STARTUPINFORMATION"), QStringLiteral(" 欢迎使用新版本 "));
    config.SetGlobalValue(QStringLiteral("SYSTEM.AUTOUPDATE"), QStringLiteral("1"));
    // Nobody answers at the support address: the run ends at once.
    config.SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"),
                          QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    // Comes after the three values are written and before the window is built, so the window works
    // with them. The fixture's own window was shown earlier and did not see them.
    config.Load();
    // Ends the update run first, so nothing is still working with the settings while they are put
    // back. Deleting the message window is fine when none exists, as delete accepts a null
    // pointer.
    const auto restore = qScopeGuard([&config] {
        AppServices::Current()->autoUpdate.reset();
        config.SetGlobalValue(QStringLiteral("SYSTEM.AUTOUPDATE"), QStringLiteral("0"));
        config.Load();
        delete TMessageForm::Current();
    });
    TZarnLoginForm shown;
    shown.show();
    ASSERT_NE(TMessageForm::Current(), nullptr);
    EXPECT_EQ(TMessageForm::Current()->lblMessage()->text(), QStringLiteral(" 欢迎使用新版本 "));
    // The first show replaces the text by "nil", which is what keeps a later show from giving it
    // again.
    EXPECT_EQ(config.GetGlobalValue(QStringLiteral("UI.STARTUPINFORMATION")), QStringLiteral("nil"));
    EXPECT_TRUE(shown.UpdateStarted);
    ASSERT_NE(AppServices::Current()->autoUpdate, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return UpdateIdle(); }, 15000));
    // Stopping at exit does not wait for the interval.
    QElapsedTimer timer;
    timer.start();
    // Dropping the object is what stops the periodic update, so the time this takes is the time
    // the program would need at exit. Under 2000 milliseconds means that it did not sit out the
    // interval.
    AppServices::Current()->autoUpdate.reset();
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(LoginFormTest, TheAboutBoxShowsTheVersionAndSaysWhatAnUpdateCheckFound)
{
    TZarnSytemConfig& config = *installation().tables->config;
    // Saved before it is overwritten; the guard below puts it back, as the version is shared by
    // the whole program.
    const QString version = TZarnGlobals::Instance().ProgramVersion;
    TZarnGlobals::Instance().ProgramVersion = QStringLiteral("3.1.0.0");
    config.Set(ConfigKey::CurrentUpdateVersion, qint64(12));
    BackendServer backend;
    const auto restore = qScopeGuard([&] {
        TZarnGlobals::Instance().ProgramVersion = version;
        config.Set(ConfigKey::CurrentUpdateVersion, qint64(0));
        config.SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), QStringLiteral("http://127.0.0.1:8080/zarn"));
        config.Load();
    });
    TZarnAboutDialog about;
    about.show();
    EXPECT_EQ(about.lblVersion()->text(), QStringLiteral("3.1.0.0.12"));
    // Only the shape is tested, as the values depend on the machine: the text must end in
    // something like "(v10.0.19045)", and the memory line must read like "8000 MB / 16000 MB".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\(v\\d+\\.\\d+\\.\\d+\\)$")).match(about.lblOS()->text()).hasMatch())
        << about.lblOS()->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ MB / \\d+ MB$")).match(about.lblMemory()->text()).hasMatch());
    // Asks whether the label would show if the dialog did, so the answer depends on the label's
    // own state and not on the screen.
    EXPECT_FALSE(about.lblUpdateInfo()->isVisibleTo(&about));

    // A null info means that no line may appear under the button. The row without an answer comes
    // first and the one with an answer last, so the line is showing when the loop ends, which the
    // steps after it rely on.
    struct Case {
        const char* name;
        QString url;
        const char* box;
        const char* info;
    } cases[] = {
        {"nobody answers", QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()),
         "无法连接更新服务器，请检查网络设置或稍后再试。", nullptr},
        {"no update", backend.BaseUrl(), "您正在使用的是最新版本的软件。", "目前是最新版本(3.1.0.0.12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), c.url);
        config.Load();
        // Run by hand to bring the dialog back to its opening state for each row, after the new
        // address has been loaded.
        about.FormShow();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        about.btnCheckUpdateClick();
        EXPECT_EQ(shownText(), QString::fromUtf8(c.box));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("系统更新"));
        EXPECT_EQ(about.lblUpdateInfo()->isVisibleTo(&about), c.info != nullptr);
        if (c.info) {
            EXPECT_EQ(about.lblUpdateInfo()->text(), QString::fromUtf8(c.info));
        }
    }
    // A check that fails after one that answered: the earlier green line
    // goes, the box tells the rest.
    ASSERT_TRUE(about.lblUpdateInfo()->isVisibleTo(&about));
    // A check that records a newer version: the box's own version line
    // follows, not only the line under the button.
    QTemporaryDir scenarioDir;
    const QString scenario = scenarioDir.filePath(QStringLiteral("updates.json"));
    {
        // The inner block closes the file at its end, so everything is on disk before the server
        // that reads it is started.
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Version 13 against the recorded 12 makes the service newer, but the package list is
        // empty. The check thus has a number to record and nothing to install, and the text goes
        // from "3.1.0.0.12" to "3.1.0.0.13".
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("currentVersion"), 13},
                                             {QStringLiteral("mainVersionName"), QStringLiteral("ZARN")},
                                             {QStringLiteral("lastUpdateDate"), QStringLiteral("2026-01-01T10:00:00")},
                                             {QStringLiteral("packages"), QJsonArray{}}})
                       .toJson());
    }
    BackendServer updates(QStringLiteral("37259146"), QString(), QStringList{QStringLiteral("--updates"), scenario});
    config.SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"), updates.BaseUrl());
    config.Load();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    about.btnCheckUpdateClick();
    EXPECT_EQ(about.lblUpdateInfo()->text(), QStringLiteral("目前是最新版本(3.1.0.0.13)"));
    EXPECT_EQ(about.lblVersion()->text(), QStringLiteral("3.1.0.0.13"));

    config.SetGlobalValue(QStringLiteral("SYSTEM.ZARNSERVICEURLSUPPORT"),
                          QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    config.Load();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    about.btnCheckUpdateClick();
    EXPECT_EQ(shownText(), QStringLiteral("无法连接更新服务器，请检查网络设置或稍后再试。"));
    EXPECT_FALSE(about.lblUpdateInfo()->isVisibleTo(&about));
    // Hiding the label is not enough: its text has to go too, or the old version line could come
    // back when the label is next shown.
    EXPECT_TRUE(about.lblUpdateInfo()->text().isEmpty());
}

// The window manager's close of the login window: with a tray showing the
// program's icon it only hides the window, which the icon brings back;
// without a tray nothing could, and the program ends.
TEST_F(LoginFormTest, ClosingTheLoginWindowEndsTheProgramOnlyWithoutATray)
{
    ASSERT_NE(main(), nullptr);
    TrayWatch* watch = main()->trayWatch();
    // Puts the real question to the system back in place and applies it with Check, so later tests
    // do not run with the pretended tray.
    const auto noTray = qScopeGuard([&] {
        watch->SetProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
        watch->Check();
    });
    struct Case {
        const char* name;
        bool tray;
        // 5 means that the window only hid and the loop went on, 0 that the program's exit ended
        // the loop. A result of 9, which no row expects, is the time limit.
        int loopEnd;  // 0: the program's exit ended it
    } const cases[] = {
        {"a tray", true, 5},
        {"no tray", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tray = c.tray;
        // Captures a copy of the flag, because the probe stays installed after this round's
        // variables are gone. Check then applies the new answer at once.
        watch->SetProbe([tray] { return tray; });
        watch->Check();
        EXPECT_EQ(main()->TrayIconShown(), c.tray);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QEventLoop loop;
        // The close has to happen while the loop below is running, since an exit of the
        // application ends only loops that already run. Hence the timer and not a direct call.
        QTimer::singleShot(0, form.get(), [&] {
            form->close();
            // Reached only when the close did not end the program.
            QTimer::singleShot(0, &loop, [&] { loop.exit(5); });
        });
        // Keeps the test from hanging if neither outcome comes. The loop is the timer's context,
        // so the timer dies with it and cannot fire into the next round.
        QTimer::singleShot(20000, &loop, [&] { loop.exit(9); });
        EXPECT_EQ(loop.exec(), c.loopEnd);
        EXPECT_FALSE(form->isVisible());
    }
}

TEST(VersionControlTest, RecordsOfTheProgramAndTheTemplates)
{
    // The build is the fourth part of the version. A version of three parts has none and gives an
    // empty string, not its last part.
    EXPECT_EQ(TZarnVersionControl::BuildOf(QStringLiteral("3.1.2.45")), QStringLiteral("45"));
    EXPECT_EQ(TZarnVersionControl::BuildOf(QStringLiteral("3.1.2")), QString());
    std::map<qint32, TZarnFormType> types;
    // Given out of order on purpose: the templates must come back sorted by id, as 2, 5, 9. The
    // build is the id plus 5, so template 2 with version "2" reads "2.7".
    for (const qint32 id : {9, 2, 5}) {
        TZarnFormType type;
        type.ID = id;
        type.Name = QStringLiteral("T%1").arg(id);
        type.Version = QStringLiteral("2");
        type.Build = QString::number(id + 5);
        types.emplace(id, type);
    }
    TZarnVersionControl versions;
    // With an empty module id the record falls back to 88, while "12" further down is taken as
    // given and "x12", which is not a number, throws.
    versions.Load(QString(), QStringLiteral("3.1.2.45"), types);
    EXPECT_EQ(versions.Application().moduleID, 88);
    EXPECT_EQ(versions.Application().build, QStringLiteral("45"));
    EXPECT_EQ(versions.Application().moduleType, QStringLiteral("APPLICATION"));
    QList<qint32> order;
    for (const auto& [id, record] : versions.Templates())
        order << id;
    EXPECT_EQ(order, (QList<qint32>{2, 5, 9}));
    EXPECT_EQ(versions.Templates().at(2).version + QLatin1Char('.') + versions.Templates().at(2).build,
              QStringLiteral("2.7"));
    versions.Load(QStringLiteral("12"), QStringLiteral("3.1.2"), {});
    EXPECT_EQ(versions.Application().moduleID, 12);
    EXPECT_EQ(versions.Application().build, QString());
    EXPECT_THROW(versions.Load(QStringLiteral("x12"), QStringLiteral("3.1.2"), {}), TZarnException);
}

TEST_F(LoginFormTest, TheUpdatePageListsTheVersionsByFormTypeId)
{
    TSystemUpdateFrame frame;
    // The test makes both calls itself, in this order, before it reads the grid.
    frame.SetActive(true);
    frame.Activated();
    QTreeWidget* grid = frame.cxvgVersionInfo();
    // An ASSERT and not an EXPECT, because topLevelItem gives null when there is no such row and
    // the lines below use the pointer.
    ASSERT_EQ(grid->topLevelItemCount(), 1);
    QTreeWidgetItem* system = grid->topLevelItem(0);
    EXPECT_EQ(system->text(0), QStringLiteral("系统版本信息"));
    ASSERT_EQ(system->childCount(), 2);
    EXPECT_EQ(system->child(0)->text(0), QStringLiteral("主程序"));
    EXPECT_EQ(system->child(0)->child(1)->text(0), QStringLiteral("版本号"));
    EXPECT_EQ(system->child(0)->child(1)->text(1), TZarnGlobals::Instance().ProgramVersion);
    EXPECT_EQ(system->child(1)->text(0), QStringLiteral("表单模板"));
    // The templates are one level deeper than the program's data: 表单模板 has a group as its first
    // child, and the rows for the single templates are in that group.
    QTreeWidgetItem* tax = system->child(1)->child(0);
    const auto& templates = TZarnVersionControl::Instance().Templates();
    ASSERT_EQ(tax->childCount(), int(templates.size()));
    int row = 0;
    // The map runs in ascending id, so counting rows along with it tests the order as well as the
    // texts. The second column joins version and build with a dot.
    for (const auto& [id, record] : templates)
        EXPECT_EQ(tax->child(row++)->text(1), record.version + QLatin1Char('.') + record.build) << id;
}

TEST_F(LoginFormTest, WithoutTheAgreementFileTheRegistrationLinkReportsTheFileError)
{
    // The result is ignored, since a file that was not there serves just as well. The name is
    // added without a separator, so BinFolder has to end in one.
    QFile::remove(TZarnGlobals::Instance().BinFolder() + QStringLiteral("RegProtocol.txt"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form->ulRegisterClick();
    EXPECT_TRUE(shownText().contains(QStringLiteral("RegProtocol.txt"))) << shownText().toStdString();
    // The link must report the missing file as an error, and the text has to name the file so the
    // user knows which one it is.
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
}
