// Registration from the login window and the password fetch, against the
// back-end fixture's security service on 127.0.0.1.
#include "BoxCloser.h"
#include "ModalResult.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "TFetchPwdDialog.h"
#include "TAccountDM.h"
#include "TUserDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnUserHelper.h"
#include "TZarnUserRegisterWizrdForm.h"
#include "TZarnXMLBeanParser.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Fixture that wires the registration wizard's helpers to the test database and points the
// configuration at a local back end. A test usually opens the wizard, fills it, calls Finish and
// then looks at what is left behind: the last message box, the User table and the request that the
// back end captured. The configuration is shared by the helpers and the wizard and can be pointed
// elsewhere in the middle of a test.
class RegistrationTest : public ShellFixture {
protected:
    // The base SetUp comes first because the database, the configuration and the temporary folder
    // used below are inherited. The helpers are then built in order of dependence: the user helper
    // takes the account helper, which takes its data module. The agreement file must exist before
    // a wizard is constructed, since a missing one makes the constructor throw.
    void SetUp() override
    {
        ShellFixture::SetUp();
        pointAt(backend.BaseUrl());
        TZarnSytemConfig::SetInstance(config.get());
        setRegionRoot(QStringLiteral("44"));
        userDM = std::make_unique<TUserDM>(dm->Database(), ZarnSecrets::Current().LegacyPasswordKey);
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        users = std::make_unique<TZarnUserHelper>(*userDM, *globals, config.get(), accounts.get());
        root.writeFile(QStringLiteral("bin/RegProtocol.txt"), "注册协议：测试文本");
        ZarnMessageBox::ClearLastShown();
    }
    // The wizard was given references to the user helper and the configuration, so it goes first,
    // while both still exist. After that the global configuration pointer is withdrawn.
    void TearDown() override
    {
        wizard.reset();
        TZarnSytemConfig::SetInstance(nullptr);
    }

    // Load has to follow the row change, or the configuration would keep the address it read
    // before. Tests also call this with a wizard already open, to make the service disappear
    // between the region list and the registration.
    void pointAt(const QString& url)
    {
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLSECURITY"), url, url);
        config->Load();
    }
    // Writes straight to the SystemConfig table and does no Load, unlike pointAt. The test with
    // root 99 relies on the new value taking effect without one.
    void setRegionRoot(const QString& id)
    {
        tabledb::Query q(dm->Database(),
                         QStringLiteral("update SystemConfig set Value = :v where Category = 'SYSTEM' and Name = 'REGIONID'"));
        q.bind(QStringLiteral("v"), id);
        q.exec();
    }
    // Replaces the wizard of an earlier call, so a reference returned before is dangling
    // afterwards. Mode and LocalUserId are set before PrepareShow because that call fills the
    // fields from the local user in the ExistsUserReg case. The check is an EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    TZarnUserRegisterWizrdForm& openWizard(const QString& mode = QStringLiteral("NewUserReg"), qint32 userId = -1)
    {
        wizard = std::make_unique<TZarnUserRegisterWizrdForm>(*users, *config,
                                                              root.folder(QStringLiteral("bin")) + QStringLiteral("RegProtocol.txt"));
        wizard->Mode = mode;
        wizard->LocalUserId = userId;
        EXPECT_TRUE(wizard->PrepareShow());
        return *wizard;
    }
    // Fills in personal data that pass the checks, so that a test can spoil a single field or add
    // the company part. Region index 1 is the entry with ID 6, which the registration request is
    // later expected to carry. Neither company box is ticked here: the caller decides that.
    void fillPersonal(TZarnUserRegisterWizrdForm& w, const QString& email = QStringLiteral("new@example.com"))
    {
        w.edtPassword()->setText(QStringLiteral("secret1"));
        w.edtPasswordConfirm()->setText(QStringLiteral("secret1"));
        w.edtName()->setText(QStringLiteral("新用户"));
        w.edtMobile()->setText(QStringLiteral("13912345678"));
        w.edtEmail()->setText(email);
        w.cbRegion()->setCurrentIndex(1);
    }
    // A count without grouping gives exactly one row even for an empty table, so next is called
    // once. The table name is quoted because USER is a reserved word in standard SQL.
    int userCount()
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from \"User\""));
        q.next();
        return q.value(0).toInt();
    }
    // Gives an empty string when no box has been shown, so a comparison fails with a readable
    // difference instead of reading an empty optional. The text stays from one box to the next;
    // SetUp clears it.
    QString lastText()
    {
        const auto shown = ZarnMessageBox::LastShown();
        return shown ? shown->text : QString();
    }
    // Requests are numbered from 1. Opening the wizard uses number 1 for the region list, so the
    // registration sent by Finish is number 2.
    std::unique_ptr<TZarnCommonXmlBean> lastRequest(int n) { return TZarnXMLBeanParser::ParseBean(backend.CapturedBean(n)); }

    // Declaration order matters: members are destroyed in reverse, so a helper goes before the
    // data modules and helpers it was built on, and the back end outlives them.
    BackendServer backend;
    std::unique_ptr<TUserDM> userDM;
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TZarnUserHelper> users;
    std::unique_ptr<TZarnUserRegisterWizrdForm> wizard;
    BoxCloser boxes;
};

} // namespace

