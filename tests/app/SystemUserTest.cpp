// The password dialog and the user page against the back-end fixture's
// security service: what reaches the service, what is stored here, and
// what stays as it was when either side refuses.
#include "SharedFixture.h"
#include "AppInstallation.h"
#include "AppServices.h"
#include "InstallationTables.h"
#include "ModalDriver.h"
#include "ModalResult.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "SystemConfigKey.h"
#include "TChangePasswordDialog.h"
#include "TSystemUserFrame.h"
#include "TUserDM.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "TableDatabase.h"
#include "TempRoot.h"
#include "SideWindowsShots.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs the password dialog and the user page against a loopback service and the local user table,
// then checks both sides after an attempt. The shared Installation holds the tables and the
// service; SetUp replaces the service and puts user 1 back to the password "demo" before a test
// acts. An outcome is read from the dialog's result or SaveProfile's return, the last message box,
// the beans the service took and the stored row. A registered user's change goes to the service
// first and into the table second, so a failure in the table calls for a second bean that reverses
// the first.
struct Installation : AppInstallation {
    // A fresh service per test: it keeps the passwords it was given.
    std::unique_ptr<BackendServer> service;
    int seenBeans = 0;

    Installation()
    {
        loadSettings();
        // Assigns a default-built proxy over the singleton, so state left by other users of it in
        // the same process does not reach the calls made here.
        TZarnProxy::Instance() = TZarnProxy();
        AppServices::Create();
    }
    // This body runs before the base class and the members are destroyed, so the dialog goes while
    // the services still exist.
    ~Installation() { TChangePasswordDialog::ReleaseInstance(); }
    void restartService()
    {
        // Dropped first: a plain assignment would build the new service while the old one is still
        // running.
        service.reset();
        service = std::make_unique<BackendServer>();
        seenBeans = 0;
        // The new service may have another address, so the setting is written again after it is
        // built; seenBeans starts over with it.
        tables->config->Set(ConfigKey::SecurityServiceURL, service->BaseUrl());
    }
    // The beans the fixture decoded since the last call.
    QList<QByteArray> newBeans()
    {
        QList<QByteArray> beans;
        // Bean numbers start at 1 and an empty answer ends the scan. With two beans captured and
        // seenBeans at 0 it asks for 1, 2 and 3, returns two beans and leaves seenBeans at 2, so a
        // second call returns just what came later.
        for (QByteArray bean = service->CapturedBean(seenBeans + 1); !bean.isEmpty();
             bean = service->CapturedBean(seenBeans + 1)) {
            beans << bean;
            ++seenBeans;
        }
        return beans;
    }
};

// Both suites reach the same tables through this, so a row changed by one test stays changed until
// SetUp or the test itself puts it back.
Installation& installation() { return SharedFixture<Installation>::Get(); }

// A build variant whose local store refuses the change.
class RefusingPasswordDialog : public TChangePasswordDialog {
public:
    RefusingPasswordDialog() = default;
    // Refuses whatever it is given. The dialog asks this after the service has taken the change,
    // which is what makes an undo necessary.
    bool CanChangeLocally(const QString&, const QString&, const QString&) override { return false; }
};

// The form in which "demo" must appear in a bean. Being a literal, it fails the tests if
// EncryptPassword's result changes, which a value computed by that same function would not do.
const QString kDemoDigest = QStringLiteral("FE01CE2A7FBAC8FAFAED7C982A04E229");

class SystemUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation().restartService();
        ZarnMessageBox::ClearLastShown();
        // The seeded demo user with its password "demo", registered on the
        // service as the test asks.
        TZarnGlobals::Instance().CurrentUserId = 1;
        // Writes to the local table alone; a bean sent from here would be counted by the tests
        // that expect none.
        users().ChangePassword(1, QStringLiteral("demo"), false);
        setRegistered(true);
        // The test of the remembered login turns this on, so it is turned off again for the tests
        // that follow.
        TZarnSytemConfig::Instance()->Set(ConfigKey::RememberPassword, false);
    }
    // Keeps a dialog's typed text, its result, or a RefusingPasswordDialog put in by SetInstance
    // out of the next test.
    void TearDown() override { TChangePasswordDialog::ReleaseInstance(); }

    TZarnUserHelper& users() { return *AppServices::Current()->users; }
    void setRegistered(bool registered)
    {
        // Also resets the name to "demo", which undoes the "ghost" that
        // ServiceRefusalStoresNothingHere writes.
        installation().tables->dm->Database().executeScript(
            QStringLiteral("update \"User\" set RegInServ=%1, UserName='demo' where ID=1").arg(registered ? 1 : 0));
    }
    // Without a box it returns a null string, so the comparison fails instead of reading an empty
    // optional.
    QString shownText() { return ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString(); }
    // Fills the dialog and presses OK; the dialog's result afterwards.
    int changePassword(TChangePasswordDialog& dialog, const char* old, const char* new1, const char* new2)
    {
        // Instance() may return a dialog that was used before; clearing the result makes the
        // returned value speak for this press alone.
        dialog.setResult(mrNone);
        dialog.edtOldPassword()->setText(QString::fromUtf8(old));
        dialog.edtPassword1()->setText(QString::fromUtf8(new1));
        dialog.edtPassword2()->setText(QString::fromUtf8(new2));
        // Set before the press, because the box comes up inside btnOKClick.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog.btnOKClick();
        return dialog.result();
    }
    bool localPasswordIs(const char* password)
    {
        return users().CheckOldPassword(1, QString::fromUtf8(password));
    }
};

} // namespace

TEST_F(SystemUserTest, RefusedInputKeepsTheDialogOpenAndSendsNothing)
{
    // Each case breaks one rule. "abcde" is one character short of six and is confirmed correctly,
    // so the confirmation check cannot be what refuses it.
    struct Case {
        const char* name;
        const char *old, *new1, *new2;
        const char* message;
    } const cases[] = {
        {"wrong old password", "wrong", "secret1", "secret1", "旧密码不正确，密码未修改。"},
        {"five characters", "demo", "abcde", "abcde", "密码长度不足6位，请选择更长的密码。"},
        {"confirmation differs", "demo", "secret1", "secret2", "两次输入的密码不符，请确认后重新输入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZarnMessageBox::ClearLastShown();
        EXPECT_EQ(changePassword(TChangePasswordDialog::Instance(), c.old, c.new1, c.new2), mrNone);
        EXPECT_EQ(shownText(), QString::fromUtf8(c.message));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("修改密码"));
        // Checked in each round: the refusal has to come before the service is called.
        EXPECT_TRUE(installation().newBeans().isEmpty());
        EXPECT_TRUE(localPasswordIs("demo"));
    }
}

TEST_F(SystemUserTest, ShowingTheDialogEmptiesItsBoxes)
{
    TChangePasswordDialog& dialog = TChangePasswordDialog::Instance();
    dialog.edtOldPassword()->setText(QStringLiteral("left over"));
    dialog.show();
    EXPECT_TRUE(dialog.edtOldPassword()->text().isEmpty());
    dialog.edtOldPassword()->setText(QStringLiteral("demo"));
    SaveShot(&dialog, "change-password-dialog");
    EXPECT_EQ(dialog.edtPassword1()->echoMode(), QLineEdit::Password);
    dialog.hide();
}

