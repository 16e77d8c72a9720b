// The account manager on a seeded database against the back-end fixture:
// new mode, the online query and its import, saving, deleting, and the
// refusals before any call.
#include "AccountPropFixture.h"
#include "AccountWindowScope.h"
#include "BoxCloser.h"
#include "ModalDriver.h"
#include "ModalResult.h"
#include "ProgressWindowAdapter.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "TAccountManagerForm.h"
#include "TAccountPropFrame.h"
#include "TShowProgressForm.h"
#include "TZarnAccountImporter.h"
#include "TUserDM.h"
#include "TZarnPrincipal.h"
#include "TZarnUserHelper.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QFile>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

// Given to the back-end fixture and stored as TAX.ENCRYPTPSW, so that both sides work with the
// same key.
constexpr const char* kTaxKey = "TaxKey01";

// Runs the real window against a local back end. The tests fill the editors and click the buttons,
// then check four places: the database, the message boxes recorded by ZarnMessageBox, the requests
// captured by the back end, and the current account in the globals. User 1 is the one logged on,
// so an account has to be linked to that user to be listed.
class AccountManagerTest : public AccountPropFixture {
protected:
    void SetUp() override
    {
        AccountPropFixture::SetUp();
        RegisterProgressWindow();
        // Makes the fixture's configuration the global instance; the fixture still owns it.
        TZarnSytemConfig::SetInstance(config.get());
        // The server has to be created before its address can be written into the configuration
        // below.
        backend = std::make_unique<BackendServer>(QString::fromLatin1(kTaxKey));
        setRow(0, QStringLiteral("TAX.ENCRYPTPSW"), QString::fromLatin1(kTaxKey), QString());
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), backend->BaseUrl(), QString());
        // The values set above are rows in the database; they take effect when the configuration
        // is loaded again. Tests that change a setting later do the same.
        config->Load();
        // The fixture's own account belongs to nobody; each test links what it needs.
        exec(QStringLiteral("delete from UserAccount"));
        exec(QStringLiteral("delete from Account"));
        exec(QStringLiteral("delete from AccountProp"));
        userDM = std::make_unique<TUserDM>(dm->Database(), ZarnSecrets::Current().LegacyPasswordKey);
        users = std::make_unique<TZarnUserHelper>(*userDM, *globals, config.get(), accounts.get());
        // The form tables' removal as the forms layer installs it: rows now,
        // the files (kept in URL here) for the caller.
        users->SetAccountFormRowsRemover([this](const QString& accountId) {
            // Set by the delete test to make the removal fail before a row is touched.
            if (failFormRemoval)
                throw std::runtime_error("forms locked");
            QStringList files;
            // The paths have to be read before the delete, since they are stored in the very rows
            // that go.
            tabledb::Query q(dm->Database(), QStringLiteral("select URL from Form where AccountID=:a"));
            q.bind(QStringLiteral("a"), accountId);
            while (q.next())
                files.append(q.value(0).toString());
            tabledb::Query del(dm->Database(), QStringLiteral("delete from Form where AccountID=:a"));
            del.bind(QStringLiteral("a"), accountId);
            del.exec();
            return files;
        });
        // Sets the window up for user 1 with no current account, which the globals show as "-1".
        scope = std::make_unique<AccountWindowScope>(TAccountManagerForm::Services{accounts.get(), users.get(), misc.get()},
                                                     config.get(), 1, QStringLiteral("-1"));
        // The record of shown boxes is shared between tests, so boxes from an earlier one have to
        // be cleared.
        ZarnMessageBox::ClearLastShown();
    }
    // Has to be done here: scope is declared before users and backend and would otherwise be
    // destroyed after them, with the window still holding pointers to its services.
    void TearDown() override { scope.reset(); }

    // There is a single window instance, so its state carries over between show and hide within a
    // test.
    static TAccountManagerForm& form() { return TAccountManagerForm::Instance(); }
    // Links the new account to user 1, without which the window would not list it. The default
    // password is the one that the back end accepts for its demo logins.
    QString addAccount(const QString& name, const QString& taxpayerId, const QString& loginName,
                       const QString& stored = QStringLiteral("tp123"))
    {
        const QString id = accounts->InsertAccount(name, taxpayerId, QStringLiteral("0"), loginName, stored);
        accounts->LinkUserAccount(1, id);
        return id;
    }
    // Accounts 甲公司 (tp-a) and 乙公司 (tp-b), the window shown on the first:
    // its ID.
    QString showTwoAccounts()
    {
        // The order matters: the window opens on the account added first, and callers rely on
        // getting the ID of that one.
        const QString a = addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
        addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
        form().show();
        return a;
    }
    // A form row of the account with a real file.
    QString addForm(const QString& accountId)
    {
        // The counter keeps the names apart (form-1.zfd, form-2.zfd), so a test can tell which
        // account's file was deleted.
        const QString path = files.filePath(QStringLiteral("form-%1.zfd").arg(++formFiles));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("form");
        file.close();
        tabledb::Query q(dm->Database(), QStringLiteral("insert into Form (AccountID, FormType, URL) values (:a, 1, :u)"));
        q.bind(QStringLiteral("a"), accountId);
        q.bind(QStringLiteral("u"), path);
        q.exec();
        return path;
    }
    // Goes through the editors and the button, as a user would. Confirmations and the progress
    // window appear inside click(), so their answers have to be prepared before this is called.
    void query(const QString& login, const QString& password)
    {
        form().edtTPLN()->setText(login);
        form().edtTPPWD()->setText(password);
        form().btnQuery()->click();
    }
    // Gives an empty text when no box has been shown, so a missing message fails a comparison
    // instead of reading an empty optional.
    static QString lastText() { return ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString(); }

    std::unique_ptr<AccountWindowScope> scope;
    std::unique_ptr<BackendServer> backend;
    std::unique_ptr<TUserDM> userDM;
    std::unique_ptr<TZarnUserHelper> users;
    // Holds the form files; QTemporaryDir deletes the directory together with the fixture.
    QTemporaryDir files;
    int formFiles = 0;
    bool failFormRemoval = false;
    BoxCloser closer;
};

