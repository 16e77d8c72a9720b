// Local users on a real, seeded database: stored password forms, the logon
// check by login type, the user rows, the current user and validation.
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "TAccountDM.h"
#include "TUserDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnUserHelper.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

#include <stdexcept>

namespace {

// The stored form of the password "demo", tied to EncryptPassword by StoredFormsMatchTheirVectors.
// Keep it in upper-case hex: stored forms are compared with case, as the lower-case digest in the
// logon table shows.
const QString kDemoDigest = QStringLiteral("FE01CE2A7FBAC8FAFAED7C982A04E229");

// Builds the user helper over the database, configuration and globals that ShellFixture provides.
// GoogleTest makes a new fixture object for each test, so a user inserted in one test is not there
// in the next. The tests act through the helper and read back through the data module or plain
// SQL, so that what is checked is the stored row and not just a return value.
class UserHelperTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // The base must run first, because dm, config and globals are used in the lines below.
        ShellFixture::SetUp();
        userDM = std::make_unique<TUserDM>(dm->Database(), ZarnSecrets::Current().LegacyPasswordKey);
        accountDM = std::make_unique<TAccountDM>(dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *config);
        // The helper works on the three objects built above and on the fixture's config and
        // globals, so they have to exist before it and outlive it.
        users = std::make_unique<TZarnUserHelper>(*userDM, *globals, config.get(), accounts.get());
    }

    void exec(const QString& sql) { tabledb::Query(dm->Database(), sql).exec(); }
    // Despite its name, CheckPassword compares nothing here: it returns the stored password text
    // of the user.
    QString storedPassword(qint32 id) { return userDM->CheckPassword(id); }
    // With true the text counts as already encoded and is stored as it stands. That is how a test
    // can plant a password in the legacy form.
    void setStoredPassword(qint32 id, const QString& stored) { userDM->ChangePassword(id, stored, true); }

    // A user with every login column filled, password "密码123".
    qint32 insertFullUser()
    {
        // Industry is left unset on purpose of the insert test, which expects NULL in that column
        // for this user.
        TZarnUserProfile p;
        p.userName = QStringLiteral("S0002");
        // InsertUser stores the password as given, so it has to be encoded here; plain text in
        // this field would make the later logon checks fail.
        p.password = TUserDM::EncryptPassword(QStringLiteral("密码123"));
        p.enabled = true;
        p.name = QStringLiteral("张三");
        p.email = QStringLiteral("zhang@example.com");
        p.mobile = QStringLiteral("13900000002");
        p.taxNO = QStringLiteral("110101000000002");
        p.userType = QStringLiteral("1");
        p.company = QStringLiteral("张三公司");
        return users->InsertUser(p);
    }

    std::unique_ptr<TUserDM> userDM;
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    // Declared last and so destroyed first, while the objects it works on are still alive.
    std::unique_ptr<TZarnUserHelper> users;
};

} // namespace

// The legacy form depends on the key handed to TUserDM, so it is asked of the instance; the
// current form needs no key and is static. A change to either vector would mean that passwords
// already stored no longer match.
TEST_F(UserHelperTest, StoredFormsMatchTheirVectors)
{
    EXPECT_EQ(userDM->EncryptPasswordLegacy(QStringLiteral("123456")), QStringLiteral("dP0Yw4tCc2I="));
    EXPECT_EQ(TUserDM::EncryptPassword(QStringLiteral("123456")), QStringLiteral("E1DB6F0379E148A24BE84916D1457BD0"));
    // Digest of the GBK bytes, as python's hashlib gives it for '密码123'.encode('gbk').
    EXPECT_EQ(TUserDM::EncryptPassword(QStringLiteral("密码123")), QStringLiteral("02CEAB46DB57F21DA41747481853304B"));
    // Ties the constant to the function, since the change-password test stores the constant
    // without encoding anything.
    EXPECT_EQ(TUserDM::EncryptPassword(QStringLiteral("demo")), kDemoDigest);
}

