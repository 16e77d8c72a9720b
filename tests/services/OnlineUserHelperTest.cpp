// The security service's client and the login worker against the back-end
// fixture on 127.0.0.1.
#include "LoginThread.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ShellFixture.h"
#include "TZarnException.h"
#include "TZarnOnlineUserHelper.h"
#include "TZarnXMLBeanParser.h"

#include <QPointer>
#include <QTest>
#include <QThread>
#include <stdexcept>

namespace {

// The password in the form the client stores. It must reach the back end unchanged, so the tests
// compare it with what was captured.
const QString kDemoDigest = QStringLiteral("FE01CE2A7FBAC8FAFAED7C982A04E229");

// Keeps the order of the properties, so comparing the result with a list checks their sequence as
// well as their presence.
QStringList names(const TItemGroup& group)
{
    QStringList result;
    for (const TItemProperty& p : group.Properties)
        result << p.Name;
    return result;
}

// Looks at the request half only, because these tests examine what the client sent.
QStringList groupNames(const TZarnCommonXmlBean& bean)
{
    QStringList result;
    for (const TItemGroup& g : bean.Request.Items)
        result << g.Name;
    return result;
}

// Gives "<missing>" for an absent group or property, so a failed comparison tells a property that
// was left out from one written with an empty value.
QString prop(const TZarnCommonXmlBean& bean, const char* group, const char* name)
{
    const TItemGroup* g = bean.Request.FindGroup(QLatin1String(group));
    const TItemProperty* p = g ? g->Find(QLatin1String(name)) : nullptr;
    return p ? p->GetValue() : QStringLiteral("<missing>");
}

Principal principal(const QString& loginName, const QString& storedPassword)
{
    Principal p;
    p.loginName = loginName;
    p.password = storedPassword;
    return p;
}

// Routes the helper to a local back end through the process-wide configuration instance: the
// helper is given no address itself, so changing the row and reloading is enough to redirect it.
// Requests are then checked from what the back end captured, replies from what the helper
// returned.
class OnlineUserHelperTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because pointAt already uses the inherited config.
        ShellFixture::SetUp();
        pointAt(backend.BaseUrl());
        TZarnSytemConfig::SetInstance(config.get());
    }
    // SetInstance was handed a raw pointer to the fixture's config, so the global is cleared here,
    // before the fixture and its config are destroyed.
    void TearDown() override { TZarnSytemConfig::SetInstance(nullptr); }

    // Can be called again within a test to move the service. Load has to follow setRow, and the
    // assertion confirms that the configuration now shows the new address, since a stale one would
    // make later results meaningless.
    void pointAt(const QString& url)
    {
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLSECURITY"), url, url);
        config->Load();
        ASSERT_EQ(config->Text(ConfigKey::SecurityServiceURL), url);
    }

    // The n-th request bean the back end received, read back.
    std::unique_ptr<TZarnCommonXmlBean> sent(int n)
    {
        // Requests are counted from 1. An empty capture is reported with EXPECT because ASSERT
        // cannot be used in a function that returns a value; ParseBean then yields null for the
        // empty text.
        const QByteArray text = backend.CapturedBean(n);
        EXPECT_FALSE(text.isEmpty()) << "no request " << n;
        return TZarnXMLBeanParser::ParseBean(text);
    }

    // GoogleTest builds a new fixture object for each test, so the numbering of captured requests
    // starts again at 1 every time.
    BackendServer backend;
    TZarnOnlineUserHelper helper;
};

} // namespace