// The number of dashes is the code length minus three, and none when that is zero or less: 440305
// has six characters and gets three dashes, 4403 gets one, while 440, 44 and the empty code get
// none.
TEST(RegionEntryTest, DashesStandForTheCodeBeyondThreeCharacters)
{
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {{"440305", "---南山区"}, {"44", "南山区"}, {"440", "南山区"}, {"4403", "-南山区"}, {"", "南山区"}};
    for (const Case& c : cases)
        EXPECT_EQ(TZarnUserRegisterWizrdForm::RegionEntryText(QLatin1String(c.code), QStringLiteral("南山区")),
                  QString::fromUtf8(c.text))
            << c.code;
}

TEST_F(RegistrationTest, TheWizardListsTheRegionsAndSkipsTheAgreementPage)
{
    TZarnUserRegisterWizrdForm& w = openWizard();
    // ASSERT, because the item checks below make sense only with both regions loaded.
    ASSERT_EQ(w.cbRegion()->count(), 2);
    EXPECT_EQ(w.cbRegion()->itemText(0), QStringLiteral("广东省"));
    EXPECT_EQ(w.cbRegion()->itemText(1), QStringLiteral("---南山区"));
    // The entry's data hold the region ID, which is what a registration sends; the dashed text is
    // for display.
    EXPECT_EQ(w.cbRegion()->itemData(1).toString(), QStringLiteral("6"));
    // No region is preselected, so one that was never chosen can be told apart and refused.
    EXPECT_EQ(w.cbRegion()->currentIndex(), -1);
    EXPECT_EQ(w.memoAgreement()->toPlainText(), QStringLiteral("注册协议：测试文本"));
    // The two boxes exclude each other and switch the inputs.
    w.chkNewCompany()->setChecked(true);
    // Ticking the second box must clear the first and move the enabled inputs from company name to
    // administrator number. The steps below go back again, so the exclusion is seen in both
    // directions.
    w.chkRegisteredCompany()->setChecked(true);
    EXPECT_FALSE(w.chkNewCompany()->isChecked());
    EXPECT_TRUE(w.edtAdminNo()->isEnabled());
    EXPECT_FALSE(w.edtCompany()->isEnabled());
    w.chkNewCompany()->setChecked(true);
    EXPECT_FALSE(w.chkRegisteredCompany()->isChecked());
    EXPECT_FALSE(w.edtAdminNo()->isEnabled());
    EXPECT_TRUE(w.cbRegion()->isEnabled());
}

