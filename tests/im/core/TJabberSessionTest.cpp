/*
 * Drives a TJabberSession through connecting, disconnecting, blocking, recent contacts and profile
 * access, without a real chat server. A SessionRig supplies the session, its profile and
 * recorders: refusals are read from the toast list, events from rig.events, and sent bytes from a
 * ScriptedServer on a local port. That port has to reach the session before Connect(), through the
 * profile or through the platform values. Network effects need WaitUntil, while the other results
 * are checked as soon as the call returns.
 */
#include "SessionTestSupport.h"
#include "StreamTestSupport.h"
#include "TJabberID.h"
#include "TJabberLastRoster.h"
#include "TJabberRoster.h"

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so block lists, toasts and events never carry over
// from one test to the next. The toast list is handed out by reference so that a test can empty it
// between steps.
class Session : public ::testing::Test
{
protected:
    Session() : rig(QStringLiteral("alice"), QStringLiteral("pw"), 5222) {}
    TJabberSession& session() { return *rig.session; }
    QStringList& toasts() { return rig.im.windows.toasts; }

    SessionRig rig;
};

TEST_F(Session, ConnectChecksShowAToastAndCreateNoStream)
{
    // This second session is built on the same rig.im, so its toast lands in the list that
    // toasts() returns.
    TJabberSession bare(rig.im.File(QStringLiteral("other.xml")));
    EXPECT_FALSE(bare.Connect());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("22 非法的配置文件")});

    // The comparisons are against the whole list, so a toast left from the step before would fail
    // the next one.
    toasts().clear();
    std::unique_ptr<TJabberAuth> none;
    // Moving in an empty pointer takes the agent away; the profile is still there, so the refusal
    // now comes from the missing agent.
    session().SetAuthAgent(std::move(none));
    EXPECT_FALSE(session().Connect());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("22 没有可用的验证服务")});

    toasts().clear();
    session().SetAuthAgent(std::make_unique<TStandardAuth>(session()));
    // 0 is the socket, 1 HTTP polling; nothing else.
    for (int type : {2, -1}) {
        // 2 and -1 lie just outside the accepted values on either side. Each refusal adds one
        // toast, hence the two equal entries expected after the loop.
        rig.Profile().ConnectionType = type;
        EXPECT_FALSE(session().Connect());
        EXPECT_FALSE(session().Active());
    }
    EXPECT_EQ(toasts(), (QStringList{QStringLiteral("22 非法的连接类型"), QStringLiteral("22 非法的连接类型")}));
}

TEST_F(Session, StreamHeaderAndSecondConnect)
{
    // The script does nothing, so the session gets no answer and what arrives is just what it
    // sends unprompted.
    ScriptedServer server([](QTcpSocket&) {});
    rig.Profile().Port = server.Port();
    ASSERT_TRUE(session().Connect());
    const QByteArray header = "<stream:stream to=\"localhost\" xmlns=\"jabber:client\" "
                              "xmlns:stream=\"http://etherx.jabber.org/streams\" version=\"1.0\" >";
    // The bytes may come in several reads, so the wait is for the length. The exact comparison
    // after it also fails on surplus bytes already received.
    ASSERT_TRUE(WaitUntil([&] { return server.received.size() >= header.size(); }));
    EXPECT_EQ(server.received, header);

    // Kept to show that the refused second Connect() leaves the running stream in place instead of
    // replacing it.
    TXMLStream* first = session().Stream();
    EXPECT_FALSE(session().Connect());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("22 会话已经建立")});
    EXPECT_EQ(session().Stream(), first);
}

TEST_F(Session, PlatformValuesOverwriteTheProfile)
{
    ScriptedServer server([](QTcpSocket&) {});
    // The profile's port is left alone here, so reaching this server proves that the platform's
    // port was used. The blanks around the password are there to be trimmed: " pw2 " reads back as
    // "pw2".
    rig.im.windows.platform = TMessagingWindows::PlatformConnection{QStringLiteral("corp.example"), server.Port(),
                                                                    QStringLiteral("zhang"), QStringLiteral(" pw2 ")};
    ASSERT_TRUE(session().Connect());
    EXPECT_EQ(session().Server(), QStringLiteral("corp.example"));
    EXPECT_EQ(session().Port(), server.Port());
    EXPECT_EQ(session().Username(), QStringLiteral("zhang"));
    EXPECT_EQ(session().Password(), QStringLiteral("pw2"));
    ASSERT_TRUE(WaitUntil([&] { return server.received.contains("to=\"corp.example\""); }));
}

