// Choosing the current taxpayer account after a login, on a seeded database:
// no account, one account, several, and certificate login.
#include "ModalDriver.h"
#include "ModalResult.h"
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "SystemConfigKey.h"
#include "TAccountDM.h"
#include "TSwitchAccountDialog.h"
#include "TZarnAccountHelper.h"
#include "TZarnPrincipal.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace {

// Certificates by login name; the prompt's choices are scripted.
class CertificatePrincipal : public TZarnPrincipal {
public:
    static inline std::deque<QString> Choices;  // what the prompt gives, in order
    static inline QStringList Holders;          // login names with a certificate
    static inline int Prompts = 0;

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
};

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
        TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
        ZarnMessageBox::ClearLastShown();
        CertificatePrincipal::Choices.clear();
        CertificatePrincipal::Holders.clear();
        CertificatePrincipal::Prompts = 0;
        dialog().SetAccounts(accounts.get());
    }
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
        const QString id = accounts->InsertAccount(name, taxpayerId, QStringLiteral("0"), loginName, QString());
        accounts->LinkUserAccount(userId, id);
        return id;
    }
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
    EXPECT_EQ(&TSwitchAccountDialog::Instance(), &TSwitchAccountDialog::Instance());
    EXPECT_EQ(dialog().windowTitle(), QStringLiteral("选择企业帐号"));
    EXPECT_EQ(dialog().btnAccountManager()->text(), QStringLiteral("帐号管理"));
    EXPECT_FALSE(dialog().btnAccountManager()->isEnabled());
}

TEST_F(SwitchAccountDialogTest, NoAccountAsksToAddOneAndChoosesNothing)
{
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(answer);
        EXPECT_FALSE(dialog().SelectAccount());
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您还没有任何企业帐号信息，现在需要新增一个吗？"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("用户登录"));
        EXPECT_EQ(current(), QStringLiteral("-1"));
        EXPECT_FALSE(dialog().isVisible());
    }
}

TEST_F(SwitchAccountDialogTest, OneAccountIsChosenWithoutTheDialog)
{
    const QString id = addAccount(QStringLiteral("甲公司"), QStringLiteral("91110108MA01K7XG3T"),
                                  QStringLiteral("tp-a"));
    // A dialog shown here would wait for an answer that never comes.
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(current(), id);
    EXPECT_EQ(dialog().AccountId(), id);
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
}

TEST_F(SwitchAccountDialogTest, OneAccountWithCertificateLoginNeedsItsCertificate)
{
    certificateLogin();
    const QString id = addAccount(QStringLiteral("甲公司"), QStringLiteral("91110108MA01K7XG3T"),
                                  QStringLiteral("tp-a"));

    // A certificate of this account's login name: chosen, no dialog.
    CertificatePrincipal::Holders = {QStringLiteral("tp-a")};
    CertificatePrincipal::Choices = {QStringLiteral("CN=甲")};
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_EQ(current(), id);
    EXPECT_EQ(CertificatePrincipal::Prompts, 1);

    // No certificate chosen in the prompt: nothing chosen.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    CertificatePrincipal::Choices.clear();
    EXPECT_FALSE(dialog().SelectAccount());
    EXPECT_EQ(current(), QStringLiteral("-1"));

    // A certificate of someone else: retry, then cancel.
    CertificatePrincipal::Holders = {QStringLiteral("tp-other")};
    CertificatePrincipal::Choices = {QStringLiteral("CN=乙"), QStringLiteral("CN=丙")};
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

TEST_F(SwitchAccountDialogTest, CertificateLoginTakesTheFirstListedAccountWithACertificate)
{
    certificateLogin();
    addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    const QString third = addAccount(QStringLiteral("丙公司"), QStringLiteral("T3"), QStringLiteral("tp-c"));
    CertificatePrincipal::Holders = {QStringLiteral("tp-c"), QStringLiteral("tp-b")};
    // Several accounts: the dialog, with the list filled; cancelled.
    QString matched;
    WhenModal([&matched](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->MatchCertificateAccount());
        matched = d->ListValue();
        d->btnCancel()->click();
    });
    EXPECT_FALSE(dialog().SelectAccount());
    EXPECT_EQ(matched, second);
    EXPECT_EQ(current(), QStringLiteral("-1"));

    // The certificate chosen in the prompt is that of the third account.
    dialog().lstAccount()->setCurrentIndex(2);
    EXPECT_EQ(dialog().ListValue(), third);
    CertificatePrincipal::Choices = {QStringLiteral("CN=丙")};
    EXPECT_TRUE(dialog().AutoSelectAccount());
    EXPECT_EQ(current(), second);
}

TEST_F(SwitchAccountDialogTest, SeveralAccountsShowTheDialog)
{
    const QString first = addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));

    // OK takes the account chosen in the list.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->lstAccount()->count(), 2);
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

TEST_F(SwitchAccountDialogTest, CertificateLoginEnablesOkOnlyForAnAccountWithACertificate)
{
    certificateLogin();
    addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString second = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    CertificatePrincipal::Holders = {QStringLiteral("tp-b")};
    bool okForFirst = true;
    bool okForSecond = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TSwitchAccountDialog*>(w);
        okForFirst = d->btnOK()->isEnabled();
        d->lstAccount()->setCurrentIndex(1);
        okForSecond = d->btnOK()->isEnabled();
        d->btnOK()->click();
    });
    EXPECT_TRUE(dialog().SelectAccount());
    EXPECT_FALSE(okForFirst);
    EXPECT_TRUE(okForSecond);
    EXPECT_EQ(current(), second);
}

} // namespace
