// The messaging page: what it hands the messaging client at each
// activation (server, port, SSL, proxy, the profile named after the user),
// what the contact list says when the client cannot connect, and how the
// page answers a close.
#include "AppInstallation.h"
#include "IMStartup.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TableDatabase.h"
#include "TZarnIMFrame.h"
#include "TZarnUserHelper.h"
#include "TfrmMivo.h"
#include "TfrmRosterWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The tests share one installation, one messaging page and the process-wide session, because the
// page and its client are built once for the run. SetUp puts the main settings back before each
// test; a test then activates the page and reads the outcome from the session's profile, the
// contact list or the configuration. The session and its profiles live on between tests, so a test
// that needs a profile activates the page itself first and sets any old value it wants to see
// replaced.
class IMFrameTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // GoogleTest calls this for the two derived parameterised suites as well, so the check
        // keeps the first installation and page instead of building them again.
        if (installation)
            return;
        installation = new AppInstallation;
        installation->startApplication(QStringLiteral("TZarnLoginForm_IMFrameTest"));
        TZarnGlobals::Instance().CurrentUserId = 1;
        // The messaging client's own command line: nothing from the test's.
        SetStartArguments({});
        // The page is made last, with the application started, the user chosen and the start
        // arguments emptied.
        frame = new TZarnIMFrame;
    }
    // Once, when the program's test run ends (the installation is the process's).
    static void Release()
    {
        // The page goes before the session, and the installation both were made on goes after
        // them.
        delete frame;
        frame = nullptr;
        TeardownSession();
        TZarnGlobals::Instance().CurrentUserId = -1;
        delete installation;
        installation = nullptr;
    }
    void SetUp() override
    {
        TZarnGlobals::Instance().WorkingOffline = true;
        setRegistered(true);
        installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT"), QStringLiteral("5222"));
        installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMUSESSL"), QStringLiteral("0"));
        // Only the type is reset. Proxy host, port and user name keep what an earlier test stored,
        // so a direct connection must not depend on them being empty.
        TZarnSytemConfig::Instance()->Set(ConfigKey::ProxyType, QStringLiteral("0"));
    }
    // Writes the flag straight into the row of user 1, the current user set in SetUpTestSuite,
    // then clears the profile held by the user service so that it cannot go on carrying the old
    // flag.
    static void setRegistered(bool registered)
    {
        installation->tables->dm->Database().executeScript(
            QStringLiteral("update \"User\" set RegInServ=%1 where ID=1").arg(registered ? 1 : 0));
        AppServices::Current()->users->SetCurrentUserProfile(nullptr);
    }
    // Gives null both without a session and without a profile of that name, so callers check it
    // first. Tests keep the pointer over later activations and expect the same profile to be
    // updated in place.
    static TJabberProfile* demoProfile()
    {
        if (!MainSession)
            return nullptr;
        const int index = MainSession->Prefs().IndexOfProfile(QStringLiteral("demo"));
        return index < 0 ? nullptr : MainSession->Prefs().Profile(index);
    }

    static AppInstallation* installation;
    static TZarnIMFrame* frame;
};

AppInstallation* IMFrameTest::installation = nullptr;
TZarnIMFrame* IMFrameTest::frame = nullptr;

// The release hangs on the whole run rather than on a suite's tear-down, since the derived suites
// still need the shared objects after the first suite has ended.
class ReleaseInstallation : public ::testing::Environment {
public:
    void TearDown() override { IMFrameTest::Release(); }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest owns the environment and deletes it.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseInstallation);

TEST_F(IMFrameTest, TheFirstActivationStartsTheClientAndMakesTheUsersProfile)
{
    frame->Activated();
    ASSERT_TRUE(frame->FirstActivationDone());
    ASSERT_NE(MainSession, nullptr);
    ASSERT_NE(frame->Mivo(), nullptr);
    EXPECT_EQ(frame->Mivo()->parentWidget(), frame->pnlClient());
    TJabberProfile* profile = demoProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(MainSession->ActiveProfile(), profile);
    EXPECT_EQ(profile->Username, QStringLiteral("demo"));
    EXPECT_EQ(profile->Server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(profile->Resource, QStringLiteral("Zarn"));
    EXPECT_FALSE(profile->SavePasswd);
    // The password handed over is the user's stored form.
    EXPECT_EQ(profile->Password(), QStringLiteral("FEF19BB75F0B0FA01EE56F7DF47E9BB7"));
    EXPECT_EQ(TMessagingWindows::Current().IMServerName(), QStringLiteral("127.0.0.1"));
    // The contact list sits in the main window.
    ASSERT_NE(TfrmRosterWindow::Instance(), nullptr);
    // The main window must be the panel's direct child, but the contact list may sit at any depth
    // inside that window.
    EXPECT_TRUE(frame->Mivo()->isAncestorOf(TfrmRosterWindow::Instance()));
}

// The first two fields are the settings as stored text, the last two what the profile must hold
// after the activation.
struct PortCase {
    const char* port;
    const char* useSsl;
    int expectedPort;
    bool ssl;
};

class IMFramePortTest : public IMFrameTest, public ::testing::WithParamInterface<PortCase> {
};

TEST_P(IMFramePortTest, PortAndSslFollowTheSettings)
{
    const PortCase c = GetParam();
    // Replaces the 5222 and 0 that SetUp has just stored; the activation below has to read the new
    // rows.
    installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT"), QString::fromLatin1(c.port));
    installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMUSESSL"), QString::fromLatin1(c.useSsl));
    frame->Activated();
    TJabberProfile* profile = demoProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->Port, c.expectedPort);
    EXPECT_EQ(profile->ssl, c.ssl);
}