TEST_F(Session, DisconnectWhileConnectingEndsAtOnceAndReplaysTheQueue)
{
    QStringList played;
    // Pausing comes first, so that the two events are held back instead of being played as they
    // are queued.
    session().Pause();
    for (const char* name : {"/session/gui/chat", "/session/gui/headline"}) {
        TXMLTag tag(QStringLiteral("message"));
        tag.SetAttribute(QStringLiteral("id"), QString::fromUtf8(name));
        // The tag dies at the end of each loop pass, long before the replay. The callback can
        // still read its id then, so the queue has to hold a copy of its own. Using the event name
        // as the id shows that each event gets its own tag back, in queue order.
        session().QueueEvent(QString::fromUtf8(name), &tag, [&](const QString& event, TXMLTag* copy) {
            played << event + u' ' + copy->GetAttribute(QStringLiteral("id"));
        });
    }
    ScriptedServer server([](QTcpSocket&) {});
    rig.Profile().Port = server.Port();
    ASSERT_TRUE(session().Connect());
    // With no wait after Connect() the session is still connecting. The state, the event and the
    // replay are all checked straight away, so Disconnect() has to finish them before it returns.
    session().Disconnect();
    EXPECT_FALSE(session().Active());
    EXPECT_EQ(rig.events->names, QStringList{IMConst::EvDisconnected});
    EXPECT_EQ(played, (QStringList{"/session/gui/chat /session/gui/chat", "/session/gui/headline /session/gui/headline"}));
    EXPECT_FALSE(session().Paused());
    // The condition is never true, so this just lets events run for the whole timeout. A late
    // second disconnect event, or an "unavailable" presence sent after all, would show up in the
    // checks below.
    WaitUntil([] { return false; }, 300);
    EXPECT_FALSE(server.received.contains("unavailable"));
    EXPECT_EQ(rig.events->names, QStringList{IMConst::EvDisconnected});
}

TEST_F(Session, SendingWithoutAStream)
{
    EXPECT_FALSE(session().SendTag(std::make_unique<TXMLTag>(QStringLiteral("message"))));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("22 非法的流")});
    // Without a stream only the values change.
    session().SetPresence(QStringLiteral("away"), QStringLiteral("lunch"), -1);
    EXPECT_EQ(session().Show(), QStringLiteral("away"));
    EXPECT_EQ(session().Priority(), -1);
    EXPECT_FALSE(rig.events->names.contains(IMConst::EvPresence));
}

TEST_F(Session, BlockList)
{
    EXPECT_FALSE(session().IsBlocked(QStringLiteral("bob@localhost")));
    session().Block(TJabberID(QStringLiteral("bob@localhost/Home")));
    // The same contact again, now without a resource. The list keeps one bare entry, yet an event
    // goes out for each call.
    session().Block(TJabberID(QStringLiteral("bob@localhost")));
    EXPECT_EQ(session().Prefs().FillStringList(IMConst::PrefBlockers), QStringList{QStringLiteral("bob@localhost")});
    EXPECT_EQ(rig.events->names, (QStringList{IMConst::EvBlock, IMConst::EvBlock}));
    EXPECT_EQ(rig.events->tags.first(), QStringLiteral("<block jid=\"bob@localhost\"/>"));
    // Blocking was asked for /Home, but the stored entry is the bare address, so /Work is covered
    // too.
    EXPECT_TRUE(session().IsBlocked(QStringLiteral("bob@localhost/Work")));

    session().UnBlock(TJabberID(QStringLiteral("bob@localhost")));
    EXPECT_TRUE(session().Prefs().FillStringList(IMConst::PrefBlockers).isEmpty());
    EXPECT_EQ(rig.events->tags.last(), QStringLiteral("<unblock jid=\"bob@localhost\"/>"));
    EXPECT_FALSE(session().IsBlocked(QStringLiteral("bob@localhost")));

    // Contacts outside the roster only with "block_nonroster".
    auto carol = std::make_unique<TJabberRosterItem>(&session());
    // Carol is the one contact put into the roster; bob stays outside. With the preference on, bob
    // is blocked although the list is empty again, while carol is found by her bare address
    // despite the /Phone resource.
    carol->JabberID = TJabberID(QStringLiteral("carol@localhost"));
    session().Roster().StoreItem(std::move(carol));
    session().Prefs().SetBool(IMConst::PrefBlockNonRoster, true);
    EXPECT_TRUE(session().IsBlocked(QStringLiteral("bob@localhost")));
    EXPECT_FALSE(session().IsBlocked(QStringLiteral("carol@localhost/Phone")));
    // Unsharing outside the roster is on by default.
    EXPECT_TRUE(session().IsUnShared(QStringLiteral("bob@localhost")));
    // Switched off and on again to show that the preference decides, not just its default.
    session().Prefs().SetBool(IMConst::PrefUnShareNonRoster, false);
    EXPECT_FALSE(session().IsUnShared(QStringLiteral("bob@localhost")));
    session().Prefs().SetBool(IMConst::PrefUnShareNonRoster, true);
    EXPECT_TRUE(session().IsUnShared(QStringLiteral("bob@localhost")));
    EXPECT_FALSE(session().IsUnShared(QStringLiteral("carol@localhost")));
}