// Pairs each login with the code expected for it: a known name or mail address with the right
// digest gives 0, a wrong digest 222 and an unknown name 221. A refusal is still a reply, so the
// result is non-null in all four cases.
TEST_F(OnlineUserHelperTest, LoginCheckSendsTheStoredFormAndReadsEachReplyCode)
{
    struct Case {
        const char* name;
        QString password;
        int type;
        const char* code;
    } cases[] = {
        {"demo", kDemoDigest, 0, "0"},
        {"demo@example.com", kDemoDigest, 1, "0"},
        {"demo", QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E"), 0, "222"},
        {"nobody", kDemoDigest, 0, "221"},
    };
    // Rises once per case, after the call, so sent(n) and CapturedBean(n) refer to the request
    // that the current case has just made.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = helper.LoginCheck(principal(QString::fromUtf8(c.name), c.password), c.type);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->Service.ReplyCode, QLatin1String(c.code));
        const auto request = sent(++n);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->Service.Handler, QStringLiteral("zarn.securityService"));
        // The action and the flag are looked for in the raw text, which pins the element names and
        // the spelling of the values on the wire and not just what the parser makes of them.
        EXPECT_TRUE(backend.CapturedBean(n).contains("<action>loginCheck</action>"));
        EXPECT_TRUE(backend.CapturedBean(n).contains("<synchronize>true</synchronize>"));
        EXPECT_EQ(request->User.LoginName, QString::fromUtf8(c.name));
        EXPECT_EQ(request->User.EncryptedPassword, c.password);
        // The login type travels as decimal text: 0 accompanies a login name, 1 a mail address.
        EXPECT_EQ(request->User.LoginType, QString::number(c.type));
    }
    // After a login by mail address the reply carries the login name, here demo, in the Customer
    // group.
    const auto byMail = helper.LoginCheck(principal(QStringLiteral("demo@example.com"), kDemoDigest), 1);
    const TItemProperty* serviceNo = byMail->GetResponseItem(QStringLiteral("Customer"), QStringLiteral("serviceNo"));
    ASSERT_NE(serviceNo, nullptr);
    EXPECT_EQ(serviceNo->Text, QStringLiteral("demo"));
}

// Each call has its own way of saying that nothing came back: a null pointer, an empty list or an
// empty optional. None of them may throw when the connection fails.
TEST_F(OnlineUserHelperTest, AnUnreachableServiceGivesNoResultAndNoError)
{
    // Replaces the address set in SetUp with a local port taken from FreeLoopbackPort in place of
    // the back end's.
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    EXPECT_EQ(helper.LoginCheck(principal(QStringLiteral("demo"), kDemoDigest), 0), nullptr);
    EXPECT_TRUE(helper.GetRegion(QStringLiteral("0")).empty());
    EXPECT_FALSE(helper.GetUserInfo(QStringLiteral("demo"), kDemoDigest).has_value());
    EXPECT_EQ(helper.FetchPassword(QStringLiteral("demo@example.com"), QString()), nullptr);
}

// Separates the outcomes of a lookup: a filled user, no value when the password is refused, a user
// with default fields when the reply has nothing to fill them, and an exception when a field
// cannot be converted.
TEST_F(OnlineUserHelperTest, GetUserInfoReadsTheUserGroup)
{
    const auto user = helper.GetUserInfo(QStringLiteral("demo"), kDemoDigest);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->userId, 1);
    EXPECT_EQ(user->userName, QStringLiteral("demo"));
    EXPECT_EQ(user->password, kDemoDigest);
    EXPECT_EQ(user->customerCode, QStringLiteral("C001"));
    EXPECT_EQ(user->name, QStringLiteral("演示用户"));
    EXPECT_EQ(user->gender, 1);
    // Only the date is compared, so the time of day stays unspecified.
    EXPECT_EQ(user->birthday.date(), QDate(1980, 5, 1));
    EXPECT_EQ(user->mobile, QStringLiteral("13800000000"));
    EXPECT_EQ(user->email, QStringLiteral("demo@example.com"));
    EXPECT_EQ(user->company, QStringLiteral("演示企业"));
    EXPECT_EQ(user->workPhone, QStringLiteral("010-1234"));
    EXPECT_EQ(user->address, QStringLiteral("北京"));
    EXPECT_EQ(user->postCode, QStringLiteral("100000"));
    EXPECT_EQ(user->userType, QStringLiteral("0"));
    EXPECT_TRUE(user->enabled);
    EXPECT_EQ(user->region, QStringLiteral("11"));
    EXPECT_TRUE(user->admin);
    EXPECT_EQ(user->taxNO, QStringLiteral("110101000000001"));

    const auto request = sent(1);
    EXPECT_TRUE(backend.CapturedBean(1).contains("<action>getUserInfo</action>"));
    EXPECT_EQ(request->User.LoginName, QStringLiteral("demo"));
    EXPECT_EQ(request->User.EncryptedPassword, kDemoDigest);

    // A refused password ends in an empty optional, the same result as an unreachable service, and
    // not in an exception.
    EXPECT_FALSE(helper.GetUserInfo(QStringLiteral("demo"), QStringLiteral("wrong")).has_value());

    // The optional holds a value here although nothing was read: callers must look at the fields,
    // for example userId 0, to notice it.
    const auto empty = helper.GetUserInfo(QStringLiteral("nogroup"), kDemoDigest);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->userId, 0);
    EXPECT_EQ(empty->userName, QString());
    EXPECT_FALSE(empty->birthday.isValid());
    EXPECT_FALSE(empty->enabled);

    // Bad data in an otherwise accepted reply is an error, unlike a refusal or a lost connection.
    EXPECT_THROW(helper.GetUserInfo(QStringLiteral("badid"), kDemoDigest), TZarnException);
}