TEST_F(AccountManagerTest, NoAccountsGivesNewMode)
{
    form().show();
    EXPECT_TRUE(form().NewMode());
    EXPECT_EQ(form().windowTitle(), QStringLiteral("新建企业帐号"));
    for (QLineEdit* edit : {form().edtTPLN(), form().edtTPPWD(), form().edtTPID(), form().edtFullName()})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    // There is nothing to delete yet, while the query has to be available because it is the way to
    // a first account.
    EXPECT_FALSE(form().btnDelete()->isEnabled());
    EXPECT_TRUE(form().btnQuery()->isEnabled());
    EXPECT_EQ(form().SelectedUserType(), QStringLiteral("1"));
    // The property defaults of the definitions are shown.
    EXPECT_FALSE(form().PropFrame()->Rows().empty());
    // The taxpayer number cannot be typed in; the query test shows it being filled in by the
    // download.
    EXPECT_TRUE(form().edtTPID()->isReadOnly());
    EXPECT_EQ(form().edtTPPWD()->echoMode(), QLineEdit::Password);
}

TEST_F(AccountManagerTest, QueryImportsTheAccountWithItsProperties)
{
    form().show();
    query(QStringLiteral("tp-demo"), QStringLiteral("tp123"));
    EXPECT_EQ(lastText(), QStringLiteral("账号信息下载成功！您可以继续填写或修改帐号信息。"));
    const QString id = accounts->GetAccountIDByLoginName(QStringLiteral("tp-demo"), QStringLiteral("0"));
    // "-1" is the answer for an unknown login name. Going on with it would make the checks below
    // meaningless, so the test stops here.
    ASSERT_NE(id, QStringLiteral("-1"));
    EXPECT_EQ(form().CurrentAccountId(), id);
    EXPECT_FALSE(form().NewMode());
    // A successful import has already written to the database, so the window counts as changed
    // before Save is pressed.
    EXPECT_TRUE(form().Changed());
    EXPECT_EQ(accounts->GetTaxPayerID(id), QStringLiteral("440301000000001"));
    EXPECT_EQ(accounts->GetFullName(id), QStringLiteral("深圳示例贸易有限公司"));
    // Stored as typed, because no password encryption has been configured in this test.
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("tp123"));
    EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("QYSDSND"), QStringLiteral("ZSFS")),
              QStringLiteral("查账征收"));
    EXPECT_EQ(accounts->GetUserType(id), QStringLiteral("1"));
    EXPECT_EQ(accounts->GetLinkedAccountIDs(1), TAccountIDs{id});
    EXPECT_EQ(form().edtFullName()->text(), QStringLiteral("深圳示例贸易有限公司"));
    // The editor shows a fixed placeholder in place of the stored password. On saving, that text
    // means that the password was not touched.
    EXPECT_EQ(form().edtTPPWD()->text(), TAccountManagerForm::kPlaceholder);
    EXPECT_EQ(form().gridAccountDBCardView()->rowCount(), 1);
    // Column 1 of the list holds the taxpayer number and column 2 the full name.
    EXPECT_EQ(form().gridAccountDBCardView()->item(0, 1)->text(), QStringLiteral("440301000000001"));
    EXPECT_EQ(form().gridAccountDBCardView()->item(0, 2)->text(), QStringLiteral("深圳示例贸易有限公司"));
    // The request went to the account service with the login, signed and typed.
    const QByteArray request = backend->CapturedBean(1);
    EXPECT_TRUE(request.contains("<handler>Zarn.TaxpayerAccountService</handler>")) << request.constData();
    EXPECT_TRUE(request.contains("<loginName>tp-demo</loginName>"));
    EXPECT_TRUE(request.contains("<userType>1</userType>"));
}