TEST_F(Session, RecentContactsMostRecentFirst)
{
    QStringList hooked;
    session().SetRecentContactsHook([&](const QStringList& jids) { hooked = jids; });
    // A key is the address with the resource appended directly, so "a@x" and "r1" give "a@xr1".
    // After three calls the order is a@xr2, b@x, a@xr1; the fourth call repeats an existing key,
    // which moves to the front instead of being added twice.
    session().AddRecentContact(QStringLiteral("a@x"), QStringLiteral("r1"));
    session().AddRecentContact(QStringLiteral("b@x"), QStringLiteral(""));
    session().AddRecentContact(QStringLiteral("a@x"), QStringLiteral("r2"));
    session().AddRecentContact(QStringLiteral("a@x"), QStringLiteral("r1"));
    EXPECT_EQ(session().RecentKeys(), (QStringList{"a@xr1", "a@xr2", "b@x"}));
    // The hook gets one bare address per key, so a contact used with two resources appears twice.
    EXPECT_EQ(hooked, (QStringList{"a@x", "a@x", "b@x"}));

    for (const char* jid : {"c@x/p", "d@x"}) {
        auto item = std::make_unique<TJabberRosterItem>(&session());
        item->JabberID = TJabberID(QString::fromLatin1(jid));
        session().LastRoster().StoreItem(std::move(item));
    }
    // Loading replaces the list with the contacts of the last roster: none of the earlier keys
    // remain, and the hook is told the new list.
    session().LoadRecentContacts();
    EXPECT_EQ(session().RecentKeys(), (QStringList{"c@xp", "d@x"}));
    EXPECT_EQ(hooked, (QStringList{"c@x", "d@x"}));
}

TEST_F(Session, ProfileAccessorsAndAgents)
{
    EXPECT_EQ(session().BareJID(), QStringLiteral("alice@localhost"));
    EXPECT_EQ(session().FullJID(), QStringLiteral("alice@localhost/Zarn"));
    // Blanks and tabs are trimmed at both ends before the password is kept.
    session().SetPassword(QStringLiteral("  new\t"));
    EXPECT_EQ(session().Password(), QStringLiteral("new"));
    session().ActivateProfile(7);  // ignored
    EXPECT_EQ(session().ActiveProfile(), &rig.Profile());

    EXPECT_EQ(session().FirstAgentsList(), nullptr);
    TAgents* own = session().NewAgentsList(QStringLiteral("localhost"));
    session().NewAgentsList(QStringLiteral("other"));
    // The first list created stays first when another is added, and the pointer to it stays valid.
    // Looking up an unknown name gives null.
    EXPECT_EQ(session().FirstAgentsList(), own);
    EXPECT_EQ(session().GetAgentsList(QStringLiteral("localhost")), own);
    EXPECT_EQ(session().GetAgentsList(QStringLiteral("none")), nullptr);
}

} // namespace
