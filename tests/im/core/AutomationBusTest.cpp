// The messaging client driven by other programs: a probe started through
// SetupSession and logged into Prosody as alice, an outside client in
// Python (python3-dbus-next) and gdbus on a private session bus, and bob as
// a session in this process.
#include "AutomationGuard.h"
#include "IMStartup.h"
#include "PrivateSessionBus.h"
#include "ProsodyTestSupport.h"
#include "TJabberProfile.h"
#include "TPluginHost.h"
#include "TPrefController.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef ZARN_IM_PROBE
#error ZARN_IM_PROBE must name the probe program
#endif
#ifndef ZARN_AUTOMATION_CLIENT
#error ZARN_AUTOMATION_CLIENT must name the Python client
#endif

namespace {

// The outside client: one command, one answer line.
class OutsideClient
{
public:
    OutsideClient()
    {
        // Error output goes straight to the test's own, so a Python traceback stays visible and is
        // not taken for an answer line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZARN_AUTOMATION_CLIENT)});
        process_.waitForStarted(10000);
    }
    // Asks the client to quit and closes its input, then kills it after five seconds, so that the
    // QProcess is not destroyed while its program still runs.
    ~OutsideClient()
    {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Commands and answers are paired by order alone, so each command must yield exactly one line.
    // The wait goes in slices of 100 ms to notice early that the client has died. A timeout or a
    // dead client gives "no answer", which then shows up in the comparison of the caller.
    QString Ask(const QString& command, int ms = 30000)
    {
        process_.write((command + u'\n').toUtf8());
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine() && timer.elapsed() < ms && process_.state() == QProcess::Running)
            process_.waitForReadyRead(100);
        return process_.canReadLine() ? QString::fromUtf8(process_.readLine()).trimmed() : QStringLiteral("no answer");
    }

private:
    QProcess process_;
};

// Returns what gdbus printed on both channels, so an error message ends up in the failed
// comparison. After 15 seconds the program is killed and whatever it had printed is returned.
QString RunGdbus(const QStringList& arguments)
{
    QProcess gdbus;
    gdbus.setProcessChannelMode(QProcess::MergedChannels);
    gdbus.start(QStringLiteral("/usr/bin/gdbus"), arguments);
    if (!gdbus.waitForFinished(15000)) {
        gdbus.kill();
        gdbus.waitForFinished(5000);
    }
    return QString::fromUtf8(gdbus.readAll()).trimmed();
}

// The bus and the server are started once per suite and shared by its tests, while root and
// prefsDir are new for each test. AutomationInProcess inherits the suite functions but is a suite
// of its own, so it gets a fresh bus and server.
class AutomationBus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bus = new PrivateSessionBus();
        // gdbus is told just --session and the Python client is given no address, so this has to
        // come before any of them starts.
        bus->Export();
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("pw")}, {QStringLiteral("bob"), QStringLiteral("pw")}});
        const QString d = prosody->Domain();
        // Each account has the other in its roster from the start; the isRosterJID check for bob
        // rests on this.
        prosody->SeedRoster(QStringLiteral("alice"), {{QStringLiteral("bob@") + d, QStringLiteral("Bob"), {QStringLiteral("Friends")}}});
        prosody->SeedRoster(QStringLiteral("bob"), {{QStringLiteral("alice@") + d, QStringLiteral("Alice"), {QStringLiteral("Friends")}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        delete bus;
    }
    // A fatal failure here makes gtest skip the test body. ZARN_ROOT is set before the body starts
    // a probe, so that a child process inherits the test's own root.
    void SetUp() override
    {
        ASSERT_TRUE(bus->Started());
        ASSERT_TRUE(prosody->Started());
        qputenv("ZARN_ROOT", root.path().toUtf8());
    }
    // A preferences file with alice's profile "A" on the plain client port.
    QString AlicePrefs(bool singleInstance = false) const
    {
        const QString file = prefsDir.filePath(QStringLiteral("ZarnIM.xml"));
        SavePlainProfile(file, QStringLiteral("A"), QStringLiteral("alice"), *prosody);
        // Opened after the profile has been written, because the setting goes into that same file.
        TPrefController prefs(file);
        prefs.SetBool(QStringLiteral("single_instance"), singleInstance);
        return file;
    }

    static PrivateSessionBus* bus;
    static ProsodyServer* prosody;
    TempRoot root;
    QTemporaryDir prefsDir;
};

PrivateSessionBus* AutomationBus::bus = nullptr;
ProsodyServer* AutomationBus::prosody = nullptr;

// One long run in which later steps need earlier ones: the login comes first, bob must be online
// before messages and presence can be checked, and he leaves at the very end because nothing after
// that could reach him.
TEST_F(AutomationBus, OutsideClientDrivesTheLoggedInClient)
{
    ServerProcess probe;
    ASSERT_FALSE(probe.Start(QStringLiteral(ZARN_IM_PROBE),
                             {QStringLiteral("--setup"), QStringLiteral("-c"), AlicePrefs(), QStringLiteral("-f"), QStringLiteral("A"),
                              QStringLiteral("-p"), QStringLiteral("pw")},
                             QStringLiteral("ready"))
                     .isEmpty());
    OutsideClient client;
    // Fatal, since all that follows needs a logged-in client; the probe's output is shown to
    // explain a failed login.
    ASSERT_EQ(client.Ask(QStringLiteral("wait-connected")), QStringLiteral("connected True")) << probe.Output().toStdString();
    EXPECT_EQ(client.Ask(QStringLiteral("get Username")), QStringLiteral("get Username alice"));
    EXPECT_EQ(client.Ask(QStringLiteral("introspect /Controller")).section(u' ', 1, 1), QStringLiteral("ZODIZID.IMIVOController"));
    // Reads the property with a second, independent D-Bus program. Its answer is printed as a
    // tuple holding one variant, hence the brackets and the comma around true.
    EXPECT_EQ(RunGdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), QStringLiteral("org.zarn.Mivo"),
                        QStringLiteral("--object-path"), QStringLiteral("/Controller"), QStringLiteral("--method"),
                        QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("ZODIZID.IMIVOController"),
                        QStringLiteral("Connected")}),
              QStringLiteral("(<true>,)"));

    // Bob comes online and chats.
    auto bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Zarn"));
    QStringList bobGot;
    bob->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        bobGot << tag->GetBasicText(QStringLiteral("body"));
    });
    bob->session->SetPresence(QString(), QStringLiteral("here"), 3);
    // The full address with its resource, so that the server hands the message to the probe's own
    // session.
    const QString alice = QStringLiteral("alice@%1/Zarn").arg(prosody->Domain());
    auto chat = [&](const QString& body) {
        auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
        message->SetAttribute(QStringLiteral("to"), alice);
        message->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
        message->AddBasicTag(QStringLiteral("body"), body);
        bob->session->SendTag(std::move(message));
    };

    // The answer has the form "id 7"; first.mid(3) below cuts off "id " and leaves the 7 for
    // unregister.
    const QString first = client.Ask(QStringLiteral("register /p1"));
    ASSERT_TRUE(first.startsWith(QStringLiteral("id "))) << first.toStdString();
    chat(QStringLiteral("one"));
    EXPECT_EQ(client.Ask(QStringLiteral("wait-process /p1 one")), QStringLiteral("process /p1 1"));

    // After UnRegisterCallback /p1 hears nothing more; /p2, registered
    // before the next message, shows when it would have.
    ASSERT_TRUE(client.Ask(QStringLiteral("register /p2")).startsWith(QStringLiteral("id ")));
    EXPECT_EQ(client.Ask(QStringLiteral("unregister ") + first.mid(3)), QStringLiteral("unregistered"));
    chat(QStringLiteral("two"));
    EXPECT_EQ(client.Ask(QStringLiteral("wait-process /p2 two")), QStringLiteral("process /p2 1"));
    EXPECT_EQ(client.Ask(QStringLiteral("count /p1")), QStringLiteral("count /p1 1"));

    // Raw XML to bob; malformed XML is refused and sends nothing.
    const QString toBob = QStringLiteral("bob@%1/Zarn").arg(prosody->Domain());
    EXPECT_EQ(client.Ask(QStringLiteral("send <message to='%1' type='chat'><body>raw</body></message>").arg(toBob)), QStringLiteral("sent"));
    // "sent" tells that the client took the XML, not that bob has it, so his arrival list is
    // polled.
    EXPECT_TRUE(WaitUntil([&] { return bobGot.contains(QStringLiteral("raw")); }, 15000));
    // An element left open, text without any element, and a stray end tag after a complete
    // element.
    for (const QString& bad : {QStringLiteral("<message to='%1'><body>open").arg(toBob), QStringLiteral("text only"), QStringLiteral("<a/></b>")}) {
        const QString answer = client.Ask(QStringLiteral("send ") + bad);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("error org.zarn.Mivo.Error.Failed "))) << answer.toStdString();
    }

    // Bad arguments, unknown members and objects are D-Bus errors.
    EXPECT_TRUE(client.Ask(QStringLiteral("call i Send 5")).startsWith(QStringLiteral("error org.freedesktop.DBus.Error.InvalidArgs")));
    EXPECT_TRUE(client.Ask(QStringLiteral("call - NoSuchMember")).startsWith(QStringLiteral("error org.freedesktop.DBus.Error.UnknownMethod")));
    // Asked again and again, because the roster may still be on its way when the client already
    // reports being connected.
    EXPECT_TRUE(WaitUntil([&] { return client.Ask(QStringLiteral("call s isRosterJID bob@") + prosody->Domain()) == QStringLiteral("reply True"); }, 15000));
    EXPECT_EQ(client.Ask(QStringLiteral("call s isSubscribed nobody@nowhere")), QStringLiteral("reply False"));
    // Compares just the first six characters, so whichever error name comes back will do.
    EXPECT_EQ(client.Ask(QStringLiteral("call s addPluginMenu Tools")).left(6), QStringLiteral("error "));

    // Bob's presence through the presence database, and a clean error once he left.
    QString presence;
    // An object path cannot be empty, so "/" stands for no presence found. The loop runs until
    // bob's presence has reached the client, and the last answer is kept for the steps below.
    ASSERT_TRUE(WaitUntil([&] {
        presence = client.Ask(QStringLiteral("find-presence bob@") + prosody->Domain());
        return presence != QStringLiteral("presence /");
    }, 15000)) << presence.toStdString();
    const QString path = presence.section(u' ', 1);
    // Object paths allow letters, digits and underscores, so the @ in the address appears as _40,
    // its hexadecimal code.
    EXPECT_TRUE(path.startsWith(QStringLiteral("/Presence/bob_40"))) << path.toStdString();
    const QString xml = client.Ask(QStringLiteral("presence-xml ") + path);
    EXPECT_TRUE(xml.contains(QStringLiteral("<status>here</status>"))) << xml.toStdString();
    // The outside client still holds the path when bob goes; using it must then end in an error
    // with the agreed text.
    bob->session->Disconnect();
    const QString gone = client.Ask(QStringLiteral("wait-gone ") + path);
    EXPECT_EQ(gone, QStringLiteral("gone org.zarn.Mivo.Error.Failed ") + Automation::PresenceGoneText);
}