TEST_F(AccountManagerTest, AFailingQueryOrImportLeavesNoRow)
{
    // A reply that came but cannot be read is not blamed on the network.
    const QString unreadable = TZarnAccountImporter::UnreadableReplyText();
    // Each row gives a login that makes the back end fail in one way, and the text the user must
    // then see. The rows cover refusals by the service, an unreachable address, unreadable replies
    // and readable ones whose data is unusable. The name of 244 characters is over the limit of
    // 128 and is refused rather than cut.
    struct Case {
        const char* name;
        QString login;
        QString password;
        bool unreachable;
        QString message;
    } cases[] = {
        {"document without TAX/INFO", QStringLiteral("tp-badinfo"), QStringLiteral("tp123"), false,
         QStringLiteral("下载的号信息存在错误，清咨询税务机构！！")},
        {"wrong password", QStringLiteral("tp-demo"), QStringLiteral("bad"), false, QStringLiteral("纳税人密码错误")},
        {"refused download", QStringLiteral("tp-nodownload"), QStringLiteral("tp123"), false,
         QStringLiteral("账户信息暂不能下载")},
        {"unreachable service", QStringLiteral("tp-demo"), QStringLiteral("tp123"), true,
         QStringLiteral("账号信息下载失败，检查网络设置或咨询税务机关！")},
        {"error code without a message", QStringLiteral("tp-code999"), QStringLiteral("tp123"), false,
         QStringLiteral("调用服务返回错误（错误代码：999）")},
        {"200 accounts in one reply", QStringLiteral("tp-many200"), QStringLiteral("tp123"), false,
         QStringLiteral("下载的号信息存在错误，清咨询税务机构！！")},
        {"no name", QStringLiteral("tp-noname"), QStringLiteral("tp123"), false,
         QStringLiteral("下载的号信息存在错误，清咨询税务机构！！")},
        {"malformed reply", QStringLiteral("tp-malformed"), QStringLiteral("tp123"), false,
         unreadable},
        {"UTF-8 declared, GBK bytes", QStringLiteral("tp-enc-UTF-8-gbkbytes"), QStringLiteral("tp123"), false,
         unreadable},
        {"an encoding the client cannot read", QStringLiteral("tp-enc-ISO-8859-1"), QStringLiteral("tp123"), false,
         unreadable},
        {"name of 244 characters", QStringLiteral("tp-long244"), QStringLiteral("tp123"), false,
         QStringLiteral("下载的企业全称超过128个字符，不能保存，请咨询税务机构！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is written for each case, so the one after the unreachable service gets the
        // working server back. The free loopback port has nobody listening, so the connection
        // fails at once without leaving the machine.
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"),
               c.unreachable ? QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()) : backend->BaseUrl(),
               QString());
        config->Load();
        ZarnMessageBox::ClearLastShown();
        form().show();
        query(c.login, c.password);
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
        // The three tables were emptied in SetUp, so a single row here would be the remains of a
        // half-finished import. It would also take the next case out of new mode.
        EXPECT_EQ(count(QStringLiteral("select count(*) from Account")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserAccount")), 0);
        EXPECT_FALSE(form().Changed());
        // A failed download must not make an account current either.
        EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QStringLiteral("-1"));
        // Hidden so that the next case opens the window anew.
        form().hide();
    }
}

// A reply is read in the encoding it declares: the names stored are the
// names sent.
TEST_F(AccountManagerTest, RepliesAreReadInTheirDeclaredEncoding)
{
    // The last names are other spellings for the GBK family; a client that knew just the standard
    // names would fail on them.
    for (const char* encoding : {"UTF-8", "GBK", "GB2312", "GB18030", "windows-936", "MS936", "CP936"}) {
        SCOPED_TRACE(encoding);
        // Starts each round without accounts, so that the window is in new mode and finds nothing
        // from the round before.
        exec(QStringLiteral("delete from UserAccount"));
        exec(QStringLiteral("delete from Account"));
        exec(QStringLiteral("delete from AccountProp"));
        ZarnMessageBox::ClearLastShown();
        form().show();
        // The end of the login name tells the back end which encoding to use, for example
        // tp-enc-GBK.
        const QString login = QStringLiteral("tp-enc-") + QLatin1String(encoding);
        query(login, QStringLiteral("tp123"));
        EXPECT_EQ(lastText(), QStringLiteral("账号信息下载成功！您可以继续填写或修改帐号信息。"));
        const QString id = accounts->GetAccountIDByLoginName(login, QStringLiteral("0"));
        ASSERT_NE(id, QStringLiteral("-1"));
        // The name is checked in the account row, in the properties and in the editor, because a
        // wrong decoding would spoil the Chinese text in all three.
        EXPECT_EQ(accounts->GetFullName(id), QStringLiteral("编码测试公司"));
        EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("BSRMC")),
                  QStringLiteral("张会计"));
        EXPECT_EQ(accounts->GetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("QYSDSND"), QStringLiteral("ZSFS")),
                  QStringLiteral("查账征收"));
        EXPECT_EQ(form().edtFullName()->text(), QStringLiteral("编码测试公司"));
        form().hide();
    }
}