TEST_F(SystemUserTest, RegisteredUserChangesOnTheServiceThenHere)
{
    TZarnSytemConfig::Instance()->Set(ConfigKey::RememberPassword, true);
    // The blanks around "demo" are dropped before the check and before the digest is made: the
    // bean below holds the digest of the bare word.
    EXPECT_EQ(changePassword(TChangePasswordDialog::Instance(), " demo ", "secret1", "secret1"), mrOk);
    EXPECT_EQ(shownText(), QStringLiteral("密码修改成功，请小心保管新密码！"));
    const auto beans = installation().newBeans();
    ASSERT_EQ(beans.size(), 1);
    EXPECT_TRUE(beans[0].contains("<action>modifyPassword</action>"));
    EXPECT_TRUE(beans[0].contains(kDemoDigest.toLatin1()));
    EXPECT_TRUE(beans[0].contains(TUserDM::EncryptPassword(QStringLiteral("secret1")).toLatin1()));
    EXPECT_TRUE(localPasswordIs("secret1"));
    // The remembered login follows, in its stored form.
    EXPECT_EQ(TZarnSytemConfig::Instance()->Text(ConfigKey::LoginPassword),
              TUserDM::EncryptPassword(QStringLiteral("secret1")));
}

TEST_F(SystemUserTest, UnregisteredUserChangesHereWithoutTheService)
{
    setRegistered(false);
    EXPECT_EQ(changePassword(TChangePasswordDialog::Instance(), "demo", "secret1", "secret1"), mrOk);
    EXPECT_EQ(shownText(), QStringLiteral("密码修改成功，请小心保管新密码！"));
    // The registration flag in the user's row decides this; with it at 0 the local change is the
    // whole job.
    EXPECT_TRUE(installation().newBeans().isEmpty());
    EXPECT_TRUE(localPasswordIs("secret1"));
}