// Follows a new company through the whole path: form, request, reply, local row and signal. The
// service number expected here is an S followed by the tax number, so 440305000000001 becomes
// S440305000000001.
TEST_F(RegistrationTest, ANewCompanyRegistersAndTheUserIsWrittenAfterwards)
{
    TZarnUserRegisterWizrdForm& w = openWizard();
    // The spy must be connected before Finish, since it records only signals emitted after its
    // creation.
    QSignalSpy registered(&w, &TZarnUserRegisterWizrdForm::registered);
    fillPersonal(w);
    w.chkNewCompany()->setChecked(true);
    w.edtCompany()->setText(QStringLiteral("新企业"));
    w.edtTaxNo()->setText(QStringLiteral("440305000000001"));
    const int before = userCount();
    // On failure the wizard's last message is printed, which tells which check or reply stopped
    // it.
    ASSERT_TRUE(w.Finish()) << lastText().toStdString();
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.at(0).at(0).toString(), QStringLiteral("S440305000000001"));
    // The signal carries the password as typed, whereas the stored row and the request hold the
    // result of EncryptPassword. Comparing with a fresh call works only while that function gives
    // the same output for the same input.
    EXPECT_EQ(registered.at(0).at(1).toString(), QStringLiteral("secret1"));
    EXPECT_EQ(lastText(), QStringLiteral("您已经成功注册服务号码：S440305000000001，\r\n请使用该号码与您刚才输入的密码重新登录系统。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("注册用户"));
    EXPECT_EQ(userCount(), before + 1);
    const auto stored = users->GetUserProfileByLoginName(QStringLiteral("S440305000000001"), 0);
    // A missing row must end the test here, because the next lines dereference the pointer.
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->RegInServ);
    EXPECT_EQ(stored->password, TUserDM::EncryptPassword(QStringLiteral("secret1")));
    const auto request = lastRequest(2);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(backend.CapturedBean(2).contains("<action>registerCustomer</action>"));
    const TItemGroup* user = request->Request.FindGroup(QStringLiteral("ZarnUser"));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Find(QStringLiteral("password"))->GetValue(), TUserDM::EncryptPassword(QStringLiteral("secret1")));
    // The ID of the chosen entry is sent, not its label.
    EXPECT_EQ(request->Request.FindGroup(QStringLiteral("Customer"))->Find(QStringLiteral("regionId"))->GetValue(),
              QStringLiteral("6"));
}

TEST_F(RegistrationTest, AUserOfARegisteredCompanyRegistersUnderItsAdministrator)
{
    TZarnUserRegisterWizrdForm& w = openWizard();
    fillPersonal(w);
    w.edtMobile()->clear();  // blank: not checked, sent empty
    w.chkRegisteredCompany()->setChecked(true);
    // The blanks around the number are deliberate: the request below must carry it trimmed, as
    // demo.
    w.edtAdminNo()->setText(QStringLiteral(" demo "));
    w.edtAdminEmail()->setText(QStringLiteral("demo@example.com"));
    ASSERT_TRUE(w.Finish()) << lastText().toStdString();
    const auto request = lastRequest(2);
    EXPECT_TRUE(backend.CapturedBean(2).contains("<action>registerUser</action>"));
    const TItemGroup* user = request->Request.FindGroup(QStringLiteral("ZarnUser"));
    EXPECT_EQ(user->Find(QStringLiteral("customerCode"))->GetValue(), QStringLiteral("demo"));
    // A blank mobile is still present in the request as an empty value. QString compares null and
    // empty as equal, so either passes.
    EXPECT_EQ(user->Find(QStringLiteral("mobile"))->GetValue(), QString());
    EXPECT_EQ(request->Request.FindGroup(QStringLiteral("AdminUserEmail"))->Find(QStringLiteral("adminUserEmail"))->GetValue(),
              QStringLiteral("demo@example.com"));
    // Nothing typed into the form contains U00105; the number comes from the reply, and the local
    // user must be stored under it.
    EXPECT_NE(users->GetUserProfileByLoginName(QStringLiteral("U00105"), 0), nullptr);
}