// User B holds 440301000000001; user A's download of that number, as a new
// account or into an account of its own, writes nothing and leaves B's
// account as it was.
TEST_F(AccountManagerTest, ADownloadOfAnotherAccountsNumberChangesNoAccount)
{
    // This account belongs to user 2, so it does not appear in the window of user 1, yet its
    // number is still taken.
    const QString held = accounts->InsertAccount(QStringLiteral("深圳示例贸易有限公司"), QStringLiteral("440301000000001"),
                                                 QStringLiteral("0"), QStringLiteral("tp-demo"), QStringLiteral("tp123"));
    accounts->LinkUserAccount(2, held);
    accounts->SetAccountProp(held, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRMC"),
                             QStringLiteral("深圳示例贸易有限公司"));
    const QString duplicate = TZarnAccountImporter::DuplicateTaxpayerIdText();
    // Run after each attempt below. It compares the name, login name, number, one property and the
    // link of user 2's account with the values set above.
    const auto unchanged = [&] {
        EXPECT_EQ(accounts->GetFullName(held), QStringLiteral("深圳示例贸易有限公司"));
        EXPECT_EQ(accounts->GetTaxPayerLoginName(held), QStringLiteral("tp-demo"));
        EXPECT_EQ(accounts->GetTaxPayerID(held), QStringLiteral("440301000000001"));
        EXPECT_EQ(accounts->GetAccountProp(held, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRMC")),
                  QStringLiteral("深圳示例贸易有限公司"));
        EXPECT_EQ(accounts->GetLinkedAccountIDs(2), TAccountIDs{held});
    };

    // A new account.
    form().show();
    // User 1 has no linked account, so the window opens in new mode although the Account table is
    // not empty.
    ASSERT_TRUE(form().NewMode());
    query(QStringLiteral("tp-dup"), QStringLiteral("tp123"));
    EXPECT_EQ(lastText(), duplicate);
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
    // The one row is the account of user 2; the refused download added none and linked none to
    // user 1.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Account")), 1);
    EXPECT_TRUE(accounts->GetLinkedAccountIDs(1).empty());
    unchanged();
    form().hide();

    // User A's own account downloading that taxpayer under a new login name.
    const QString mine = addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    // Counted beforehand because the table already holds properties; the download must not change
    // their number.
    const int props = count(QStringLiteral("select count(*) from AccountProp"));
    form().show();
    ASSERT_EQ(form().CurrentAccountId(), mine);
    ZarnMessageBox::ClearLastShown();
    // Agrees in advance to a question about replacing the taxpayer, so that the query reaches the
    // import and is refused there.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    query(QStringLiteral("tp-dup"), QStringLiteral("tp123"));
    EXPECT_EQ(lastText(), duplicate);
    // The name, number and login name of the user's own account stay as well: the refusal comes
    // before any part of the download is stored.
    EXPECT_EQ(accounts->GetFullName(mine), QStringLiteral("甲公司"));
    EXPECT_EQ(accounts->GetTaxPayerID(mine), QStringLiteral("T1"));
    EXPECT_EQ(accounts->GetTaxPayerLoginName(mine), QStringLiteral("tp-a"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), props);
    unchanged();

    // Saving the account afterwards touches only its own row.
    form().edtTPLN()->setText(QStringLiteral("tp-a"));
    form().edtTPPWD()->setText(TAccountManagerForm::kPlaceholder);
    form().btnSave()->click();
    unchanged();
}

// A user's first account becomes the current one as soon as it is
// downloaded and saved, without logging in again.
TEST_F(AccountManagerTest, AFirstAccountBecomesCurrent)
{
    form().show();
    query(QStringLiteral("tp-demo"), QStringLiteral("tp123"));
    const QString id = accounts->GetAccountIDByLoginName(QStringLiteral("tp-demo"), QStringLiteral("0"));
    ASSERT_NE(id, QStringLiteral("-1"));
    // The globals already point to the new account after the download, before it is saved.
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, id);
    // Saving is refused while a required property is blank, and the download does not fill them
    // all. Just the editor rows hold values; each blank required one gets "1".
    for (const auto& row : form().PropFrame()->Rows())
        if (row->RowKind == TPropRow::EditorRow && row->IsRequired() &&
            TAccountPropFrame::IsEmptyValue(form().PropFrame()->RowValue(*row)))
            form().PropFrame()->SetRowValue(*row, QStringLiteral("1"));
    ZarnMessageBox::ClearLastShown();
    form().btnSave()->click();
    EXPECT_EQ(lastText(), QStringLiteral("帐号信息保存成功。"));
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, id);

    // A second download while that account is current makes the new one current.
    ZarnMessageBox::ClearLastShown();
    // New mode comes first, since a query started from the shown account would download into that
    // account instead of adding another.
    form().btnNew()->click();
    query(QStringLiteral("tp-tel10"), QStringLiteral("tp123"));
    const QString second = accounts->GetAccountIDByLoginName(QStringLiteral("tp-tel10"), QStringLiteral("0"));
    ASSERT_NE(second, QStringLiteral("-1"));
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, second);
}