// The type picks the column that the name is compared with: 0 the user name, 1 the e-mail address,
// 2 the mobile number, 3 the tax number. Types outside that range, 4 and -1 here, match nobody,
// even with a correct name and password.
TEST_F(UserHelperTest, LogonCheckByEveryLoginType)
{
    const qint32 id = insertFullUser();
    // The seeded demo user has ID 1, so this one must get 2. The expected IDs in the table rest on
    // that, hence the assertion that stops the test.
    ASSERT_EQ(id, 2);
    const QString pwd = QStringLiteral("密码123");
    struct Case {
        const char* name;
        const char* password;
        int type;
        // True means that the password is already in its stored form. The upper-case digest then
        // matches, while its lower-case spelling and the plain text do not.
        bool encoded;
        qint32 expected;  // 0: no match
    } cases[] = {
        {"demo", "demo", 0, false, 1},
        {"S0002", "密码123", 0, false, 2},
        {"zhang@example.com", "密码123", 1, false, 2},
        {"nobody@example.com", "密码123", 1, false, 0},
        {"S0002", "密码123", 1, false, 0},
        {"13900000002", "密码123", 2, false, 2},
        {"110101000000002", "密码123", 3, false, 2},
        {"S0002", "密码12", 0, false, 0},
        {"S0002", "02CEAB46DB57F21DA41747481853304B", 0, true, 2},
        {"S0002", "023b1f07f0a78fc82f15fc1cebe93524", 0, true, 0},
        {"S0002", "密码123", 0, true, 0},
        {"S0002", "密码123", 4, false, 0},
        {"S0002", "密码123", -1, false, 0},
        {"x' or '1'='1", "密码123", 0, false, 0},
    };
    // The last row would match if its name were pasted into the SQL text, because the quote would
    // end the literal and the added condition would hold. Expecting 0 requires that the name be
    // compared as a plain value.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        // A value that no user has, so that a write to the output on failure would show.
        qint32 userId = -7;
        const bool ok = users->LogonCheck(QString::fromUtf8(c.name), QString::fromUtf8(c.password), c.type,
                                          c.encoded, userId);
        EXPECT_EQ(ok, c.expected != 0);
        EXPECT_EQ(userId, c.expected != 0 ? c.expected : -7);
    }
    // The password was in the current form from the start, so the successful logons above must not
    // have rewritten it.
    EXPECT_EQ(storedPassword(2), TUserDM::EncryptPassword(pwd));
}

