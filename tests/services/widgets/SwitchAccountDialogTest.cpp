// Choosing the current taxpayer account after a login, on a seeded database:
// no account, one account, several, and certificate login.
#include "ModalDriver.h"
#include "ModalResult.h"
#include "ProgressWindowAdapter.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "SystemConfigKey.h"
#include "TAccountDM.h"
#include "TAccountManagerForm.h"
#include "TSwitchAccountDialog.h"
#include "TZarnAccountHelper.h"
#include "TZarnMiscHelper.h"
#include "TZarnPrincipal.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace {

// Certificates by login name; the prompt's choices are scripted.
class CertificatePrincipal : public TZarnPrincipal {
public:
    // The script is static because the principal is created by a registered factory and the tests
    // never hold the instance. For the same reason it outlives a test, and SetUp has to clear it.
    static inline std::deque<QString> Choices;  // what the prompt gives, in order
    static inline QStringList Holders;          // login names with a certificate
    // Counts every call of SelectCertificate, including those that find no choice left.
    static inline int Prompts = 0;
    // Certificate DN -> the login name it was issued for.
    static inline QMap<QString, QString> Table;

    // Takes one scripted choice per call. An empty script returns an empty string, which stands
    // for a prompt closed without choosing a certificate.
    QString SelectCertificate() override
    {
        ++Prompts;
        if (Choices.empty())
            return {};
        const QString dn = Choices.front();
        Choices.pop_front();
        return dn;
    }
    bool HasCertificate(const QString& loginName, bool) override { return Holders.contains(loginName); }
    // A strict match accepts only the login name that the certificate was issued for. A loose one
    // also accepts any login name in Holders, whatever the certificate. With tp-b and tp-c as
    // holders and a certificate issued for tp-c, a strict match against tp-b fails and a loose one
    // succeeds. An unknown DN gives an empty table value and so matches no named login.
    bool MatchCertificate(const QString& dn, const QString& loginName, bool strict) override
    {
        return Table.value(dn) == loginName || (!strict && Holders.contains(loginName));
    }
};

// Fixture for the account choice. The dialog, the globals and the scripted principal are shared by
// the whole process, so SetUp and TearDown both put them into a known state; a test must not
// depend on what another one left there.
class SwitchAccountDialogTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        TZarnSytemConfig::SetInstance(config.get());
        config->Load();
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        // Start from a user without accounts, whatever the seed gives.
        exec(QStringLiteral("delete from UserAccount"));
        userId = 1;
        TZarnGlobals::Instance().CurrentUserId = userId;
        // The tests use -1 as the value for no current account and compare against it after a
        // refused or cancelled choice.
        TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
        ZarnMessageBox::ClearLastShown();
        CertificatePrincipal::Choices.clear();
        CertificatePrincipal::Holders.clear();
        CertificatePrincipal::Table.clear();
        CertificatePrincipal::Prompts = 0;
        // Comes last because the account helper must exist before the dialog receives a pointer to
        // it.
        dialog().SetAccounts(accounts.get());
    }
    // The dialog instance holds a pointer to this fixture's account helper, so it is released
    // before the helper is destroyed. The principal is unregistered in every case, also after
    // tests that never registered one.
    void TearDown() override
    {
        TSwitchAccountDialog::ReleaseInstance();
        TZarnPrincipal::UnregisterClass();
        TZarnSytemConfig::SetInstance(nullptr);
        TZarnGlobals::Instance().CurrentUserId = -1;
        TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    }

    static TSwitchAccountDialog& dialog() { return TSwitchAccountDialog::Instance(); }
    void exec(const QString& sql) { tabledb::Query(dm->Database(), sql).exec(); }
    // The list is ordered by taxpayer ID.
    QString addAccount(const QString& name, const QString& taxpayerId, const QString& loginName)
    {
        // Two steps: the account is inserted, then linked to the test user. The returned ID is
        // what the tests later compare with the current account.
        const QString id = accounts->InsertAccount(name, taxpayerId, QStringLiteral("0"), loginName, QString());
        accounts->LinkUserAccount(userId, id);
        return id;
    }
    // Must run before SelectAccount: it switches the setting on, reloads the configuration so that
    // the setting is seen, and registers the scripted principal. The tests fill in its
    // certificates themselves.
    void certificateLogin()
    {
        setRow(0, QStringLiteral("SYSTEM.CHECKCAONLOGIN"), QStringLiteral("1"), QStringLiteral("0"));
        config->Load();
        TZarnPrincipal::RegisterClass([] { return std::make_unique<CertificatePrincipal>(); });
    }
    static QString current() { return TZarnGlobals::Instance().CurrentAccountId; }

    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    qint32 userId = 1;
};