// 取消 in the progress window abandons a query that the back end never
// answers: the window closes at once, nothing is imported and no error is
// shown.
TEST_F(AccountManagerTest, TheQueryCanBeCancelled)
{
    form().show();
    bool offered = false;
    // Has to be set up before the query, because the click runs the progress window and does not
    // return until it is closed. The lambda runs while that window is open.
    WhenModal([&offered](QWidget* modal) {
        auto* progress = qobject_cast<TShowProgressForm*>(modal);
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->lblInfo()->text(), QStringLiteral("正在访问服务，请稍候..."));
        // Recorded for a check after the query: an ASSERT inside the lambda leaves only the
        // lambda, so offered staying false is what shows that it did not get this far.
        offered = progress->btnCancel()->isVisible() && progress->btnCancel()->text() == QStringLiteral("取消");
        QTest::mouseClick(progress->btnCancel(), Qt::LeftButton);
    });
    // Created before the click, so that a signal sent during it is not missed.
    QSignalSpy finished(&form(), &TAccountManagerForm::queryFinished);
    QElapsedTimer clock;
    clock.start();
    query(QStringLiteral("tp-hang"), QStringLiteral("tp123"));
    // wait() looks for a new signal, so it would run into its timeout if the signal had already
    // arrived during the click.
    if (finished.isEmpty())
        EXPECT_TRUE(finished.wait(10000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(offered);
    // Cancelling is the user's own choice, so it must not be reported as a failed download.
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value()) << lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Account")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), 0);
    EXPECT_TRUE(form().NewMode());
    EXPECT_FALSE(form().Changed());

    // The next query goes through as usual.
    query(QStringLiteral("tp-demo"), QStringLiteral("tp123"));
    EXPECT_EQ(lastText(), QStringLiteral("账号信息下载成功！您可以继续填写或修改帐号信息。"));
}