TEST_F(SystemUserTest, ServiceRefusalKeepsTheDialogOpenWithTheServicesMessage)
{
    // Here the password is "other12"; the service still has the demo digest.
    users().ChangePassword(1, QStringLiteral("other12"), false);
    // The dialog's own check passes because "other12" is right here; the refusal comes from the
    // service, which compares with its own digest.
    EXPECT_EQ(changePassword(TChangePasswordDialog::Instance(), "other12", "secret1", "secret1"), mrNone);
    EXPECT_EQ(shownText(), QStringLiteral("原密码错误"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("修改用户密码出错"));
    // One bean, not two: the service changed nothing, so there is nothing to undo.
    EXPECT_EQ(installation().newBeans().size(), 1);
    EXPECT_TRUE(localPasswordIs("other12"));
}

TEST_F(SystemUserTest, LocalRefusalAfterTheServiceChangedIsUndoneThere)
{
    auto* dialog = new RefusingPasswordDialog;
    TChangePasswordDialog::SetInstance(dialog);
    // The dialog closes with mrOk although the password stays; the beans and the last check show
    // what really happened.
    EXPECT_EQ(changePassword(TChangePasswordDialog::Instance(), "demo", "secret1", "secret1"), mrOk);
    const auto beans = installation().newBeans();
    ASSERT_EQ(beans.size(), 2);
    const QByteArray demo = kDemoDigest.toLatin1();
    const QByteArray secret = TUserDM::EncryptPassword(QStringLiteral("secret1")).toLatin1();
    // Forward, then back: old and new change places.
    const auto param = [](const QByteArray& bean, const char* name) {
        const QByteArray open = QByteArray("<") + name + '>';
        // For "<a>xy</a>" and the name "a", the value starts at 3 and the next '<' is at 5, so two
        // characters are returned. The tag has to be present.
        const qsizetype from = bean.indexOf(open) + open.size();
        return bean.mid(from, bean.indexOf('<', from) - from);
    };
    EXPECT_EQ(param(beans[0], "encryptedOldLoginPassword"), demo);
    EXPECT_EQ(param(beans[0], "encryptedNewLoginPassword"), secret);
    // The undo must name the new password as the old one, since that is what the service holds by
    // now.
    EXPECT_EQ(param(beans[1], "encryptedOldLoginPassword"), secret) << beans[1].toStdString();
    EXPECT_EQ(param(beans[1], "encryptedNewLoginPassword"), demo);
    // The service took the undo: no message about it.
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    EXPECT_TRUE(localPasswordIs("demo"));
}

TEST_F(SystemUserTest, LocalFailureAfterTheServiceChangedIsUndoneThere)
{
    // The user table refuses the write after the service has taken the change.
    tabledb::Database& database = installation().tables->dm->Database();
    // The trigger fires just for updates that name the Password column; raise(abort) makes such a
    // statement fail and leaves the row unchanged.
    database.executeScript(QStringLiteral(
        "create trigger refuse_password before update of Password on \"User\" "
        "begin select raise(abort, 'disk full'); end;"));
    // The result is kept so that the trigger can be dropped before the checks. Left in place, it
    // would also stop the ChangePassword in the next SetUp, as the tables are shared.
    const int result = changePassword(TChangePasswordDialog::Instance(), "demo", "secret1", "secret1");
    database.executeScript(QStringLiteral("drop trigger refuse_password"));
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(shownText(), QStringLiteral("密码修改失败！"));
    const auto beans = installation().newBeans();
    ASSERT_EQ(beans.size(), 2);
    EXPECT_TRUE(beans[1].contains(QByteArray("<encryptedNewLoginPassword>") + kDemoDigest.toLatin1()));
    EXPECT_TRUE(localPasswordIs("demo"));
}

namespace {

class SystemUserFrameTest : public SystemUserTest {
protected:
    void SetUp() override
    {
        SystemUserTest::SetUp();
        frame = std::make_unique<TSystemUserFrame>();
        // Activation loads the rows from the table, so it has to follow the base SetUp that
        // restores the user.
        frame->SetActive(true);
    }
    void set(const char* row, const char* text) { frame->RowEditor(QLatin1String(row))->setText(QString::fromUtf8(text)); }
    QString row(const char* row) { return frame->RowEditor(QLatin1String(row))->text(); }
    // Reads the profile again on each call, so it shows what was stored and not what the editors
    // hold.
    std::unique_ptr<TZarnUserProfile> stored() { return users().GetUserProfile(1); }

    std::unique_ptr<TSystemUserFrame> frame;
};

} // namespace

TEST_F(SystemUserFrameTest, ActivationLoadsTheRows)
{
    EXPECT_EQ(row("cxvgUserProfileName"), QStringLiteral("演示用户"));
    EXPECT_EQ(row("cxvgUserProfileEmail"), QStringLiteral("demo@example.com"));
    EXPECT_EQ(row("cxvgUserProfileLoginName"), QStringLiteral("demo"));
    EXPECT_EQ(row("cxvgUserProfileCompany"), QStringLiteral("演示企业"));
    frame->resize(560, 520);
    frame->show();
    SaveShot(frame.get(), "system-user-frame");
    set("cxvgUserProfileName", "改过");
    // Leaving the page drops the unsaved edit and shows the stored name again.
    frame->SetActive(false);
    EXPECT_EQ(row("cxvgUserProfileName"), QStringLiteral("演示用户"));
}

TEST_F(SystemUserFrameTest, RefusedFieldsStoreNothing)
{
    struct Case {
        const char* row;
        const char* text;
        const char* message;
    } const cases[] = {
        {"cxvgUserProfileName", " ", "姓名不能为空。"},
        {"cxvgUserProfileEmail", "not-an-address", "电子邮箱地址格式错误。"},
        {"cxvgUserProfileMobilePhone", "1390000", "手机号码不足11位。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Brings back the stored values; otherwise the blank name of the first case would be
        // refused again in the second, with the wrong message.
        frame->LoadProfile();
        set("cxvgUserProfileAddress", "changed");
        set(c.row, c.text);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        EXPECT_FALSE(frame->SaveProfile());
        EXPECT_EQ(shownText(), QString::fromUtf8(c.message));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
        EXPECT_TRUE(installation().newBeans().isEmpty());
        // The address was changed to an acceptable value along with the bad field, so an empty one
        // shows that nothing was saved in part.
        EXPECT_TRUE(stored()->address.isEmpty());
    }
}

TEST_F(SystemUserFrameTest, RegisteredUserSavesOnTheServiceThenHere)
{
    set("cxvgUserProfileMobilePhone", "13900000001");
    set("cxvgUserProfileAddress", "上海");
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame->btnApply()->click();
    EXPECT_EQ(shownText(), QStringLiteral("用户信息保存成功。"));
    const auto beans = installation().newBeans();
    ASSERT_EQ(beans.size(), 1);
    EXPECT_TRUE(beans[0].contains("<action>modifyUser</action>"));
    EXPECT_TRUE(beans[0].contains("13900000001"));
    ASSERT_NE(frame->LastReply(), nullptr);
    EXPECT_EQ(frame->LastReply()->Service.ReplyCode, QStringLiteral("0"));
    EXPECT_EQ(stored()->mobile, QStringLiteral("13900000001"));
    EXPECT_EQ(stored()->address, QStringLiteral("上海"));
    // SetUp does not restore these two fields, and other tests expect an empty address, so the
    // test clears them itself.
    users().UpdateUser(1, [&] { auto p = stored(); p->address.clear(); p->mobile.clear(); return *p; }());
}

TEST_F(SystemUserFrameTest, ServiceRefusalStoresNothingHere)
{
    // The service knows "demo" but not "ghost", so the request arrives there, is counted as a
    // bean, and is refused.
    installation().tables->dm->Database().executeScript(QStringLiteral("update \"User\" set UserName='ghost' where ID=1"));
    set("cxvgUserProfileAddress", "上海");
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(frame->SaveProfile());
    EXPECT_EQ(shownText(), QStringLiteral("用户不存在"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("修改用户信息出错"));
    EXPECT_EQ(installation().newBeans().size(), 1);
    EXPECT_TRUE(stored()->address.isEmpty());
}

// Without the service the box names the network, not a bare error.
TEST_F(SystemUserFrameTest, AnUnreachableServiceIsNamedAndNothingIsStored)
{
    TZarnSytemConfig& config = *installation().tables->config;
    const QString address = config.Text(ConfigKey::SecurityServiceURL);
    // Just the configured address changes; the fixture's service keeps running, and the old
    // address returns right after the call.
    config.Set(ConfigKey::SecurityServiceURL, QStringLiteral("http://127.0.0.1:%1/zarn").arg(FreeLoopbackPort()));
    set("cxvgUserProfileAddress", "上海");
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(frame->SaveProfile());
    config.Set(ConfigKey::SecurityServiceURL, address);
    EXPECT_EQ(shownText(), QStringLiteral("修改用户信息错误：网络连接失败，请检查网络设置或稍候再试。用户信息未保存。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("修改用户信息出错"));
    EXPECT_TRUE(stored()->address.isEmpty());
}

TEST_F(SystemUserFrameTest, UnregisteredUserWithEmptyMobileSavesHereOnly)
{
    setRegistered(false);
    set("cxvgUserProfileMobilePhone", "   ");
    set("cxvgUserProfileWorkPhone", "010-5555");
    // A mobile number of blanks counts as empty, which is allowed and stored as empty, while a
    // number that is too short is refused.
    EXPECT_TRUE(frame->SaveProfile());
    EXPECT_TRUE(installation().newBeans().isEmpty());
    EXPECT_EQ(stored()->workPhone, QStringLiteral("010-5555"));
    EXPECT_TRUE(stored()->mobile.isEmpty());
    users().UpdateUser(1, [&] { auto p = stored(); p->workPhone.clear(); return *p; }());
}

TEST_F(SystemUserFrameTest, ResetReloadsAfterAsking)
{
    set("cxvgUserProfileName", "改过");
    // With No the edited name must survive; with Yes, further down, the stored one comes back.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    frame->btnReset()->click();
    EXPECT_EQ(row("cxvgUserProfileName"), QStringLiteral("改过"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    // The reset's question is answered here; its notice is closed as a user would.
    WhenModal([](QWidget* notice) { modal_driver::Refuse(notice); });
    frame->btnReset()->click();
    EXPECT_EQ(row("cxvgUserProfileName"), QStringLiteral("演示用户"));
    EXPECT_EQ(shownText(), QStringLiteral("用户信息已恢复为上次保存的状态。"));
}