TEST_F(SwitchAccountDialogTest, TheDialogIsOneInstance)
{
    // Compares addresses, so two equal but separate dialogs would not pass.
    EXPECT_EQ(&TSwitchAccountDialog::Instance(), &TSwitchAccountDialog::Instance());
    EXPECT_EQ(dialog().windowTitle(), QStringLiteral("选择企业帐号"));
    EXPECT_EQ(dialog().btnAccountManager()->text(), QStringLiteral("帐号管理"));
    EXPECT_TRUE(dialog().btnAccountManager()->isEnabled());
}

// With no account the user is asked whether to add one. Both answers are tried, and neither may
// leave an account chosen when nothing was added.
TEST_F(SwitchAccountDialogTest, NoAccountAsksToAddOneAndChoosesNothing)
{
    // The answer is prepared beforehand because the question comes up inside SelectAccount, which
    // does not return until it is answered.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(dialog().SelectAccount());
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您还没有任何企业帐号信息，现在需要新增一个吗？"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("用户登录"));
    EXPECT_EQ(current(), QStringLiteral("-1"));
    EXPECT_FALSE(dialog().isVisible());

    // Yes opens the account manager; closed without a change, nothing is chosen.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    QString opened;
    // The handler is installed before SelectAccount, which blocks while the window is open; the
    // handler is what closes it. The window's name is kept in a variable of the test and compared
    // after the return.
    WhenModal([&opened](QWidget* w) {
        opened = w->objectName();
        qobject_cast<TAccountManagerForm*>(w)->btnClose()->click();
    });
    EXPECT_FALSE(dialog().SelectAccount());
    EXPECT_EQ(opened, QStringLiteral("TAccountManagerForm"));
    EXPECT_EQ(current(), QStringLiteral("-1"));
}