TEST_F(AccountManagerTest, ARetypedPasswordIsStoredOnSave)
{
    const QString id = addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    form().show();
    EXPECT_EQ(form().CurrentAccountId(), id);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("修改企业帐户"));
    // The stored password does not appear in the editor, not even its length.
    EXPECT_EQ(form().edtTPPWD()->text(), TAccountManagerForm::kPlaceholder);
    // The seeded definitions have required properties; a save refuses them blank.
    for (const auto& row : form().PropFrame()->Rows())
        if (row->RowKind == TPropRow::EditorRow && row->IsRequired() &&
            TAccountPropFrame::IsEmptyValue(form().PropFrame()->RowValue(*row)))
            form().PropFrame()->SetRowValue(*row, QStringLiteral("1"));

    // Text other than the placeholder counts as a new password. After the save it is stored and
    // the editor goes back to the placeholder.
    form().edtTPPWD()->setText(QStringLiteral("new-secret"));
    form().btnSave()->click();
    EXPECT_EQ(lastText(), QStringLiteral("帐号信息保存成功。"));
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("new-secret"));
    EXPECT_EQ(form().edtTPPWD()->text(), TAccountManagerForm::kPlaceholder);

    // Saving again without touching the editor keeps the stored form.
    ZarnMessageBox::ClearLastShown();
    // The editor holds the placeholder now. If it were taken for a password, it would replace
    // "new-secret" in the database.
    form().btnSave()->click();
    EXPECT_EQ(lastText(), QStringLiteral("帐号信息保存成功。"));
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("new-secret"));

    // An MD5 setting stores the digest of what is typed.
    setRow(0, QStringLiteral("SYSTEM.ACCOUNTPWDENCRYPTTYPE"), QStringLiteral("MD5"), QStringLiteral("0"));
    config->Load();
    form().edtTPPWD()->setText(QStringLiteral("123456"));
    form().btnSave()->click();
    EXPECT_EQ(accounts->GetTaxPayerPassword(id), QStringLiteral("E1DB6F0379E148A24BE84916D1457BD0"));
}

TEST_F(AccountManagerTest, SaveRefusals)
{
    const QString a = showTwoAccounts();
    // The cases compare with the login name of this account, so the window has to show the first
    // one.
    ASSERT_EQ(form().CurrentAccountId(), a);
    struct Case {
        const char* name;
        QString login;
        QString password;
        QString message;
        // Set in the last row alone, because 新建 leaves the window in new mode for whatever
        // follows.
        bool newMode = false;  // after 新建
    } cases[] = {
        {"no login name", QString(), TAccountManagerForm::kPlaceholder, QStringLiteral("纳税编码不能为空，记录未保存。")},
        {"changed login name", QStringLiteral("tp-new"), TAccountManagerForm::kPlaceholder,
         QStringLiteral("纳税编码已经修改;如需要保存数据，请先用新的纳税编码在线查询纳税人的信息")},
        {"another account's login name", QStringLiteral("tp-b"), TAccountManagerForm::kPlaceholder,
         QStringLiteral("纳税编码已经修改;如需要保存数据，请先用新的纳税编码在线查询纳税人的信息")},
        {"no password", QStringLiteral("tp-a"), QString(), QStringLiteral("网上办税密码不能为空，记录未保存。")},
        {"new account, empty fields", QString(), QString(), QStringLiteral("纳税编码不能为空，记录未保存。"), true},
    };
    // Both editors are filled for each case, since a refused save leaves the window open with its
    // contents. A changed login name gets the same answer whether it is unknown or belongs to the
    // other account.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZarnMessageBox::ClearLastShown();
        if (c.newMode)
            form().btnNew()->click();
        form().edtTPLN()->setText(c.login);
        form().edtTPPWD()->setText(c.password);
        form().btnSave()->click();
        // In the last case both fields are empty and the message is about the login name, so that
        // one is checked first.
        EXPECT_EQ(lastText(), c.message);
        // Two accounts are still listed; the refused save did not add a third.
        if (c.newMode)
            EXPECT_EQ(form().gridAccountDBCardView()->rowCount(), 2);
        // The checks go to the database, because a refusal that came after a partial write would
        // still show the right message.
        EXPECT_EQ(accounts->GetTaxPayerLoginName(a), QStringLiteral("tp-a"));
        EXPECT_EQ(accounts->GetTaxPayerPassword(a), QStringLiteral("tp123"));
    }
}