// Registers a user who already has a local row. The row has to be updated in place: same ID, new
// login name, no second user.
TEST_F(RegistrationTest, AnExistingLocalUserGetsItsServiceNumber)
{
    TZarnUserProfile local;
    local.userName = QStringLiteral("local1");
    local.password = TUserDM::EncryptPassword(QStringLiteral("old123"));
    local.name = QStringLiteral("本地用户");
    local.email = QStringLiteral("local@example.com");
    local.company = QStringLiteral("本地企业");
    local.workPhone = QStringLiteral("0755-1");
    // The stored region is the dashed display text, the same form as the list entry, which is how
    // PrepareShow can come to select index 1.
    local.region = QStringLiteral("---南山区");
    local.enabled = true;
    const qint32 id = users->InsertUser(local);
    TZarnUserRegisterWizrdForm& w = openWizard(QStringLiteral("ExistsUserReg"), id);
    EXPECT_EQ(w.edtName()->text(), QStringLiteral("本地用户"));
    EXPECT_EQ(w.edtCompany()->text(), QStringLiteral("本地企业"));
    EXPECT_EQ(w.edtCompanyPhone()->text(), QStringLiteral("0755-1"));
    EXPECT_EQ(w.cbRegion()->currentIndex(), 1);
    // The stored password is in encrypted form and is not put into the field, so the user has to
    // type one before Finish can pass.
    EXPECT_TRUE(w.edtPassword()->text().isEmpty());
    w.edtPassword()->setText(QStringLiteral("secret1"));
    w.edtPasswordConfirm()->setText(QStringLiteral("secret1"));
    w.chkNewCompany()->setChecked(true);
    w.edtTaxNo()->setText(QStringLiteral("440305000000002"));
    // Counted after the insert above, so an equal count later means that Finish added no row.
    const int before = userCount();
    ASSERT_TRUE(w.Finish()) << lastText().toStdString();
    EXPECT_EQ(userCount(), before);
    // Looked up by ID because the login name has changed from local1 to the service number.
    const auto updated = users->GetUserProfile(id);
    EXPECT_EQ(updated->userName, QStringLiteral("S440305000000002"));
    EXPECT_TRUE(updated->RegInServ);
}

// Three ways for a registration to fail after the inputs have passed: the service refuses, it
// replies without a user name, or it does not reply. In all three no user may be written and the
// Next button must be usable for another attempt.
TEST_F(RegistrationTest, ARefusedOrUnansweredRegistrationWritesNothing)
{
    struct Case {
        const char* name;
        const char* adminNo;
        const char* email;
        bool unreachable;
        const char* text;
    } cases[] = {
        {"refused", "NOADMIN", "new@example.com", false, "管理员服务号码不存在"},
        {"no user name", "demo", "nouser@example.com", false, "注册失败，请稍后再试"},
        {"no reply", "demo", "new@example.com", true, "注册失败，连接服务器失败，请稍后再试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the working address, since a case that ran before may have left the
        // configuration on a dead port.
        pointAt(backend.BaseUrl());
        TZarnUserRegisterWizrdForm& w = openWizard();
        fillPersonal(w, QLatin1String(c.email));
        w.chkRegisteredCompany()->setChecked(true);
        w.edtAdminNo()->setText(QLatin1String(c.adminNo));
        w.edtAdminEmail()->setText(QStringLiteral("admin@example.com"));
        // The address changes only now because opening the wizard needs the region list. Done
        // earlier, PrepareShow would fail and Finish would never be tested.
        if (c.unreachable)
            pointAt(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
        const int before = userCount();
        EXPECT_FALSE(w.Finish());
        EXPECT_EQ(lastText(), QString::fromUtf8(c.text));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("注册向导"));
        EXPECT_EQ(userCount(), before);
        EXPECT_TRUE(w.btnNext()->isEnabled());
    }
}

// Each case starts from a good form and spoils one input. In the first five neither company box is
// ticked, yet the message must be about the spoiled input; the last two tick a box and leave its
// fields empty.
TEST_F(RegistrationTest, InputsAreCheckedInOrderBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::function<void(TZarnUserRegisterWizrdForm&)> change;
        const char* text;
    } cases[] = {
        {"passwords differ", [](auto& w) { w.edtPasswordConfirm()->setText(QStringLiteral("other12")); },
         "两次输入的密码不符，请确认后重新输入。"},
        {"no name", [](auto& w) { w.edtName()->clear(); }, "姓名不能为空。"},
        {"short mobile", [](auto& w) { w.edtMobile()->setText(QStringLiteral("139")); }, "手机号码不足11位。"},
        {"bad e-mail", [](auto& w) { w.edtEmail()->setText(QStringLiteral("nobody")); }, "电子邮箱地址格式错误。"},
        {"no region", [](auto& w) { w.cbRegion()->setCurrentIndex(-1); }, "区域不能为空"},
        {"no administrator", [](auto& w) { w.chkRegisteredCompany()->setChecked(true); }, "企业服务号码不能为空"},
        {"no company name", [](auto& w) { w.chkNewCompany()->setChecked(true); }, "企业名称不能为空"},
    };
    // Every case opens its own wizard and so asks for the regions once. Seven cases make requests
    // 1 to 7, and number 8 must be empty after the loop; a registration sent by mistake would fill
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZarnUserRegisterWizrdForm& w = openWizard();
        fillPersonal(w);
        c.change(w);
        EXPECT_FALSE(w.Finish());
        EXPECT_EQ(lastText(), QString::fromUtf8(c.text));
        EXPECT_TRUE(w.btnNext()->isEnabled());
    }
    // Only the region lists were asked for.
    EXPECT_TRUE(backend.CapturedBean(int(std::size(cases)) + 1).isEmpty());
}