// Goes the whole way from the question to a chosen account: Yes opens the manager, the query
// downloads the account from the back end, and closing the manager lets SelectAccount take the new
// account.
TEST_F(SwitchAccountDialogTest, AnAccountMadeInTheManagerIsChosen)
{
    RegisterProgressWindow();
    BackendServer backend;
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), backend.BaseUrl(), QString());
    config->Load();
    TZarnMiscHelper misc(*dm);
    // The services include a pointer to the local misc object, so they are emptied again at the
    // end of the test.
    TAccountManagerForm::SetServices({accounts.get(), nullptr, &misc});
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    WhenModal([](QWidget* w) {
        auto* manager = qobject_cast<TAccountManagerForm*>(w);
        ASSERT_NE(manager, nullptr);
        // With no account to show, the manager must open ready for a new one.
        EXPECT_TRUE(manager->NewMode());
        manager->edtTPLN()->setText(QStringLiteral("tp-demo"));
        manager->edtTPPWD()->setText(QStringLiteral("tp123"));
        // Prepared only here because a prepared answer serves a single box: the Yes set above has
        // been used by the question that opened this window.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);  // the download's success message
        manager->btnQuery()->click();
        manager->btnClose()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    const QString id = accounts->GetAccountIDByLoginName(QStringLiteral("tp-demo"), QStringLiteral("0"));
    // Needed for the next line to mean anything. A failed lookup gives -1, which is also the value
    // of the current account before a choice, so the two would compare equal without a new
    // account.
    EXPECT_NE(id, QStringLiteral("-1"));
    EXPECT_EQ(current(), id);
    TAccountManagerForm::SetServices({});
}

TEST_F(SwitchAccountDialogTest, OneAccountIsChosenWithoutTheDialog)
{
    const QString id = addAccount(QStringLiteral("甲公司"), QStringLiteral("91110108MA01K7XG3T"),
                                  QStringLiteral("tp-a"));
    // A dialog shown here would wait for an answer that never comes.
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(current(), id);
    // The dialog reports the account too, although it was never shown.
    EXPECT_EQ(dialog().AccountId(), id);
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
}

// With certificate login even a single account is not taken without a matching certificate. The
// three parts share one account and differ in what the prompt returns: its own certificate, none,
// and two that do not belong to it.
TEST_F(SwitchAccountDialogTest, OneAccountWithCertificateLoginNeedsItsCertificate)
{
    certificateLogin();
    const QString id = addAccount(QStringLiteral("甲公司"), QStringLiteral("91110108MA01K7XG3T"),
                                  QStringLiteral("tp-a"));

    // A certificate of this account's login name: chosen, no dialog.
    CertificatePrincipal::Holders = {QStringLiteral("tp-a")};
    // The second certificate belongs to another login name, and the one used further down as the
    // second wrong choice is not in the table at all. Both must be refused.
    CertificatePrincipal::Table = {{QStringLiteral("CN=甲"), QStringLiteral("tp-a")},
                                   {QStringLiteral("CN=乙"), QStringLiteral("tp-other")}};
    CertificatePrincipal::Choices = {QStringLiteral("CN=甲")};
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_EQ(current(), id);
    EXPECT_EQ(CertificatePrincipal::Prompts, 1);

    // No certificate chosen in the prompt: nothing chosen.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    // The first part has used up its only choice already; clearing makes the empty prompt
    // explicit.
    CertificatePrincipal::Choices.clear();
    EXPECT_FALSE(dialog().SelectAccount());
    EXPECT_EQ(current(), QStringLiteral("-1"));

    // Certificates of someone else: retry, then cancel.
    CertificatePrincipal::Choices = {QStringLiteral("CN=乙"), QStringLiteral("CN=丙")};
    // The expected course is: first certificate, mismatch, prepared Retry, second certificate,
    // mismatch, Cancel in the real box. That makes two prompts. The account's login name is still
    // in Holders, so a loose match would accept either certificate; the refusal shows that a
    // strict one is used.
    CertificatePrincipal::Prompts = 0;
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Retry);  // the first mismatch
    WhenModal([](QWidget* w) {                           // the second one, shown
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(dialog().SelectAccount());
    EXPECT_EQ(CertificatePrincipal::Prompts, 2);
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("您选择的证书与您的企业帐号不符，点击＂重试＂重新选择证书或取消"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("选择证书"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
    EXPECT_EQ(current(), QStringLiteral("-1"));
}

TEST_F(SwitchAccountDialogTest, CertificateLoginTakesTheAccountOfTheChosenCertificate)
{
    certificateLogin();
    addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    const QString third = addAccount(QStringLiteral("丙公司"), QStringLiteral("T3"), QStringLiteral("tp-c"));
    // The first account has no certificate, and the holders are listed in a different order from
    // the accounts, so a choice by position would not give the right result.
    CertificatePrincipal::Holders = {QStringLiteral("tp-c"), QStringLiteral("tp-b")};
    CertificatePrincipal::Table = {{QStringLiteral("CN=乙"), QStringLiteral("tp-b")},
                                   {QStringLiteral("CN=丙"), QStringLiteral("tp-c")}};
    // This round serves to fill the account list, which the direct calls below search. Cancelling
    // leaves no account chosen.
    WhenModal([](QWidget* w) { qobject_cast<TSwitchAccountDialog*>(w)->btnCancel()->click(); });
    EXPECT_FALSE(dialog().SelectAccount());  // fills the list
    struct Case {
        const char* name;
        QString dn;
        QString expected;  // empty: no account matches
    } cases[] = {
        {"the third account's certificate", QStringLiteral("CN=丙"), third},
        {"the second account's certificate", QStringLiteral("CN=乙"), second},
        {"a certificate of no listed account", QStringLiteral("CN=丁"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case on the first account, which none of them expects, so a match cannot be
        // left over from the case before.
        dialog().lstAccount()->setCurrentIndex(0);
        // For the third account's certificate a loose comparison would accept the second account
        // as well, because its login name is also a holder. The value checked below tells the two
        // apart.
        EXPECT_EQ(dialog().MatchCertificateAccount(c.dn), !c.expected.isEmpty());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(dialog().ListValue(), c.expected);
        }
    }

    // The automatic choice follows the certificate picked in the prompt.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    CertificatePrincipal::Choices = {QStringLiteral("CN=丙")};
    // Runs on the list filled above: the scripted prompt supplies the certificate and its account
    // becomes current without anyone pressing OK.
    EXPECT_TRUE(dialog().AutoSelectAccount());
    EXPECT_EQ(current(), third);
}

// Three rounds with the same two accounts: OK on a changed selection, Cancel after a changed
// selection, and OK without touching the list.
TEST_F(SwitchAccountDialogTest, SeveralAccountsShowTheDialog)
{
    const QString first = addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));

    // OK takes the account chosen in the list.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->lstAccount()->count(), 2);
        // With no current account the list starts on the first entry, the one with the lowest
        // taxpayer ID.
        EXPECT_EQ(d->lstAccount()->currentText(), QStringLiteral("甲公司"));
        EXPECT_TRUE(d->btnOK()->isEnabled());
        d->lstAccount()->setCurrentIndex(1);
        d->btnOK()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_EQ(current(), second);

    // Cancel keeps the account that was current.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        // Moves to the other account before cancelling. Without this move, a dialog that wrongly
        // stored its selection on Cancel would not be noticed.
        d->lstAccount()->setCurrentIndex(0);
        d->btnCancel()->click();
    });
    EXPECT_FALSE(dialog().SelectAccount());
    EXPECT_EQ(current(), second);

    // OK with nothing current before and a choice kept gives the first.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    WhenModal([](QWidget* w) { qobject_cast<TSwitchAccountDialog*>(w)->btnOK()->click(); });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_EQ(current(), first);
}

// The list is filled again when the account window returns: an account
// deleted there is no longer offered (choosing it would log in to an account
// that is gone), and the account chosen before stays chosen.
TEST_F(SwitchAccountDialogTest, TheListFollowsTheAccountWindow)
{
    TZarnMiscHelper misc(*dm);
    TAccountManagerForm::SetServices({accounts.get(), nullptr, &misc});
    // The guard also runs when an ASSERT leaves the test early. It was created after misc and is
    // therefore destroyed before it, so the manager and its services are gone while the object
    // they point to still exists.
    const auto restore = qScopeGuard([] {
        TAccountManagerForm::ReleaseInstance();
        TAccountManagerForm::SetServices({});
    });
    addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    const QString third = addAccount(QStringLiteral("丙公司"), QStringLiteral("T3"), QStringLiteral("tp-c"));
    QStringList listed;
    QString chosenAfter;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        // Chooses the last of three accounts, so that deleting the middle one shifts its position
        // from index 2 to index 1.
        d->lstAccount()->setCurrentIndex(2);
        // Has to be installed before the button is clicked, because the click does not return
        // until the account window is closed.
        WhenModal([&](QWidget* window) {
            ASSERT_NE(qobject_cast<TAccountManagerForm*>(window), nullptr);
            // Deletes through the helper, behind the window's back, so the dialog can learn of it
            // only by reading the accounts again.
            accounts->DeleteAccount(second, true);
            qobject_cast<TAccountManagerForm*>(window)->btnClose()->click();
        });
        QTest::mouseClick(d->btnAccountManager(), Qt::LeftButton);
        for (int i = 0; i < d->lstAccount()->count(); ++i)
            listed << d->lstAccount()->itemText(i);
        // The chosen account must be found again by identity. Keeping index 2 would point past the
        // end of the shortened list.
        chosenAfter = d->lstAccount()->currentText();
        d->btnOK()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_EQ(listed, (QStringList{QStringLiteral("甲公司"), QStringLiteral("丙公司")}));
    EXPECT_EQ(chosenAfter, QStringLiteral("丙公司"));
    EXPECT_EQ(current(), third);
}

TEST_F(SwitchAccountDialogTest, CertificateLoginEnablesOkOnlyForAnAccountWithACertificate)
{
    certificateLogin();
    addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    CertificatePrincipal::Holders = {QStringLiteral("tp-b")};
    // The flags start with the opposite of what is expected, so the test fails if the handler
    // never runs.
    bool okForFirst = true;
    bool okForSecond = false;
    bool closedOnInvalid = true;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        // Read before anything is clicked: the list starts on the first account, which has no
        // certificate.
        okForFirst = d->btnOK()->isEnabled();
        // OK on an account without a certificate does not close the dialog.
        d->btnOK()->setEnabled(true);
        d->btnOK()->click();
        closedOnInvalid = !d->isVisible();
        d->lstAccount()->setCurrentIndex(1);
        // Moving to the account with a certificate must enable OK again by itself; the forced
        // state above does not prove this, which is why the first reading is kept separately.
        okForSecond = d->btnOK()->isEnabled();
        d->btnOK()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_FALSE(okForFirst);
    EXPECT_FALSE(closedOnInvalid);
    EXPECT_TRUE(okForSecond);
    EXPECT_EQ(current(), second);
}

// A full name as long as the column holds neither widens the dialog past the
// screen nor its drop-down past its fixed width; Return in the list confirms.
TEST_F(SwitchAccountDialogTest, ALongNameKeepsTheDialogOnTheScreenAndReturnConfirms)
{
    QString longName;
    // The text has 19 characters, so the loop stops after seven repetitions at 133, and the cut
    // below brings the name to exactly 128.
    while (longName.size() < 128)
        longName += QStringLiteral("深圳市南山区科技园示例贸易有限责任公司");
    longName.truncate(128);
    const QString first = addAccount(longName, QStringLiteral("T1"), QStringLiteral("tp-a"));
    addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    bool checked = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        const QRect screen = d->screen()->availableGeometry();
        // Neither its size now nor the size its layout asks for (which a
        // window system may give it) grows with the name.
        EXPECT_LE(d->frameGeometry().width(), screen.width());
        EXPECT_LE(d->width(), 600);
        EXPECT_LE(d->sizeHint().width(), 600);
        // The casts give the list a single element type. All three buttons are checked because an
        // overlong row would push the outermost one out of the window first.
        for (QWidget* button : {static_cast<QWidget*>(d->btnOK()), static_cast<QWidget*>(d->btnCancel()),
                                static_cast<QWidget*>(d->btnAccountManager())}) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_TRUE(button->isVisible());
            // The button's corner is mapped into the dialog's coordinates to prove that it is not
            // cut off by the dialog, then into screen coordinates to prove that it can be reached
            // on the screen.
            EXPECT_TRUE(d->rect().contains(QRect(button->mapTo(d, QPoint(0, 0)), button->size())));
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        }
        EXPECT_EQ(d->lstAccount()->currentText(), longName);
        EXPECT_EQ(d->lstAccount()->width(), 250);
        // The popup has to be open before its window is measured, as the drop-down is laid out
        // when shown.
        d->lstAccount()->showPopup();
        // The drop-down's fixed width, with the frame around its list.
        const int dropDown = d->lstAccount()->view()->window()->width();
        // A range and not one value, since the frame drawn around the list differs between styles;
        // up to five pixels are allowed for it.
        EXPECT_GE(dropDown, 355);
        EXPECT_LE(dropDown, 360);
        // Closed again so that Return goes to the box and confirms the dialog instead of picking
        // an entry in the popup.
        d->lstAccount()->hidePopup();
        // Set after the measurements and before the dialog closes; checked at the end, it shows
        // that the handler got this far.
        checked = true;
        d->lstAccount()->setFocus();
        QTest::keyClick(d->lstAccount(), Qt::Key_Return);
        if (d->isVisible())  // Return did nothing: end the wait
            d->btnCancel()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_TRUE(checked);
    EXPECT_EQ(current(), first);
}