TEST_F(AccountManagerTest, QueryRefusalsComeBeforeAnyCall)
{
    const QString a = showTwoAccounts();
    ASSERT_EQ(form().CurrentAccountId(), a);
    struct Case {
        const char* name;
        bool newMode;
        QString login;
        QString password;
        QString message;
    } cases[] = {
        {"another listed account", false, QStringLiteral("tp-b"), QStringLiteral("x"),
         QStringLiteral("该纳税人信息已经存在！")},
        {"any account in new mode", true, QStringLiteral("tp-a"), QStringLiteral("x"),
         QStringLiteral("该纳税人信息已经存在！")},
        {"no login name", false, QString(), QStringLiteral("x"), QStringLiteral("纳税编码不能为空，请填写。")},
        {"no password", false, QStringLiteral("tp-a"), QString(), QStringLiteral("网上办税密码不能为空，请填写。")},
    };
    // Nothing leaves new mode again after the second row, so the last two run in it as well. The
    // last one, tp-a without a password, therefore shows that blank fields are reported before an
    // existing account.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newMode)
            form().btnNew()->click();
        // Cleared after the click on 新建, so that the text checked below comes from the query.
        ZarnMessageBox::ClearLastShown();
        query(c.login, c.password);
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("企业帐号管理"));
    }
    // Not one of the four queries reached the back end: even its first request slot is empty.
    EXPECT_TRUE(backend->CapturedBean(1).isEmpty());
}