TEST_F(OnlineUserHelperTest, GetRegionListsEachGroup)
{
    const auto regions = helper.GetRegion(QStringLiteral("0"));
    // Must be an ASSERT, because the lines below index both elements.
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].ID, QStringLiteral("1"));
    EXPECT_EQ(regions[0].CODE, QStringLiteral("11"));
    EXPECT_EQ(regions[0].NAME, QStringLiteral("北京市"));
    EXPECT_EQ(regions[1].NAME, QStringLiteral("上海市"));
    EXPECT_EQ(sent(1)->Request.GetParam(QStringLiteral("rootRegionId")), QStringLiteral("0"));
    // A root without regions gives an empty list, just as a failed connection does.
    EXPECT_TRUE(helper.GetRegion(QStringLiteral("99")).empty());
}

// Makes three calls in a fixed order, and the captured requests are read by that position, so a
// call inserted in between shifts the numbers that follow.
TEST_F(OnlineUserHelperTest, PasswordOperationsSendTheirParameters)
{
    auto reply = helper.FetchPassword(QStringLiteral("demo@example.com"), QStringLiteral("139"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("0"));
    auto request = sent(1);
    EXPECT_TRUE(backend.CapturedBean(1).contains("<action>fetchPassword</action>"));
    EXPECT_EQ(request->Request.GetParam(QStringLiteral("userEmail")), QStringLiteral("demo@example.com"));
    EXPECT_EQ(request->Request.GetParam(QStringLiteral("userMobile")), QStringLiteral("139"));

    reply = helper.ModifyPassword(QStringLiteral("demo"), kDemoDigest, QStringLiteral("NEW"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("0"));
    request = sent(2);
    EXPECT_TRUE(backend.CapturedBean(2).contains("<action>modifyPassword</action>"));
    EXPECT_EQ(request->Request.GetParam(QStringLiteral("loginName")), QStringLiteral("demo"));
    // The old and new passwords are sent exactly as passed in; the caller supplies them already in
    // stored form.
    EXPECT_EQ(request->Request.GetParam(QStringLiteral("encryptedOldLoginPassword")), kDemoDigest);
    EXPECT_EQ(request->Request.GetParam(QStringLiteral("encryptedNewLoginPassword")), QStringLiteral("NEW"));

    // A wrong old password brings back 222, the code that LoginCheck gets for a wrong digest.
    reply = helper.ModifyPassword(QStringLiteral("demo"), QStringLiteral("WRONG"), QStringLiteral("NEW"));
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("222"));
}

// Only some of the fields are set, yet all twenty properties must appear in the request, in this
// order. The unset ones are written as well and not skipped.
TEST_F(OnlineUserHelperTest, ModifyUserWritesTheWholeUserGroup)
{
    ZarnUser user;
    user.userId = 7;
    user.userName = QStringLiteral("demo");
    user.name = QStringLiteral("演示用户");
    user.gender = 2;
    // The time is midnight and must not show up in the request, which carries the date alone as
    // 1990-01-31.
    user.birthday = QDateTime(QDate(1990, 1, 31), QTime(0, 0));
    user.enabled = true;
    const auto reply = helper.ModifyUser(user);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("0"));
    const auto request = sent(1);
    EXPECT_TRUE(backend.CapturedBean(1).contains("<action>modifyUser</action>"));
    ASSERT_EQ(groupNames(*request), QStringList{QStringLiteral("ZarnUser")});
    EXPECT_EQ(names(request->Request.Items[0]),
              QStringLiteral("userId userName password customerCode name gender birthday mobile email company "
                             "workPhone fax address postCode userType enabled region isAdmin taxNO ntaxNO")
                  .split(u' '));
    EXPECT_EQ(prop(*request, "ZarnUser", "userId"), QStringLiteral("7"));
    EXPECT_EQ(prop(*request, "ZarnUser", "gender"), QStringLiteral("2"));
    EXPECT_EQ(prop(*request, "ZarnUser", "birthday"), QStringLiteral("1990-01-31"));
    EXPECT_EQ(prop(*request, "ZarnUser", "enabled"), QStringLiteral("true"));
    // The admin field goes out under the name isAdmin, and its unset state is written as false.
    EXPECT_EQ(prop(*request, "ZarnUser", "isAdmin"), QStringLiteral("false"));
}