// The drop-down opens under its box and at its left, inside the screen, even
// with a name wider than the screen; the keys start on the list, so Down
// then Return chooses the next account.
TEST_F(SwitchAccountDialogTest, TheListOpensUnderItsBoxAndDownThenReturnChooses)
{
    QString longName;
    while (longName.size() < 128)
        longName += QStringLiteral("深圳市南山区科技园示例贸易有限责任公司");
    longName.truncate(128);
    addAccount(longName, QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    bool checked = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        QComboBox* box = d->lstAccount();
        // The list must have the focus as soon as the dialog opens, otherwise the keys sent
        // further down would go to a button.
        EXPECT_EQ(d->focusWidget(), box);
        box->showPopup();
        QWidget* popup = box->view()->window();
        // Once the popup exists, the view lives in a window of its own. If it still belonged to
        // the dialog, the position checks below would measure the wrong window.
        ASSERT_NE(popup, d);
        EXPECT_TRUE(popup->isVisible());
        // The box is converted to screen coordinates because the popup is a top-level window and
        // its geometry is given in those.
        const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QRect list = popup->geometry();
        EXPECT_EQ(list.left(), boxArea.left());
        // In Qt the bottom of a rectangle is its last row, top plus height minus one. A box at 100
        // with a height of 20 has its bottom at 119, so a popup directly below starts at 120.
        EXPECT_EQ(list.top(), boxArea.bottom() + 1);
        EXPECT_GE(list.width(), 355);
        EXPECT_LE(list.width(), 360);
        EXPECT_TRUE(d->screen()->availableGeometry().contains(list));
        box->hidePopup();
        checked = true;
        // With the popup closed, Down changes the box's selection from the first account to the
        // second, and Return then confirms it. Both keys go to whichever widget has the focus, as
        // they would for a user.
        QTest::keyClick(d->focusWidget(), Qt::Key_Down);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        if (d->isVisible())  // the keys did not choose: end the wait
            d->btnCancel()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_TRUE(checked);
    EXPECT_EQ(current(), second);

    // From the buttons too, Down moves through the accounts.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        // Moves the focus off the list on purpose. Down must still change the account, and not
        // just the focus from button to button.
        d->btnOK()->setFocus();
        QTest::keyClick(d->btnOK(), Qt::Key_Down);
        EXPECT_EQ(d->lstAccount()->currentIndex(), 1);
        // The focus is asked for again because handling Down may have moved it.
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        if (d->isVisible())
            d->btnCancel()->click();
    });
    // The first round left the second account current. Without this reset the last comparison
    // would hold even if the second round chose nothing, and the list might not start on the first
    // entry.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_EQ(current(), second);
}

} // namespace