// Both probes get the same file with single_instance on. The second has to end by itself with code
// 3 and report that its setup failed, while the first keeps running and prints that a message
// reached it.
TEST_F(AutomationBus, SecondStartWithTheSamePreferencesStops)
{
    const QString prefs = AlicePrefs(true);
    ServerProcess first;
    ASSERT_FALSE(first.Start(QStringLiteral(ZARN_IM_PROBE), {QStringLiteral("--setup"), QStringLiteral("-c"), prefs}, QStringLiteral("ready")).isEmpty());
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(ZARN_IM_PROBE), {QStringLiteral("--setup"), QStringLiteral("-c"), prefs});
    // A second probe that went on running would fail here after 20 seconds.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(second.readAll().contains("setup false"));
    QByteArray output;
    EXPECT_TRUE(WaitUntil([&] {
        // Pieces are added up, so the text is found even when it is split between two reads.
        output += first.Output();
        return output.contains("Mivo_MESSAGE");
    }, 10000)) << output.toStdString();
}

// A caller's plug-in object that takes every call and never answers.
class SilentObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells QtDBus that the message is dealt with, so it sends no reply of its own.
    // With false it would answer with an error and the caller would not be left waiting.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

// The client in this process on the private bus, and a caller on a
// connection of its own.
class AutomationInProcess : public AutomationBus
{
protected:
    // The order matters: the base sets the root, the start arguments must be in place when
    // SetupSession runs, and the caller joins last. Its separate connection has its own name on
    // the bus, so the client sees it as another program.
    void SetUp() override
    {
        AutomationBus::SetUp();
        SetStartArguments({QStringLiteral("-c"), im.File(QStringLiteral("ZarnIM.xml"))});
        ASSERT_TRUE(SetupSession());
        caller = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus->Address(), QStringLiteral("caller")));
        ASSERT_TRUE(caller->isConnected());
        ASSERT_TRUE(caller->registerVirtualObject(QStringLiteral("/silent"), &silent));
    }
    void TearDown() override
    {
        // Empty when the test has already let the caller go, or when SetUp failed before making
        // it; gtest runs TearDown in both cases.
        if (caller) {
            caller->unregisterObject(QStringLiteral("/silent"));
            QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
            caller.reset();
        }
        TeardownSession();
        // Start arguments outlive the fixture, so they are cleared for the next test.
        SetStartArguments({});
    }
    // A call of the caller, answered while the client runs in this thread.
    QDBusMessage Call(const QString& member, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.zarn.Mivo"), QStringLiteral("/Controller"),
                                                           QStringLiteral("ZODIZID.IMIVOController"), member);
        call.setArguments(args);
        // A blocking call would hold up the very thread that has to answer it. The D-Bus limit of
        // 10 seconds lies below the 15 seconds of waiting, so a call without an answer finishes as
        // an error reply before reply is read.
        QDBusPendingCall pending = caller->asyncCall(call, 10000);
        WaitUntil([&] { return pending.isFinished(); }, 15000);
        return pending.reply();
    }

    ImRoot im;
    SilentObject silent;
    std::unique_ptr<QDBusConnection> caller;
};