TEST_F(AccountManagerTest, YesToDownloadingAnotherTaxpayerRemovesFormsOnlyWithASuccessfulImport)
{
    // The shown account has login name tp-a, so a query under another login name counts as one for
    // a different taxpayer and brings up the question about the forms.
    const QString a = addAccount(QStringLiteral("甲公司"), QStringLiteral("440301000000001"), QStringLiteral("tp-a"));
    const QString file = addForm(a);
    form().show();
    ASSERT_EQ(form().CurrentAccountId(), a);

    // A query that fails: the forms and their file stay.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    query(QStringLiteral("tp-nosuch"), QStringLiteral("tp123"));
    EXPECT_EQ(lastText(), QStringLiteral("纳税人不存在"));
    // The question came first and the error after it, so agreeing to lose the forms did not delete
    // them ahead of the download.
    EXPECT_EQ(ZarnMessageBox::Shown().first().text,
              QStringLiteral("下载其他纳税人信息必须删除当前帐户的表单信息，确定？"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Form")), 1);
    EXPECT_TRUE(QFile::exists(file));

    // No: nothing is asked of the back end and nothing goes.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    query(QStringLiteral("tp-demo"), QStringLiteral("tp123"));
    // The failed query above was request 1; a second one would mean that the question is asked too
    // late.
    EXPECT_TRUE(backend->CapturedBean(2).isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from Form")), 1);

    // A query that succeeds: the forms go with the import, the file after it.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    query(QStringLiteral("tp-demo"), QStringLiteral("tp123"));
    EXPECT_EQ(lastText(), QStringLiteral("账号信息下载成功！您可以继续填写或修改帐号信息。"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Form")), 0);
    // The file goes too, since no row refers to it any longer.
    EXPECT_FALSE(QFile::exists(file));
    // The download replaced the data of the account on display instead of adding a new one: the
    // same ID now has the login name tp-demo.
    EXPECT_EQ(accounts->GetTaxPayerLoginName(a), QStringLiteral("tp-demo"));
}

TEST_F(AccountManagerTest, DeleteRemovesTheAccountAndItsFormsOrNothing)
{
    const QString a = addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    const QString b = addAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("tp-b"));
    const QString fileA = addForm(a);
    const QString fileB = addForm(b);
    form().show();
    ASSERT_EQ(form().CurrentAccountId(), a);

    // The forms cannot go: the account stays and says so.
    failFormRemoval = true;
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    form().btnDelete()->click();
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("帐号删除失败")));
    EXPECT_EQ(accounts->GetFullName(a), QStringLiteral("甲公司"));
    // Both rows are still there, one for each account.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Form")), 2);
    EXPECT_TRUE(QFile::exists(fileA));
    EXPECT_FALSE(form().Changed());

    // Deleting an account that is not current leaves the current one, and
    // tells the windows that show forms.
    failFormRemoval = false;
    // The window shows the first account while the second is the current one, so the two roles can
    // be told apart.
    TZarnGlobals::Instance().CurrentAccountId = b;
    // Created after the failed attempt, so the count below covers the deletions that follow.
    QSignalSpy deleted(&form(), &TAccountManagerForm::accountDeleted);
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    form().btnDelete()->click();
    EXPECT_EQ(accounts->GetFullName(a), QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp where AccountID='%1'").arg(a)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Form")), 1);
    // Only the file of the deleted account goes; the one of the other account has to stay.
    EXPECT_FALSE(QFile::exists(fileA));
    EXPECT_TRUE(QFile::exists(fileB));
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, b);
    // The other account is still in the list, but it is not chosen automatically, so a second
    // click on Delete cannot remove it by accident.
    EXPECT_EQ(form().CurrentAccountId(), QStringLiteral("-1"));
    EXPECT_TRUE(form().Changed());
    EXPECT_EQ(form().gridAccountDBCardView()->rowCount(), 1);
    ASSERT_EQ(deleted.count(), 1);
    // The signal carries the ID of the deleted account, from which a receiver can tell whose forms
    // are gone.
    EXPECT_EQ(deleted.at(0).at(0).toString(), a);
    // The one box is the question. The current account was not affected, so no further notice
    // follows.
    EXPECT_EQ(ZarnMessageBox::Shown().size(), 1);

    // With no account chosen there is nothing to delete: nothing is asked.
    ZarnMessageBox::ClearLastShown();
    form().btnDelete()->click();
    // The one box is the refusal itself, and the signal count stays at 1.
    EXPECT_EQ(ZarnMessageBox::Shown().size(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("在删除之前请先从左边列表中选择一个企业帐号。"));
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(accounts->GetFullName(b), QStringLiteral("乙公司"));

    // Deleting the current account leaves none, and says so.
    form().gridAccountDBCardView()->setCurrentCell(0, 2);
    ASSERT_EQ(form().CurrentAccountId(), b);
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    form().btnDelete()->click();
    EXPECT_EQ(accounts->GetFullName(b), QString());
    EXPECT_FALSE(QFile::exists(fileB));
    // The current ID goes back to "-1" instead of pointing to an account that no longer exists.
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QStringLiteral("-1"));
    // Here a notice follows the question, unlike in the deletion of an account that was not
    // current.
    EXPECT_EQ(lastText(), TAccountManagerForm::NoCurrentAccountAfterDeleteText());
    ASSERT_EQ(deleted.count(), 2);
    EXPECT_EQ(deleted.at(1).at(0).toString(), b);
    EXPECT_EQ(form().gridAccountDBCardView()->rowCount(), 0);
}

TEST_F(AccountManagerTest, CloseAnswersOkOnlyAfterAChange)
{
    addAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("tp-a"));
    // Set up before exec(), which blocks until the window closes; the click has to come from
    // inside its event loop.
    WhenModal([](QWidget* w) { qobject_cast<TAccountManagerForm*>(w)->btnClose()->click(); });
    // Nothing was changed, so the caller learns from mrCancel that there is nothing to reload.
    EXPECT_EQ(form().exec(), mrCancel);
    WhenModal([](QWidget* w) {
        auto* f = qobject_cast<TAccountManagerForm*>(w);
        // The answer must be ready before the click on Delete, which asks for confirmation.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        f->btnDelete()->click();
        f->btnClose()->click();
    });
    // The deletion counts as a change, so the same Close button now gives mrOk.
    EXPECT_EQ(form().exec(), mrOk);
}

} // namespace