// An empty port falls back to 5222. Port 5223 turns SSL on although the setting is 0, 5222 gets it
// from the setting 1, and the even port 15222 with setting 0 stays plain.
INSTANTIATE_TEST_SUITE_P(Table, IMFramePortTest,
                         ::testing::Values(PortCase{"", "0", 5222, false}, PortCase{"5223", "0", 5223, true},
                                           PortCase{"5222", "1", 5222, true}, PortCase{"15222", "0", 15222, false}));

TEST_F(IMFrameTest, APortThatIsNoNumberEndsTheActivationSilently)
{
    frame->Activated();
    TJabberProfile* profile = demoProfile();
    ASSERT_NE(profile, nullptr);
    // A marker that no setting here contains: had the failed activation fallen back to 5222 or
    // stored a part of 52x2, the port would no longer be 4711.
    profile->Port = 4711;
    installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT"), QStringLiteral("52x2"));
    EXPECT_NO_THROW(frame->Activated());
    EXPECT_EQ(profile->Port, 4711);
    EXPECT_FALSE(MainSession->Active());
}

// The type is the setting; the other fields are what the profile must show. The auth flag serves
// as both, being stored in the configuration and expected back.
struct ProxyCase {
    const char* type;
    int socksType;
    const char* host;
    int port;
    bool auth;
    const char* user;
};

class IMFrameProxyTest : public IMFrameTest, public ::testing::WithParamInterface<ProxyCase> {
};

TEST_P(IMFrameProxyTest, TheProfileTakesThePlatformsProxy)
{
    const ProxyCase c = GetParam();
    frame->Activated();
    TJabberProfile* profile = demoProfile();
    ASSERT_NE(profile, nullptr);
    // Stale values in every proxy field, so that a field the activation leaves alone shows up as a
    // failure.
    profile->SocksType = 3;
    profile->SocksHost = QStringLiteral("old");
    profile->SocksPort = 1080;
    profile->SocksAuth = true;
    profile->SocksUsername = QStringLiteral("olduser");
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    config.Set(ConfigKey::ProxyHost, QStringLiteral("proxy.example"));
    config.Set(ConfigKey::ProxyPort, QStringLiteral("3128"));
    config.Set(ConfigKey::NeedProxyAuthentication, c.auth);
    config.Set(ConfigKey::ProxyUserName, QStringLiteral("puser"));
    config.Set(ConfigKey::ProxyType, QString::fromLatin1(c.type));
    frame->Activated();
    EXPECT_EQ(profile->SocksType, c.socksType);
    EXPECT_EQ(profile->SocksHost, QString::fromLatin1(c.host));
    EXPECT_EQ(profile->SocksPort, c.port);
    EXPECT_EQ(profile->SocksAuth, c.auth);
    EXPECT_EQ(profile->SocksUsername, QString::fromLatin1(c.user));
}

// Type 0 empties the profile's proxy fields although host and port are still configured. Type 3
// with authentication takes puser, while type 4 without it leaves the user name empty.
INSTANTIATE_TEST_SUITE_P(Table, IMFrameProxyTest,
                         ::testing::Values(ProxyCase{"0", 0, "", 0, false, ""},
                                           ProxyCase{"3", 3, "proxy.example", 3128, true, "puser"},
                                           ProxyCase{"4", 4, "proxy.example", 3128, false, ""}));

// The user switches 系统配置 back to a direct connection while the client
// runs: the next connect goes directly, without the page being shown again
// or the program restarted.
TEST_F(IMFrameTest, AProxyChangedWhileRunningReachesTheNextConnect)
{
    TZarnSytemConfig& config = *TZarnSytemConfig::Instance();
    config.Set(ConfigKey::ProxyHost, QStringLiteral("127.0.0.1"));
    config.Set(ConfigKey::ProxyPort, QStringLiteral("1"));
    config.Set(ConfigKey::ProxyType, QStringLiteral("3"));
    frame->Activated();
    TJabberProfile* profile = demoProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->SocksType, 3);

    // Only the type changes; the host and port 1 stay configured, so the empty host below follows
    // from the type. The page is not activated again, which leaves ShowLogin to bring the change
    // over.
    config.Set(ConfigKey::ProxyType, QStringLiteral("0"));
    TfrmMivo* mivo = frame->Mivo();
    ASSERT_NE(mivo, nullptr);
    mivo->ShowLogin();
    EXPECT_EQ(profile->SocksType, 0);
    EXPECT_EQ(profile->SocksHost, QString());
    MainSession->Disconnect();
    QElapsedTimer waited;
    waited.start();
    // The session can need the event loop to finish disconnecting, so events are run until it is
    // inactive, for 10 seconds at most.
    while (MainSession->Active() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(MainSession->Active());
    // The window outlives this test, so a countdown left running could start a connect in a later
    // one.
    mivo->timReconnect()->stop();
}