TEST_F(RegistrationTest, NoRegionsOrNoAgreementFileStopTheWizard)
{
    setRegionRoot(QStringLiteral("99"));
    // Built directly, because openWizard expects PrepareShow to succeed.
    TZarnUserRegisterWizrdForm w(*users, *config, root.folder(QStringLiteral("bin")) + QStringLiteral("RegProtocol.txt"));
    EXPECT_FALSE(w.PrepareShow());
    EXPECT_EQ(lastText(), QStringLiteral("连接服务器失败，暂时不能注册新用户，请稍候再试"));
    // The agreement file is needed by the constructor already, so its absence shows as an
    // exception and not as a message box.
    EXPECT_THROW(TZarnUserRegisterWizrdForm(*users, *config, root.path() + QStringLiteral("missing/RegProtocol.txt")),
                 TZarnException);
}

// Either a mobile number or an e-mail address is enough. The first case gives a single blank as
// the address, which must count as empty.
TEST_F(RegistrationTest, ThePasswordFetchTakesAMobileNumberAlone)
{
    struct Case {
        const char* name;
        const char* mobile;
        const char* email;
        bool unreachable;
        int result;
        const char* text;
    } cases[] = {
        {"nothing", "", " ", false, mrNone, "电子邮箱地址不能为空，请填写。"},
        {"mobile only", "13800000000", "", false, mrOk, "新的密码已经发送到您的电子邮箱，请注意查收邮件。"},
        {"e-mail", "", "demo@example.com", false, mrOk, "新的密码已经发送到您的电子邮箱，请注意查收邮件。"},
        {"unknown", "", "who@example.com", false, mrNone, "没有找到该用户"},
        {"no reply", "", "demo@example.com", true, mrNone, "取回密码失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointAt(c.unreachable ? QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()) : backend.BaseUrl());
        TFetchPwdDialog dialog;
        // Shown with show and not exec, so the click below runs in the test itself without a modal
        // loop.
        dialog.show();
        dialog.edtMobile()->setText(QLatin1String(c.mobile));
        dialog.edtEmail()->setText(QLatin1String(c.email));
        // Gives a known starting value. The cases that expect mrNone then prove that the click did
        // not accept the dialog.
        dialog.setResult(mrNone);
        dialog.btnOK()->click();
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(lastText(), QString::fromUtf8(c.text));
    }
}