TEST_F(UserHelperTest, LegacyStoredPasswordLogsOnOnceAndIsRewritten)
{
    // This is the legacy form of "123456" from the vector test, planted in the demo user's row.
    setStoredPassword(1, QStringLiteral("dP0Yw4tCc2I="));
    // The old-password check knows only the current form.
    EXPECT_FALSE(users->CheckOldPassword(1, QStringLiteral("123456")));
    EXPECT_EQ(users->LastError(), QStringLiteral("旧密码不正确，密码未修改。"));
    // An already encoded password is compared as it is.
    qint32 id = 0;
    // The digest given here belongs to the right password, but the row holds the legacy text, so
    // the direct comparison fails. The legacy form is not tried for an encoded password, and the
    // row stays as it was.
    EXPECT_FALSE(users->LogonCheck(QStringLiteral("demo"), QStringLiteral("E1DB6F0379E148A24BE84916D1457BD0"), 0,
                                   true, id));
    EXPECT_EQ(storedPassword(1), QStringLiteral("dP0Yw4tCc2I="));

    // A wrong plain password matches neither form, and a failed logon must not convert the row.
    EXPECT_FALSE(users->LogonCheck(QStringLiteral("demo"), QStringLiteral("12345"), 0, false, id));
    EXPECT_EQ(storedPassword(1), QStringLiteral("dP0Yw4tCc2I="));
    // The plain text is known here, so it can be matched in its legacy form and then stored again
    // in the current one. The user notices nothing of the change.
    ASSERT_TRUE(users->LogonCheck(QStringLiteral("demo"), QStringLiteral("123456"), 0, false, id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(storedPassword(1), QStringLiteral("E1DB6F0379E148A24BE84916D1457BD0"));
    // The same call failed at the start of the test; it passes now because the row has been
    // rewritten.
    EXPECT_TRUE(users->CheckOldPassword(1, QStringLiteral("123456")));
    // This second logon finds the current form, which shows that the rewritten password is usable.
    EXPECT_TRUE(users->LogonCheck(QStringLiteral("demo"), QStringLiteral("123456"), 0, false, id));
}

TEST_F(UserHelperTest, ChangePasswordStoresTheCurrentFormUnlessEncoded)
{
    users->ChangePassword(1, QStringLiteral("123456"), false);
    EXPECT_EQ(storedPassword(1), QStringLiteral("E1DB6F0379E148A24BE84916D1457BD0"));
    // The text is stored unchanged, without a second digest. The password is now "demo", although
    // only its digest was passed in.
    users->ChangePassword(1, kDemoDigest, true);
    EXPECT_EQ(storedPassword(1), kDemoDigest);
    EXPECT_TRUE(users->CheckOldPassword(1, QStringLiteral("demo")));
    // An unknown user gives false rather than an exception.
    EXPECT_FALSE(users->CheckOldPassword(99, QStringLiteral("demo")));
}

TEST_F(UserHelperTest, InsertIntoEmptyTableGivesOneAndTheSecondUserGetsUserOnesConfiguration)
{
    // The count must be above 0, or the later comparisons would hold even if no configuration had
    // been copied.
    const int userOneRows = rowCount(1);
    ASSERT_GT(userOneRows, 0);
    exec(QStringLiteral("delete from \"User\""));
    // SQLite keeps the last AUTOINCREMENT value in sqlite_sequence even when the table is emptied.
    // Without this delete the next user would get 2 instead of 1.
    exec(QStringLiteral("delete from sqlite_sequence where name='User'"));
    // An empty table gives -1 as the highest ID and a null profile as the newest user.
    EXPECT_EQ(users->GetMaxUserID(), -1);
    EXPECT_EQ(users->GetNewestUserProfile(), nullptr);

    TZarnUserProfile first;
    first.userName = QStringLiteral("first");
    // The new user is itself number 1, the source of the copy, so the copying has to be skipped.
    // User 1's configuration rows are still there, because only the User table was emptied.
    EXPECT_EQ(users->InsertUser(first), 1);
    EXPECT_EQ(rowCount(1), userOneRows);  // nothing copied onto user 1's own rows

    const qint32 second = insertFullUser();
    EXPECT_EQ(second, 2);
    // The second user starts with as many configuration rows as user 1 has.
    EXPECT_EQ(rowCount(2), userOneRows);
    EXPECT_EQ(users->GetNewestUserProfile()->userName, QStringLiteral("S0002"));

    // Read with plain SQL because the point is NULL in the column, which an empty text in a
    // profile would not tell apart.
    tabledb::Query q(dm->Database(), QStringLiteral("select Industry from \"User\" where ID=2"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull());
}

TEST_F(UserHelperTest, ProfilesRoundTripThroughTheTable)
{
    const qint32 id = insertFullUser();
    auto p = users->GetUserProfile(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->userId, id);
    EXPECT_EQ(p->name, QStringLiteral("张三"));
    EXPECT_EQ(p->email, QStringLiteral("zhang@example.com"));
    EXPECT_EQ(p->mobile, QStringLiteral("13900000002"));
    EXPECT_EQ(p->taxNO, QStringLiteral("110101000000002"));
    EXPECT_TRUE(p->enabled);
    EXPECT_FALSE(p->Supervisor);
    EXPECT_FALSE(p->RegInServ);

    // One changed copy carries both kinds of field: company, ntaxNO and RegInServ, which
    // UpdateUser writes, and password, enabled and Supervisor, which it must leave alone.
    TZarnUserProfile changed = *p;
    changed.company = QStringLiteral("新公司");
    changed.ntaxNO = QStringLiteral("N2");
    changed.RegInServ = true;
    changed.password = QStringLiteral("ignored");
    changed.enabled = false;
    changed.Supervisor = true;
    users->UpdateUser(id, changed);
    // Read again from the helper, so that the checks below see the stored row and not the changed
    // copy.
    p = users->GetUserProfile(id);
    EXPECT_EQ(p->company, QStringLiteral("新公司"));
    EXPECT_EQ(p->ntaxNO, QStringLiteral("N2"));
    EXPECT_TRUE(p->RegInServ);
    // The text "ignored" must not reach the row; an ordinary profile update would otherwise
    // replace the digest and lock the user out.
    EXPECT_EQ(p->password, TUserDM::EncryptPassword(QStringLiteral("密码123")));
    EXPECT_TRUE(p->enabled);
    EXPECT_FALSE(p->Supervisor);

    EXPECT_EQ(users->GetUserProfile(99), nullptr);
    // The second argument is the same login type as in LogonCheck: the address is found as type 1,
    // but not as a user name under type 0. An unknown type such as 9 finds nobody, even for an
    // existing name.
    EXPECT_EQ(users->GetUserProfileByLoginName(QStringLiteral("zhang@example.com"), 1)->userId, id);
    EXPECT_EQ(users->GetUserProfileByLoginName(QStringLiteral("zhang@example.com"), 0), nullptr);
    EXPECT_EQ(users->GetUserProfileByLoginName(QStringLiteral("demo"), 9), nullptr);
}

TEST_F(UserHelperTest, LookupsOfOneUser)
{
    // Neither -1, which stands for no user, nor the unknown ID 99 may count as a supervisor.
    EXPECT_FALSE(users->IsSupervisor(-1));
    EXPECT_TRUE(users->IsSupervisor(1));
    EXPECT_FALSE(users->IsSupervisor(99));
    EXPECT_EQ(users->GetUserDisplayName(1), QStringLiteral("演示用户"));
    EXPECT_EQ(users->GetUserDisplayName(99), QString());
    EXPECT_EQ(users->GetUserField(1, QStringLiteral("Email")), QStringLiteral("demo@example.com"));
    EXPECT_EQ(users->GetUserField(1, QStringLiteral("company")), QStringLiteral("演示企业"));
    EXPECT_EQ(users->GetUserField(1, QStringLiteral("NoSuchColumn")), QString());
    // A column name cannot be bound as a value in SQL, so the text has to be refused unless it
    // names a column. Spliced in as it is, this one would comment out the rest of the query.
    EXPECT_EQ(users->GetUserField(1, QStringLiteral("Name from \"User\" --")), QString());
    EXPECT_EQ(users->GetUserField(99, QStringLiteral("Name")), QString());
    EXPECT_EQ(users->GetMaxUserID(), 1);
    EXPECT_EQ(userDM->UserinfoLK().size(), 1u);
}

TEST_F(UserHelperTest, UserPlaceholdersReadTheCurrentUser)
{
    // Connects the macro expansion of the configuration with the user helper. The current user is
    // looked up at expansion time, so changing CurrentUserId below needs no second installation.
    users->InstallUserFieldReader(*config);
    globals->CurrentUserId = 1;
    // Name is replaced by the demo user's name, the slash stays, and the unknown field Nope
    // becomes empty, which leaves "演示用户/".
    EXPECT_EQ(config->ExpandMacros(QStringLiteral("<UI:Name>/<UI:Nope>")), QStringLiteral("演示用户/"));
    globals->CurrentUserId = -1;
    // Without a current user the placeholder goes away as well instead of staying in the text.
    EXPECT_EQ(config->ExpandMacros(QStringLiteral("<UI:Name>")), QString());
}

TEST_F(UserHelperTest, CurrentProfileFollowsTheCurrentUserId)
{
    globals->CurrentUserId = -1;
    EXPECT_EQ(users->GetCurrentUserProfile(), nullptr);
    globals->CurrentUserId = 1;
    // The helper keeps the profile and lends out this pointer. The test stops using it once the
    // current user changes.
    const TZarnUserProfile* first = users->GetCurrentUserProfile();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->userName, QStringLiteral("demo"));
    // The same address again: the profile is kept between calls as long as the ID is unchanged.
    EXPECT_EQ(users->GetCurrentUserProfile(), first);

    const qint32 id = insertFullUser();
    globals->CurrentUserId = id;
    // Changing the ID in the globals is enough; the next call notices that the kept profile
    // belongs to another user and loads the right one.
    ASSERT_NE(users->GetCurrentUserProfile(), nullptr);
    EXPECT_EQ(users->GetCurrentUserProfile()->userName, QStringLiteral("S0002"));

    // The helper takes over this profile. Its userId equals the current ID, so it is returned as
    // given, without a reload from the table.
    auto own = std::make_unique<TZarnUserProfile>();
    own->userId = id;
    own->name = QStringLiteral("given");
    users->SetCurrentUserProfile(std::move(own));
    EXPECT_EQ(users->GetCurrentUserProfile()->name, QStringLiteral("given"));
    // Null drops the profile handed in, and the next call reads the row again. The name is then
    // 张三, so "given" was never written to the table.
    users->SetCurrentUserProfile(nullptr);
    EXPECT_EQ(users->GetCurrentUserProfile()->name, QStringLiteral("张三"));
}

TEST_F(UserHelperTest, DeleteUserAccountsRemovesAccountsLinksAndForms)
{
    exec(QStringLiteral("delete from UserAccount"));  // the seeded demo account: only these two count
    const QString a = accounts->InsertAccount(QStringLiteral("甲公司"), QStringLiteral("T1"), QStringLiteral("0"),
                                              QStringLiteral("l1"), QStringLiteral("p1"));
    const QString b = accounts->InsertAccount(QStringLiteral("乙公司"), QStringLiteral("T2"), QStringLiteral("0"),
                                              QStringLiteral("l2"), QStringLiteral("p2"));
    accounts->LinkUserAccount(1, a);
    accounts->LinkUserAccount(1, b);
    // Kept because the links are gone after the delete, and the order of removal is compared with
    // this list.
    const TAccountIDs linked = accounts->GetLinkedAccountIDs(1);
    ASSERT_EQ(linked.size(), 2u);

    // No forms remover is installed yet, so asking for the forms to go as well is refused with an
    // exception. It has to come before anything is deleted, as the two links that remain show.
    EXPECT_THROW(users->DeleteUserAccounts(1, true), std::logic_error);
    EXPECT_EQ(accounts->GetLinkedAccountIDs(1).size(), 2u);

    std::vector<QString> formsRemoved;
    // The helper calls this with the ID of the account whose forms are to go; the lambda records
    // the calls in order.
    users->SetAccountFormsRemover([&](const QString& id) {
        // The account is gone before its forms go.
        EXPECT_EQ(accounts->GetFullName(id), QString());
        formsRemoved.push_back(id);
    });
    users->DeleteUserAccounts(1, true);
    // Both accounts were handed over once, in the order in which they were linked.
    EXPECT_EQ(formsRemoved, linked);
    EXPECT_TRUE(accounts->GetLinkedAccountIDs(1).empty());
    EXPECT_EQ(accounts->GetFullName(a), QString());
    EXPECT_EQ(accounts->GetFullName(b), QString());
    // The accounts go, but the user's own row stays.
    EXPECT_NE(users->GetUserProfile(1), nullptr);
}

TEST_F(UserHelperTest, ValidationTexts)
{
    using Check = bool (TZarnUserHelper::*)(const QString&);
    // The check is a pointer to a member function, so one loop can run the three validators with
    // the same signature.
    struct Case {
        Check check;
        const char* input;
        const char* error;  // null: passes
    } cases[] = {
        {&TZarnUserHelper::ValidateName, "  ", "姓名不能为空。"},
        {&TZarnUserHelper::ValidateName, "张三", nullptr},
        {&TZarnUserHelper::ValidateEmail, " ", "电子邮箱地址不能为空。"},
        {&TZarnUserHelper::ValidateEmail, "a.b-c@mail.example.com", nullptr},
        {&TZarnUserHelper::ValidateEmail, "ab@example.museum", "电子邮箱地址格式错误。"},
        {&TZarnUserHelper::ValidateEmail, "ab@localhost", "电子邮箱地址格式错误。"},
        {&TZarnUserHelper::ValidateEmail, "张@example.com", "电子邮箱地址格式错误。"},
        {&TZarnUserHelper::ValidateMobile, "", "手机号码不能为空。"},
        {&TZarnUserHelper::ValidateMobile, "1390000000", "手机号码不足11位。"},
        {&TZarnUserHelper::ValidateMobile, "abcdefghijk", nullptr},
        {&TZarnUserHelper::ValidateMobile, "139000000001", "手机号码超出11位。"},
    };
    // The mobile check looks at length alone: 10 characters are too few, 12 are too many, and 11
    // letters pass. The e-mail check refuses a host without a dot and the six-letter ending
    // "museum".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // std::unique_ptr has no ->* operator, so the raw pointer is needed to call through the
        // member pointer.
        EXPECT_EQ((users.get()->*c.check)(QString::fromUtf8(c.input)), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(users->LastError(), QString::fromUtf8(c.error));
        }
    }

    // The rows fix the order of the checks: blank in either field, then a mismatch, then the
    // length. "abc" against "xyz" is both short and different and reports the mismatch. 6 to 15
    // characters are accepted, so 5 and 16 fail.
    struct PasswordCase {
        const char* password;
        const char* confirmation;
        const char* error;
    } passwords[] = {
        {"", "abcdef", "密码不能为空。"},
        {"abcdef", " ", "密码不能为空。"},
        {"abc", "xyz", "两次输入的密码不符，请确认后重新输入。"},
        {"abcdef", "ABCDEF", "两次输入的密码不符，请确认后重新输入。"},
        {"abcde", "abcde", "密码长度不足6位，请选择更长的密码。"},
        {"abcdef", "abcdef", nullptr},
        {"abcdefghijklmno", "abcdefghijklmno", nullptr},
        {"abcdefghijklmnop", "abcdefghijklmnop", "密码长度不能超过15位，请选择稍短的密码。"},
    };
    for (const PasswordCase& c : passwords) {
        SCOPED_TRACE(std::string(c.password) + "/" + c.confirmation);
        EXPECT_EQ(users->ValidatePassword(QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation)),
                  c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(users->LastError(), QString::fromUtf8(c.error));
        }
    }
}
