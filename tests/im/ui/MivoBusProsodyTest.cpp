// Two clients of the user on a private session bus: a presence another
// client sends is adopted without being sent on, an equal one changes
// nothing; "XMPPAction" with a start file opens its chat.
#include "PrivateSessionBus.h"
#include "ProsodyServer.h"
#include "TMivoBus.h"
#include "UiTestSupport.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kDomain = QStringLiteral("localhost");

class ChatRecorder : public TMivoWindows
{
public:
    bool StartChatNamed(const QString& jid, const QString&, const QString&) override
    {
        chats << jid;
        return true;
    }
    QStringList chats;
};

bool RunPeer(const QString& address, const QStringList& arguments)
{
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(ZARN_BUS_PEER), address} + arguments);
    // The events run meanwhile: the peer's call is answered by this process.
    if (!WaitUntil([&] { return peer.state() == QProcess::NotRunning; }, 30000))
        return false;
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    return peer.exitCode() == 0;
}

TEST(MivoBusProsodyTest, PresenceAdoptedWithoutEchoAndActionOpensChat)
{
    PrivateSessionBus dbus;
    ASSERT_TRUE(dbus.Started());
    ProsodyServer prosody({{QStringLiteral("demo"), QStringLiteral("pw")}});
    ASSERT_TRUE(prosody.Started());

    QStringList presences;
    ChatRecorder recorder;
    MivoRig main(prosody.C2SPort(), kDomain);
    main.rig->Profile().Username = QStringLiteral("demo");
    main.session().SetPassword(QStringLiteral("pw"));
    QDBusConnection connection = QDBusConnection::connectToBus(dbus.Address(), QStringLiteral("mivo-bus-test"));
    ASSERT_TRUE(connection.isConnected());
    TMivoBus* bus = main.mivo->Bus();
    ASSERT_TRUE(bus->Start(connection));
    main.session().RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend && text.startsWith(QStringLiteral("<presence")))
            presences << text;
    });
    ASSERT_TRUE(main.session().Connect());
    ASSERT_TRUE(main.rig->events->Wait(IMConst::EvAuthenticated, 15000));

    // The user's own change goes out to the other clients (and back to itself, unheeded).
    main.session().SetPresence(QString(), QStringLiteral("在线"), 1);
    EXPECT_EQ(bus->SentCount(), 1);
    ASSERT_TRUE(WaitUntil([&] { return bus->HeardCount() == 1; }, 10000));
    EXPECT_EQ(main.session().Status(), QStringLiteral("在线"));

    // Another client's presence: adopted, sent to the server, not broadcast again.
    presences.clear();
    ASSERT_TRUE(RunPeer(dbus.Address(), {QStringLiteral("presence"), QStringLiteral("dnd"), QStringLiteral("开会")}));
    ASSERT_TRUE(WaitUntil([&] { return main.session().Show() == QStringLiteral("dnd"); }, 10000));
    EXPECT_EQ(main.session().Status(), QStringLiteral("开会"));
    EXPECT_EQ(presences.size(), 1);
    EXPECT_EQ(bus->SentCount(), 1);

    // An equal one: nothing is sent.
    presences.clear();
    const int heard = bus->HeardCount();
    ASSERT_TRUE(RunPeer(dbus.Address(), {QStringLiteral("presence"), QStringLiteral("dnd"), QStringLiteral("开会")}));
    ASSERT_TRUE(WaitUntil([&] { return bus->HeardCount() > heard; }, 10000));
    RunPosted();
    EXPECT_TRUE(presences.isEmpty());
    EXPECT_EQ(bus->SentCount(), 1);

    // "XMPPAction": a start file with a chat; a missing file and "ignore" do nothing.
    TMessagingWindows::Install(&recorder);
    struct Reinstall
    {
        ~Reinstall() { TMessagingWindows::Install(&TMivoWindows::Install()); }
    } reinstall;
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("a.xmpp"));
    QFile file(start);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<jabber><chat jid=\"wang@localhost\"/></jabber>");
    file.close();
    const QString destination = connection.baseService();
    ASSERT_TRUE(RunPeer(dbus.Address(), {QStringLiteral("action"), destination, QStringLiteral("ignore")}));
    ASSERT_TRUE(RunPeer(dbus.Address(), {QStringLiteral("action"), destination,
                                         QStringLiteral("open \"%1\"").arg(dir.filePath(QStringLiteral("missing.xmpp")))}));
    EXPECT_TRUE(recorder.chats.isEmpty());
    ASSERT_TRUE(RunPeer(dbus.Address(), {QStringLiteral("action"), destination, QStringLiteral("open \"%1\"\nsecond line").arg(start)}));
    ASSERT_TRUE(WaitUntil([&] { return !recorder.chats.isEmpty(); }, 10000));
    EXPECT_EQ(recorder.chats, QStringList{QStringLiteral("wang@localhost")});
    main.session().Disconnect();
}

TEST(MivoBusTest, MacroPaths)
{
    EXPECT_EQ(TMivoBus::MacroPath(QStringLiteral("open \"C:\\a.xmpp\"")), QStringLiteral("C:\\a.xmpp"));
    EXPECT_EQ(TMivoBus::MacroPath(QStringLiteral("open \"/tmp/a.xmpp\"\r\nmore")), QStringLiteral("/tmp/a.xmpp"));
    EXPECT_TRUE(TMivoBus::MacroPath(QStringLiteral("ignore")).isEmpty());
    EXPECT_TRUE(TMivoBus::MacroPath(QStringLiteral("print \"x\"")).isEmpty());
}

} // namespace