TEST_F(AutomationInProcess, APluginThatNeverAnswersIsNotWaitedFor)
{
    const QDBusMessage reply = Call(QStringLiteral("RegisterCallback"),
                                    {QStringLiteral("/session/probe"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/silent")))});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; ++i)
        MainSession->FireEvent(QStringLiteral("/session/probe"), nullptr);
    // Waiting for replies would take far longer, as a D-Bus call normally times out after about 25
    // seconds.
    EXPECT_LT(timer.elapsed(), 2000);
    // The calls were really sent: they reach the object once the event loop runs.
    EXPECT_TRUE(WaitUntil([&] { return silent.calls == 3; }, 10000));
    // The client still serves others while three of its own calls remain unanswered.
    EXPECT_EQ(Call(QStringLiteral("generateID"), {}).type(), QDBusMessage::ReplyMessage);
}

TEST_F(AutomationInProcess, ACallerThatLeavesTheBusLosesItsSubscriptions)
{
    for (int i = 0; i < 2; ++i) {
        const QDBusMessage reply = Call(QStringLiteral("RegisterCallback"),
                                        {QStringLiteral("/packet/message"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/silent")))});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // The same event and object registered twice make two proxies, so the clean-up has to remove
    // both and not just the first match.
    EXPECT_EQ(PluginLists().Proxies.size(), 2U);
    caller->unregisterObject(QStringLiteral("/silent"));
    // This merely drops the name Qt keeps for the connection; it closes when the last copy, held
    // by caller, is reset. No UnRegisterCallback is sent, so the client can learn of it just from
    // the bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    caller.reset();
    EXPECT_TRUE(WaitUntil([] { return PluginLists().Proxies.empty(); }, 10000));
}

TEST_F(AutomationInProcess, BadCallsGetErrors)
{
    struct Bad
    {
        const char* name;
        QString member;
        QVariantList args;
        QString error;
    };
    // Wrong arguments and unknown members carry the standard D-Bus error names; calls that are
    // valid but cannot be carried out carry the client's own Failed. Connected exists as a
    // property, yet calling it as a method is still unknown.
    const Bad cases[] = {
        {"wrong types", QStringLiteral("UnRegisterCallback"), {QStringLiteral("x")}, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
        {"too few", QStringLiteral("StartChat"), {QStringLiteral("a@b")}, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
        {"unknown member", QStringLiteral("Nothing"), {}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
        {"property as method", QStringLiteral("Connected"), {}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
        {"no window", QStringLiteral("showDebug"), {}, QStringLiteral("org.zarn.Mivo.Error.Failed")},
        {"malformed xml", QStringLiteral("registerPresenceXML"), {QStringLiteral("<x>")}, QStringLiteral("org.zarn.Mivo.Error.Failed")},
    };
    for (const Bad& bad : cases) {
        // Adds the case's name to a failure, since all cases share the same two checks.
        SCOPED_TRACE(bad.name);
        const QDBusMessage reply = Call(bad.member, bad.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), bad.error) << reply.errorMessage().toStdString();
    }
    // A roster item that does not exist, and an object nobody made.
    QDBusMessage item = QDBusMessage::createMethodCall(QStringLiteral("org.zarn.Mivo"), QStringLiteral("/RosterItem/nobody_40x"),
                                                       QStringLiteral("ZODIZID.IMIVORosterItem"), QStringLiteral("xml"));
    // Sent by hand because Call is bound to /Controller; the time limits are the same.
    QDBusPendingCall pending = caller->asyncCall(item, 10000);
    WaitUntil([&] { return pending.isFinished(); }, 15000);
    // A path below /RosterItem is recognised even without such a contact, so the error has the
    // client's own text.
    EXPECT_EQ(pending.reply().errorMessage(), Automation::ContactGoneText);
    QDBusMessage nothing = QDBusMessage::createMethodCall(QStringLiteral("org.zarn.Mivo"), QStringLiteral("/Elsewhere"),
                                                          QStringLiteral("ZODIZID.IMIVORoster"), QStringLiteral("Count"));
    pending = caller->asyncCall(nothing, 10000);
    WaitUntil([&] { return pending.isFinished(); }, 15000);
    // A path outside the client's objects gets the standard error instead.
    EXPECT_EQ(pending.reply().errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
}

} // namespace