// Registration sends thirteen of the twenty properties that ModifyUser writes; userId, userName,
// company, region, isAdmin and the two tax numbers stay out. The administrator's address gets a
// group of its own.
TEST_F(OnlineUserHelperTest, RegisterUserWritesItsTwoGroups)
{
    ZarnUser user;
    user.name = QStringLiteral("新用户");
    user.email = QStringLiteral("new@example.com");
    const auto reply = helper.RegisterUser(user, QStringLiteral("admin@example.com"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("0"));
    const auto request = sent(1);
    EXPECT_TRUE(backend.CapturedBean(1).contains("<action>registerUser</action>"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The single-element lists elsewhere do not need them.
    ASSERT_EQ(groupNames(*request), (QStringList{QStringLiteral("ZarnUser"), QStringLiteral("AdminUserEmail")}));
    EXPECT_EQ(names(request->Request.Items[0]),
              QStringLiteral("password customerCode name gender birthday mobile email workPhone fax address "
                             "postCode userType enabled")
                  .split(u' '));
    // An unset birthday is still written, with an empty value; had it been left out, prop would
    // give "<missing>".
    EXPECT_EQ(prop(*request, "ZarnUser", "birthday"), QString());
    EXPECT_EQ(prop(*request, "ZarnUser", "enabled"), QStringLiteral("false"));
    EXPECT_EQ(prop(*request, "AdminUserEmail", "adminUserEmail"), QStringLiteral("admin@example.com"));
}

// Grows one customer step by step. Alone it yields a single group; an administrator, an external
// user and superiors each add theirs, always in the order Customer, ZarnUser, ZarnExternalUser,
// superiors.
TEST_F(OnlineUserHelperTest, RegisterCustomerWritesOnlyTheGroupsItHas)
{
    Customer customer;
    customer.customerName = QStringLiteral("甲公司");
    customer.taxNO = QStringLiteral("T1");
    customer.priority = 3;
    customer.adminUserId = 5;

    auto reply = helper.RegisterCustomer(customer);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("0"));
    auto request = sent(1);
    EXPECT_TRUE(backend.CapturedBean(1).contains("<action>registerCustomer</action>"));
    ASSERT_EQ(groupNames(*request), QStringList{QStringLiteral("Customer")});
    EXPECT_EQ(names(request->Request.Items[0]),
              QStringLiteral("customerID customerCode customerName customerEName customerShortName "
                             "customerDegreeCode industryId regionId zone customerTel customerFax customerEmail "
                             "customerAddress customerPostcode customerMobile customerWeb taxNO ntaxNO property "
                             "customerWebLink priority adminUserId useState")
                  .split(u' '));
    EXPECT_EQ(prop(*request, "Customer", "priority"), QStringLiteral("3"));
    EXPECT_EQ(prop(*request, "Customer", "adminUserId"), QStringLiteral("5"));

    // The administrator is optional, and giving it a value is what makes the ZarnUser group
    // appear. That group has the same thirteen properties as a user registration.
    customer.adminUser = ZarnUser{};
    customer.adminUser->name = QStringLiteral("管理员");
    customer.superiors = {QStringLiteral("S-A"), QStringLiteral("S-B"), QStringLiteral("S-C")};
    ZarnExternalUser external;
    external.userName = QStringLiteral("110101000000001");
    external.userNameType = QStringLiteral("1");
    // The external user is passed by pointer. The plain RegisterCustomer call above has no such
    // argument and sends no such group.
    reply = helper.RegisterCustomerEx(customer, &external);
    ASSERT_NE(reply, nullptr);
    request = sent(2);
    ASSERT_EQ(groupNames(*request), QStringLiteral("Customer ZarnUser ZarnExternalUser superiors").split(u' '));
    EXPECT_EQ(names(request->Request.Items[1]),
              QStringLiteral("password customerCode name gender birthday mobile email workPhone fax address "
                             "postCode userType enabled")
                  .split(u' '));
    EXPECT_EQ(prop(*request, "ZarnUser", "name"), QStringLiteral("管理员"));
    EXPECT_EQ(names(request->Request.Items[2]),
              QStringLiteral("zarnUserName userType userName password regionId userNameType").split(u' '));
    EXPECT_EQ(prop(*request, "ZarnExternalUser", "userName"), QStringLiteral("110101000000001"));
    // The list becomes one property per entry, numbered from 1, so the third entry S-C arrives as
    // superiors3.
    EXPECT_EQ(names(request->Request.Items[3]), QStringLiteral("superiors1 superiors2 superiors3").split(u' '));
    EXPECT_EQ(prop(*request, "superiors", "superiors3"), QStringLiteral("S-C"));

    // The other data stays in place, so the missing name alone causes the refusal, which comes
    // back as a reply with code 1 and a message and not as null.
    customer.customerName.clear();
    reply = helper.RegisterCustomer(customer);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Service.ReplyCode, QStringLiteral("1"));
    EXPECT_FALSE(reply->Service.ReplyMessage.isEmpty());
}

// The login runs on the worker, while the handler must run in the thread of the owner object. That
// is the test's own thread here, so the captured locals need no locking.
TEST_F(OnlineUserHelperTest, LoginThreadHandsTheReplyToTheOwnersThread)
{
    QObject owner;
    bool done = false;
    QString code;
    QThread* handlerThread = nullptr;
    // Allocated with new and never deleted here, because the thread object frees itself once it
    // has finished.
    auto* thread = new LoginThread(
        &owner,
        [this] { return helper.LoginCheck(principal(QStringLiteral("demo"), kDemoDigest), 0); },
        [&](std::unique_ptr<TZarnCommonXmlBean> reply) {
            done = true;
            handlerThread = QThread::currentThread();
            // A null reply is turned into readable text, so a failed login shows up as a mismatch
            // and not as a crash.
            code = reply ? reply->Service.ReplyCode : QStringLiteral("<none>");
        });
    // Taken before start, while the raw pointer is certainly valid. It turns null when the thread
    // object is destroyed.
    QPointer<LoginThread> watch(thread);
    EXPECT_FALSE(thread->isRunning());  // created suspended
    thread->start();
    // qWaitFor runs the event loop, which lets the handler be delivered to this thread; merely
    // sleeping would block it. The 20 seconds are an upper limit, and the wait ends as soon as
    // done is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(code, QStringLiteral("0"));
    EXPECT_EQ(handlerThread, owner.thread());
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 5000));  // freed itself
}