// A server and port saved in 系统配置 while the client runs reach the next
// connect, whichever way it starts: the contact list's link, the user's
// retry after a countdown.
TEST_F(IMFrameTest, AServerAndPortChangedWhileRunningReachTheNextConnect)
{
    installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVER"), QStringLiteral("127.0.0.1"));
    frame->Activated();
    TJabberProfile* profile = demoProfile();
    ASSERT_NE(profile, nullptr);
    TfrmMivo* mivo = frame->Mivo();
    ASSERT_NE(mivo, nullptr);
    // Each round changes both values from the one before, and both server names mean this machine.
    const struct
    {
        const char* server;
        const char* port;
        bool retry;  // the countdown's connect rather than the link
    } changes[] = {{"localhost", "15223", false}, {"127.0.0.1", "15225", true}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.port);
        installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVER"), QString::fromLatin1(change.server));
        installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVERPORT"), QString::fromLatin1(change.port));
        // Filled at the moment of connecting, to tell a profile updated before the connect from
        // one updated after it. If the event never comes they stay empty and 0, and the retry
        // round fails.
        QString serverAtConnect;
        int portAtConnect = 0;
        const int id = MainSession->RegisterCallback(QStringLiteral("/session/connecting"), [&](const QString&, TXMLTag*) {
            serverAtConnect = profile->Server;
            portAtConnect = profile->Port;
        });
        if (change.retry)
            mivo->DoConnect();
        else
            mivo->ShowLogin();
        // The callback refers to variables of this round, so it must be gone before they are.
        MainSession->UnRegisterCallback(id);
        EXPECT_EQ(profile->Server, QString::fromLatin1(change.server));
        EXPECT_EQ(profile->Port, QString::fromLatin1(change.port).toInt());
        // An odd port is the TLS port.
        EXPECT_TRUE(profile->ssl);
        if (change.retry) {
            EXPECT_EQ(serverAtConnect, QString::fromLatin1(change.server));
            EXPECT_EQ(portAtConnect, QString::fromLatin1(change.port).toInt());
        }
        MainSession->Disconnect();
        QElapsedTimer waited;
        waited.start();
        // The next round must start from an inactive session, or its connect would meet the one
        // still closing.
        while (MainSession->Active() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(MainSession->Active());
        mivo->timReconnect()->stop();
    }
    // SetUp resets the port but not the server, and the first activation test expects 127.0.0.1.
    installation->setRow(QStringLiteral("SYSTEM"), QStringLiteral("IMSERVER"), QStringLiteral("127.0.0.1"));
}

TEST_F(IMFrameTest, ARegisteredUserOfflineIsToldHowToConnectAtEveryActivation)
{
    // The second round shows that the texts are there again on a repeated activation, not just
    // after the first.
    for (int i = 0; i < 2; ++i) {
        frame->Activated();
        TfrmRosterWindow* list = TfrmRosterWindow::Instance();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->LoginText(), QStringLiteral("点击这里开始连接"));
        EXPECT_EQ(list->StatusLabelText(), QStringLiteral("您目前是离线登录，尚未连接服务器"));
        EXPECT_FALSE(MainSession->Active());
    }
}

TEST_F(IMFrameTest, AnUnregisteredUserIsAskedToRegister)
{
    setRegistered(false);
    // Logged in online, so the text below comes from the missing registration and not from the
    // offline login. SetUp restores both for the next test.
    TZarnGlobals::Instance().WorkingOffline = false;
    frame->Activated();
    TfrmRosterWindow* list = TfrmRosterWindow::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->LoginText(), QStringLiteral("点击这里开始注册"));
    EXPECT_EQ(list->StatusLabelText(), QStringLiteral("您尚未注册，不能正常登录服务平台。"));
    EXPECT_FALSE(MainSession->Active());
}

TEST_F(IMFrameTest, AnExitFreesThePageAnyOtherCloseHidesIt)
{
    // Starts with an answer neither call should give, so an untouched value fails. The second call
    // gets the fcaFree of the first and must replace it.
    FrameCloseAction action = fcaKeep;
    frame->QueryClose(nullptr, action, true);
    EXPECT_EQ(action, fcaFree);
    frame->QueryClose(nullptr, action, false);
    EXPECT_EQ(action, fcaHide);
}

TEST_F(IMFrameTest, TheFrameIsRegisteredByName)
{
    // Made without a parent, so the test has to delete it. An unknown name giving null would fail
    // the cast check, and deleting null does nothing.
    QWidget* made = ZarnClassRegistry::Instance().Create(QStringLiteral("TZarnIMFrame"), nullptr);
    EXPECT_NE(qobject_cast<TZarnIMFrame*>(made), nullptr);
    delete made;
}

} // namespace