// An exception must not escape from a QThread's run, so the worker has to catch it. The handler is
// still called, with a null reply, so whoever waits for the login is not left hanging.
TEST_F(OnlineUserHelperTest, AnErrorOnTheLoginWorkerStillReachesTheHandler)
{
    QObject owner;
    bool done = false;
    // Starts as true, so a false at the end can only come from a handler that received null.
    bool gotReply = true;
    auto* thread = new LoginThread(
        &owner, []() -> std::unique_ptr<TZarnCommonXmlBean> { throw std::runtime_error("probe failed"); },
        [&](std::unique_ptr<TZarnCommonXmlBean> reply) {
            done = true;
            gotReply = reply != nullptr;
        });
    thread->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_FALSE(gotReply);
}

TEST_F(OnlineUserHelperTest, AnOwnerThatGoesFirstIsNotCalled)
{
    // Lives outside the inner block because the handler refers to it and might run after the owner
    // is gone.
    bool called = false;
    {
        QObject owner;
        auto* thread = new LoginThread(
            &owner,
            [] {
                // Keeps the worker busy long enough for the owner's destructor to start while it
                // is still running.
                QThread::msleep(200);
                return std::make_unique<TZarnCommonXmlBean>();
            },
            [&](std::unique_ptr<TZarnCommonXmlBean>) { called = true; });
        thread->start();
    }  // the owner waits for its worker
    // Whatever the worker posted has been delivered (or dropped with its owner).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Meaningful only after the event queue has been emptied; earlier, false could just mean that
    // the call was still waiting.
    EXPECT_FALSE(called);
}
