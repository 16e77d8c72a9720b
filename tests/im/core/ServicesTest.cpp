// Automatic answers, subscriptions, notices, cards, agents, message logs and
// the shared routines, against a session on a quiet loopback server: the
// test feeds the packets and reads what the session sent.
#include "IMRoutines.h"
#include "JabberUtils.h"
#include "ModelTestSupport.h"
#include "ProgramLocale.h"
#include "TAgents.h"
#include "TGUIFactory.h"
#include "TJabberRoster.h"
#include "TMessageLog.h"
#include "TNotifySound.h"
#include "TResponders.h"
#include "TSubController.h"
#include "TXMLVCard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <algorithm>

namespace {

// Drives one session without a real server: a test passes stanzas to rig.Receive and then reads
// what the session sent in rig.sent, the calls and toasts in the fake windows, and the file names
// in sound.played. Contact fills the roster by a push, and LastSent parses the newest stanza sent.
// The recorded lists keep growing, so a test clears them before a step it counts. Helpers such as
// TResponders react while their object lives and are made before the first stanza. Time-outs
// follow the rig's clock, which tests move by hand.
class RecordingSound : public TNotifySound
{
public:
    RecordingSound() { TNotifySound::Install(this); }
    // Takes the recorder out again. The installed pointer is shared by the process, and a later
    // test that plays a sound would otherwise reach a destroyed object.
    ~RecordingSound() override { TNotifySound::Install(nullptr); }
    void Play(const QString& fileName) override { played << fileName; }
    QStringList played;
};

// The test framework makes a new object for each test, so the rig and the recorded sounds start
// afresh and the tests do not depend on their order.
class Services : public ::testing::Test
{
protected:
    TJabberSession& session() { return rig.session(); }
    FakeMessagingWindows& windows() { return rig.rig.im.windows; }
    // Adds a contact as the server would push it.
    void Contact(const QString& jid, const QString& name, const QString& subscription, const QString& ask = QString())
    {
        // The attribute brings its own leading blank, and an empty value leaves it out whole:
        // "subscribe" gives " ask='subscribe'", nothing gives nothing.
        const QString askAttr = ask.isEmpty() ? QString() : QStringLiteral(" ask='%1'").arg(ask);
        // The values go into the markup unescaped, so a name with an apostrophe or "<" would break
        // the stanza. Tests that count sent stanzas clear rig.sent after this call.
        rig.Receive(QStringLiteral("<iq type='set' id='push'><query xmlns='jabber:iq:roster'><item jid='%1' name='%2' subscription='%3'%4/>"
                                   "</query></iq>")
                        .arg(jid, name, subscription, askAttr));
    }
    std::unique_ptr<TXMLTag> LastSent()
    {
        // Null when nothing was sent. Otherwise a newly parsed tag that the caller owns,
        // independent of later changes to the list.
        return rig.sent.isEmpty() ? nullptr : ParseXml(rig.sent.last());
    }

    // Declared before the sound, so the session is built first and is destroyed last.
    ModelRig rig;
    RecordingSound sound;
};

// --- Automatic answers ------------------------------------------------------

TEST_F(Services, SixQueriesAreAnsweredWithNotices)
{
    // Has to exist before the first query, as the session itself does not answer these.
    TResponders responders(session());
    Contact(QStringLiteral("bob@x"), QStringLiteral("Bob"), QStringLiteral("both"));
    // This value comes back as the number after "notify_autoresponse" in the expected notices.
    session().Prefs().SetInt(IMConst::PrefNotifyAutoResponse, 1);
    struct Case
    {
        const char* inner;
        const char* word;
        const char* answer;  // a piece of the reply
    };
    // The answers are compared as written text, with attributes in the order the writer gives
    // them. The "seconds" of 0 relies on the fake windows reporting less than a second of idle
    // time.
    const Case cases[] = {
        {"<query xmlns='jabber:iq:version'/>", "版本", "<name>Mivo</name>"},
        {"<query xmlns='jabber:iq:time'/>", "时间", "<utc>"},
        {"<query xmlns='jabber:iq:last'/>", "最后", "seconds=\"0\""},
        {"<query xmlns='jabber:iq:browse'/>", "浏览", "<user jid=\"alice@localhost/Zarn\" name=\"alice\" type=\"client\" xmlns=\"jabber:iq:browse\"><ns>"},
        {"<query xmlns='http://jabber.org/protocol/disco#items'/>", "Disco", "<query xmlns=\"http://jabber.org/protocol/disco#items\""},
        {"<query xmlns='http://jabber.org/protocol/disco#info'/>", "Disco", "<identity category=\"user\" name=\"alice\" type=\"client\"/><feature"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Cleared for each query, so that a size of 1 below means one reply to this query and no
        // 501 beside it.
        rig.sent.clear();
        windows().calls.clear();
        const QString id = QStringLiteral("q%1").arg(++n);
        rig.Receive(QStringLiteral("<iq type='get' from='bob@x/r' to='alice@localhost/Zarn' id='%1'>%2</iq>").arg(id, QString::fromUtf8(c.inner)));
        ASSERT_EQ(rig.sent.size(), 1) << c.inner;
        const auto reply = LastSent();
        EXPECT_EQ(reply->GetAttribute(QStringLiteral("type")), QStringLiteral("result"));
        EXPECT_EQ(reply->GetAttribute(QStringLiteral("to")), QStringLiteral("bob@x/r"));
        EXPECT_EQ(reply->GetAttribute(QStringLiteral("id")), id);
        EXPECT_TRUE(rig.sent.last().contains(QString::fromUtf8(c.answer))) << rig.sent.last().toStdString();
        // The whole list is compared, so any other window call would fail too. For the first case
        // the line is "DoNotify notify_autoresponse 1 22 版本 查询来自: Bob", with the name from the
        // roster.
        EXPECT_EQ(windows().calls, QStringList{QStringLiteral("DoNotify notify_autoresponse 1 22 %1 查询来自: Bob").arg(QString::fromUtf8(c.word))});
    }

    // A blocked sender gets neither answer nor notice.
    session().Block(TJabberID(QStringLiteral("bob@x")));
    // Emptied after the blocking, so that only the reaction to the next query counts.
    rig.sent.clear();
    windows().calls.clear();
    rig.Receive(QStringLiteral("<iq type='get' from='bob@x/r' id='b'><query xmlns='jabber:iq:version'/></iq>"));
    EXPECT_TRUE(rig.sent.isEmpty());
    EXPECT_TRUE(windows().calls.isEmpty());
}

TEST_F(Services, AnswerContents)
{
    TResponders responders(session());
    // 61999 ms are 61 whole seconds and a rest that is cut off, not rounded up, so the answer must
    // be 61.
    windows().idleMs = 61999;
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='l'><query xmlns='jabber:iq:last'/></iq>"));
    auto reply = LastSent();
    EXPECT_EQ(reply->QueryXPTag(QStringLiteral("/iq/query"))->GetAttribute(QStringLiteral("seconds")), QStringLiteral("61"));

    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='v'><query xmlns='jabber:iq:version'/></iq>"));
    QString os;
    // The expected text comes from the same function the responder uses, so the test holds on any
    // system; the check for blank text keeps two empty strings from passing as equal.
    GetOSVersionText(os);
    EXPECT_FALSE(os.trimmed().isEmpty());
    reply = LastSent();
    EXPECT_EQ(reply->QueryXPData(QStringLiteral("/iq/query/os")), os);

    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='t'><query xmlns='jabber:iq:time'/></iq>"));
    reply = LastSent();
    const QString display = reply->QueryXPData(QStringLiteral("/iq/query/display"));
    // The display form has a fixed pattern and does not follow the locale, so it can be parsed
    // back. The utc value has its own format and goes through JabberToDateTime.
    EXPECT_TRUE(QDateTime::fromString(display, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << display.toStdString();
    EXPECT_TRUE(JabberToDateTime(reply->QueryXPData(QStringLiteral("/iq/query/utc"))).isValid());
    // The zone is named the same in the program's locale as in C.
    const QString zone = reply->QueryXPData(QStringLiteral("/iq/query/tz"));
    EXPECT_FALSE(zone.isEmpty());
    {
        const ProgramLocale chinese;
        // Asked again while the program's locale object is alive. The zone name goes to other
        // clients, so it must equal the one read before.
        rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='t2'><query xmlns='jabber:iq:time'/></iq>"));
        EXPECT_EQ(LastSent()->QueryXPData(QStringLiteral("/iq/query/tz")), zone);
    }

    // Browse: 17 namespaces, then the added ones.
    const QString added = responders.Browse->Namespaces.Add(QStringLiteral("urn:x:plugin"));
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='br'><query xmlns='jabber:iq:browse'/></iq>"));
    reply = LastSent();
    const TXMLTagList ns = reply->QueryXPTags(QStringLiteral("/iq/user/ns"));
    ASSERT_EQ(ns.Count(), 18);
    // Index 10 pins the order of the built-in list, and index 17 is the first place behind its 17
    // entries, where the added namespace belongs.
    EXPECT_EQ(ns.Get(10)->Data(), QStringLiteral("storage:bookmarks"));
    EXPECT_EQ(ns.Get(17)->Data(), QStringLiteral("urn:x:plugin"));
    EXPECT_EQ(reply->QueryXPTag(QStringLiteral("/iq/user"))->GetAttribute(QStringLiteral("jid")), QStringLiteral("alice@localhost/Zarn"));
    // Taken out by the key that Add returned, not by the namespace itself.
    responders.Browse->Namespaces.Remove(added);

    // Discovery: identity, 18 features.
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='di'><query xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
    reply = LastSent();
    const TXMLTagList features = reply->QueryXPTags(QStringLiteral("/iq/query/feature"));
    ASSERT_EQ(features.Count(), 18);
    // As with browsing, one feature in the middle and the last one pin the order of the list,
    // which a count alone would not.
    EXPECT_EQ(features.Get(10)->GetAttribute(QStringLiteral("var")), QStringLiteral("http://jabber.org/protocol/ibb"));
    EXPECT_EQ(features.Get(17)->GetAttribute(QStringLiteral("var")), QStringLiteral("http://jabber.org/protocol/muc#owner"));
}

// Ids taken from the number of items would clash: after two additions and one removal one item is
// left, and the next id would again be 2. Removing the third item would then take the second one
// with it.
TEST_F(Services, DiscoveryItemIdsAreNeverReused)
{
    TResponders responders(session());
    TDiscoItemsResponder& items = *responders.DiscoItems;
    const QString first = items.AddItem(QStringLiteral("One"), QStringLiteral("one@x"));
    const QString second = items.AddItem(QStringLiteral("Two"), QStringLiteral("two@x"));
    items.RemoveItem(first);
    const QString third = items.AddItem(QStringLiteral("Three"), QStringLiteral("three@x"));
    EXPECT_NE(third, second);
    items.RemoveItem(third);
    items.RemoveItem(QStringLiteral("99"));  // unknown: nothing
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='i'><query xmlns='http://jabber.org/protocol/disco#items'/></iq>"));
    const auto reply = LastSent();
    const TXMLTagList entities = reply->QueryXPTags(QStringLiteral("/iq/query/entity"));
    // Two of three items were removed and the unknown id changed nothing, so only the second is
    // left.
    ASSERT_EQ(entities.Count(), 1);
    EXPECT_EQ(entities.Get(0)->GetAttribute(QStringLiteral("jid")), QStringLiteral("two@x"));
}

TEST_F(Services, UnansweredRequestsGetNotImplemented)
{
    TResponders responders(session());
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' to='alice@localhost/Zarn' id='u1'><query xmlns='urn:unknown'><a/></query></iq>"));
    ASSERT_EQ(rig.sent.size(), 1);
    const auto reply = LastSent();
    EXPECT_EQ(reply->GetAttribute(QStringLiteral("type")), QStringLiteral("error"));
    EXPECT_EQ(reply->GetAttribute(QStringLiteral("to")), QStringLiteral("s@x/r"));
    // The addresses are swapped: the sender of the request becomes "to" and the user's full JID
    // becomes "from". The id stays, so the asker can match the error to its request.
    EXPECT_EQ(reply->GetAttribute(QStringLiteral("from")), QStringLiteral("alice@localhost/Zarn"));
    EXPECT_EQ(reply->GetAttribute(QStringLiteral("id")), QStringLiteral("u1"));
    EXPECT_TRUE(reply->QueryXPTag(QStringLiteral("/iq/query/a")));
    EXPECT_EQ(reply->QueryXPTag(QStringLiteral("/iq/error"))->GetAttribute(QStringLiteral("code")), QStringLiteral("501"));
    EXPECT_EQ(reply->QueryXPData(QStringLiteral("/iq/error")), QStringLiteral("Not Implemented"));
    rig.sent.clear();
    // An answer must not be answered. If results and errors also got a 501, two clients could send
    // errors to each other without end.
    for (const char* type : {"result", "error"})
        rig.Receive(QStringLiteral("<iq type='%1' from='s@x/r' id='u2'><query xmlns='urn:unknown'/></iq>").arg(QLatin1String(type)));
    EXPECT_TRUE(rig.sent.isEmpty());
}

// Messages that need a window are handed on by their content: a form goes to the form window, and
// an invitation in either of its two notations goes to the invitation handler.
TEST_F(Services, FactoryRoutes)
{
    TResponders responders(session());
    rig.Receive(QStringLiteral("<message from='s@x/r' id='f1'><x xmlns='jabber:x:data'/></message>"));
    rig.Receive(QStringLiteral("<message from='s@x/r' id='f2'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='a@x'/></x></message>"));
    rig.Receive(QStringLiteral("<message from='s@x/r' id='f3'><x xmlns='jabber:x:conference' jid='r@c'/></message>"));
    rig.Receive(QStringLiteral("<message from='s@x/r' id='f4'><x xmlns='jabber:x:conference' jid='r@c'/>"
                               "<x xmlns='http://jabber.org/protocol/muc#user'><invite from='a@x'/></x></message>"));
    // The exact list also shows that f4, which carries both kinds of invitation, is handled once
    // and not twice.
    EXPECT_EQ(windows().calls, (QStringList{"ShowXDataForm f1", "HandleInvite f2", "HandleInvite f3", "HandleInvite f4"}));
    // Media packets are taken, so they get no 501.
    rig.sent.clear();
    rig.Receive(QStringLiteral("<iq type='set' from='s@x/r' id='m1'><query xmlns='jabber:iq:oob'/></iq>"));
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='m2'><query xmlns='http://jabber.org/protocol/ibb'/></iq>"));
    EXPECT_TRUE(rig.sent.isEmpty()) << rig.sent.join(u'\n').toStdString();
}

TEST(Responders, OSVersionTable)
{
    struct Case
    {
        int platform, major, minor, build;
        const char* sp;
        int result;
        const char* text;
    };
    // The build shown is the low 16 bits: 0x04000395 ends in 0x0395, which is 917. The minor
    // version has two digits, so 1 becomes "01". The service pack text follows the build without a
    // blank, which is why " A" brings its own.
    const Case cases[] = {
        {1, 4, 0, 0x04000395, "", 1, "Windows-95 4.00.917"},
        {1, 4, 10, 2222, " A", 2, "Windows-98 4.10.2222 A"},
        {1, 4, 90, 3000, "", 5, "Windows-ME 4.90.3000"},
        {2, 4, 0, 1381, "Service Pack 6", 3, "Windows-NT 4.00.1381Service Pack 6"},
        {2, 5, 0, 2195, "", 4, "Windows-2000 5.00.2195"},
        {2, 5, 1, 2600, "Service Pack 2", 6, "Windows-XP 5.01.2600Service Pack 2"},
        {3, 1, 1, 1, "", -1, "unchanged"},
    };
    for (const Case& c : cases) {
        // Filled before each call, because the last row expects -1 for an unknown platform
        // together with a text that was left untouched.
        QString text = QStringLiteral("unchanged");
        EXPECT_EQ(FormatOSVersionText(c.platform, c.major, c.minor, c.build, QString::fromUtf8(c.sp), text), c.result);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

// --- Subscriptions ------------------------------------------------------------

TEST_F(Services, AutoAcceptLevels)
{
    TSubController sub(session());
    QStringList gui;
    // Declared after the list it writes to, so the callback is removed before the list goes.
    const ScopedCallback asking(session(), IMConst::EvGuiSubscribe, [&](const QString&, TXMLTag* tag) { gui << tag->GetAttribute(QStringLiteral("from")); });
    Contact(QStringLiteral("to@x"), QStringLiteral("To"), QStringLiteral("to"));
    Contact(QStringLiteral("both@x"), QStringLiteral("Both"), QStringLiteral("both"));
    // Requests from this sender are put to the user at each level in the table, even where a
    // stranger would be accepted without asking.
    session().Prefs().SetStringList(IMConst::PrefBlockers, {QStringLiteral("bad@x")});
    struct Case
    {
        int level;
        const char* from;
        const char* sent;  // presences sent, "type>to" joined by blanks
        bool asked;
    };
    // Level 0 leaves the decision to the user. Level 1 approves a contact whose presence the user
    // already gets ("to"), and for "both" there is nothing left to send or ask. Level 2 also takes
    // strangers: it first asks for their presence and then approves them.
    const Case cases[] = {
        {0, "new@x/r", "", true},
        {0, "to@x/r", "", true},
        {0, "bad@x/r", "", true},
        {1, "new@x/r", "", true},
        {1, "to@x/r", "subscribed>to@x", false},
        {1, "both@x/r", "", false},
        {1, "bad@x/r", "", true},
        {2, "new@x/r", "subscribe>new@x subscribed>new@x", false},
        {2, "to@x/r", "subscribed>to@x", false},
        {2, "bad@x/r", "", true},
    };
    for (const Case& c : cases) {
        session().Prefs().SetInt(IMConst::PrefS10nAutoAccept, c.level);
        rig.sent.clear();
        gui.clear();
        rig.Receive(QStringLiteral("<presence type='subscribe' from='%1'/>").arg(QString::fromUtf8(c.from)));
        // Turns the sent stanzas into one comparable line. For the stranger at level 2 it is
        // "subscribe>new@x subscribed>new@x": the request came from new@x/r, but both answers go
        // to the bare JID.
        QStringList sent;
        for (const QString& xml : rig.sent) {
            const auto tag = ParseXml(xml);
            sent << tag->GetAttribute(QStringLiteral("type")) + u'>' + tag->GetAttribute(QStringLiteral("to"));
        }
        EXPECT_EQ(sent.join(u' '), QString::fromUtf8(c.sent)) << c.level << c.from;
        EXPECT_EQ(!gui.isEmpty(), c.asked) << c.level << c.from;
    }

    // A gateway registered during the run is approved to its full JID.
    session().Prefs().SetInt(IMConst::PrefS10nAutoAccept, 0);
    // The event gives the JID with a resource, and the controller keeps the bare part, so a later
    // request from any resource of the gateway can match.
    auto transport = ParseXml(QStringLiteral("<item jid='gw.localhost/registered'/>"));
    session().FireEvent(IMConst::EvSessionTransport, transport.get());
    EXPECT_EQ(sub.Transports(), QStringList{"gw.localhost"});
    rig.sent.clear();
    gui.clear();
    rig.Receive(QStringLiteral("<presence type='subscribe' from='gw.localhost/registered'/>"));
    ASSERT_EQ(rig.sent.size(), 1);
    // Unlike the contacts above, a gateway is approved at the address that asked, resource
    // included.
    EXPECT_TRUE(rig.sent[0].contains(u"to=\"gw.localhost/registered\"")) << rig.sent[0].toStdString();
    EXPECT_TRUE(gui.isEmpty());
}

// Two contacts differ only in the pending request, which decides whether a refusal concerns the
// user.
TEST_F(Services, RefusalRemovesThePendingContact)
{
    TSubController sub(session());
    Contact(QStringLiteral("asked@x"), QStringLiteral("A"), QStringLiteral("none"), QStringLiteral("subscribe"));
    Contact(QStringLiteral("plain@x"), QStringLiteral("P"), QStringLiteral("none"));
    // Cleared after the pushes, so only the reactions to the refusals are counted.
    rig.sent.clear();
    // No request to this contact is pending, so the stanza causes neither a toast nor a removal.
    rig.Receive(QStringLiteral("<presence type='unsubscribed' from='plain@x'/>"));
    EXPECT_TRUE(rig.sent.isEmpty());
    EXPECT_TRUE(windows().toasts.isEmpty());
    // The refusal comes from a full JID, while the toast and the removal request name the bare one
    // that the roster holds.
    rig.Receive(QStringLiteral("<presence type='unsubscribed' from='asked@x/r'/>"));
    EXPECT_EQ(windows().toasts,
              QStringList{"22 The contact: asked@x did not grant your subscription request.\r\nThis user may not exist."});
    ASSERT_EQ(rig.sent.size(), 1);
    EXPECT_TRUE(rig.sent[0].contains(u"subscription=\"remove\"")) << rig.sent[0].toStdString();
    EXPECT_TRUE(rig.sent[0].contains(u"asked@x"));
}

TEST_F(Services, RemovingAGatewayRegistration)
{
    struct Case
    {
        const char* reply;  // nullptr: no reply
        const char* toast;
    };
    const Case cases[] = {
        {"result", "22 您的请求成功执行."},
        {"error", "22 在执行您的请求时发生一个错误."},
        {nullptr, "22 服务没有回应，您的请求执行超时."},
    };
    for (const Case& c : cases) {
        rig.sent.clear();
        windows().toasts.clear();
        RemoveTransport(session(), QStringLiteral("gw.localhost"), true);
        ASSERT_EQ(rig.sent.size(), 1);
        // The session makes up the id of the request, and a reply counts only with that id, so it
        // is read from the sent stanza.
        const auto request = LastSent();
        EXPECT_TRUE(request->QueryXPTag(QStringLiteral("/iq[@type=\"set\"]/query[@xmlns=\"jabber:iq:register\"]/remove")));
        EXPECT_EQ(request->GetAttribute(QStringLiteral("to")), QStringLiteral("gw.localhost"));
        if (c.reply)
            rig.Receive(QStringLiteral("<iq type='%1' from='gw.localhost' id='%2'/>").arg(QLatin1String(c.reply), request->GetAttribute(QStringLiteral("id"))));
        else
            rig.rig.clock.Advance(14);
        // Says two things at once: after a reply the toast is already there, and without one there
        // is none yet at 14.
        EXPECT_EQ(windows().toasts.isEmpty(), !c.reply);
        // Brings the silent case to 16, past the time-out. For the answered cases the same step
        // shows that the time-out no longer fires, as the list still holds just the one toast.
        rig.rig.clock.Advance(2);
        EXPECT_EQ(windows().toasts, QStringList{QString::fromUtf8(c.toast)});
    }
    // Asked first: "No" sends nothing.
    windows().confirm = false;
    rig.sent.clear();
    // With false the user is asked first. The fake window answers "no" here, so the question is
    // recorded and no stanza leaves.
    RemoveTransport(session(), QStringLiteral("gw.localhost"), false);
    EXPECT_EQ(windows().calls.last(), QStringLiteral("Confirm 确认 删除注册? yes"));
    EXPECT_TRUE(rig.sent.isEmpty());
}

// --- Notices --------------------------------------------------------------------

TEST_F(Services, OnlineAndOfflineNotices)
{
    TNotifyController notify;
    // The controller is made without a session, so this has to come before the first presence.
    notify.SetSession(session());
    Contact(QStringLiteral("bob@x"), QStringLiteral("Bob"), QStringLiteral("both"));
    // The value appears unchanged in the notice: 0x11 is the 17 after "notify_offline".
    session().Prefs().SetInt(IMConst::PrefNotifyOffline, 0x11);
    rig.Receive(QStringLiteral("<presence from='bob@x/r'/>"));
    // This sender is not in the roster, so the notice shows the part of the JID before the "@".
    rig.Receive(QStringLiteral("<presence from='zed@x/r'/>"));
    rig.Receive(QStringLiteral("<presence from='bob@x/r' type='unavailable'/>"));
    windows().rooms << QStringLiteral("room@c");
    // Presences from a known room are about its members, not a contact, and give no notice.
    rig.Receive(QStringLiteral("<presence from='room@c/n'/>"));
    session().Block(TJabberID(QStringLiteral("zed@x")));
    rig.Receive(QStringLiteral("<presence from='zed@x/r' type='unavailable'/>"));
    // Five presences came in and three notices are expected: the room and the blocked sender are
    // left out. The order is that of arrival.
    EXPECT_EQ(windows().calls.filter(QStringLiteral("DoNotify")),
              (QStringList{"DoNotify notify_online 1 1 Bob 已经联机.", "DoNotify notify_online 1 1 zed 已经联机.",
                           "DoNotify notify_offline 17 0 Bob 已经脱机."}));
    const QString sounds = windows().pluginsFolder + QStringLiteral("sounds/");
    // Each notice plays the file named after its own event, from the sounds folder below the
    // plug-ins folder.
    EXPECT_EQ(sound.played, (QStringList{sounds + "notify_online.wav", sounds + "notify_online.wav", sounds + "notify_offline.wav"}));

    // While paused the notice waits and comes on return.
    windows().calls.clear();
    session().Pause();
    // The contact went offline above, so this presence counts as coming online again. The session
    // holds the packet back until Play.
    rig.Receive(QStringLiteral("<presence from='bob@x/r'/>"));
    EXPECT_TRUE(windows().calls.filter(QStringLiteral("DoNotify")).isEmpty());
    session().Play();
    EXPECT_EQ(windows().calls.filter(QStringLiteral("DoNotify")), QStringList{"DoNotify notify_online 1 1 Bob 已经联机."});

    // Other events go to the console.
    windows().calls.clear();
    // Called directly with an invented event name. The parsed tag is a temporary that lives until
    // the end of this statement, which is long enough for the call.
    notify.Callback(QStringLiteral("/presence/strange"), ParseXml(QStringLiteral("<presence from='bob@x/r'/>")).get());
    EXPECT_EQ(windows().calls, QStringList{"DebugMsg Unknown notify event: /presence/strange"});
}

TEST_F(Services, NotificationRules)
{
    // Plain objects stand for windows, because the rules compare addresses and do not look inside.
    QObject main, chat, other;
    windows().mainWindow = &main;
    struct Case
    {
        bool appActive;
        bool notifyActive;
        bool notifyActiveWin;
        QObject* window;
        QObject* userActive;
        int flags;
        bool sounds;
        const char* shown;  // "" when windows are not asked
        bool played;
    };
    // With a null window the notice goes to the main window. The expected text is the flags in
    // decimal and the window: 0x35 gives "53 chat". Windows are asked only if some flag other than
    // 0x02 and 0x08 is set, so 0x0A plays the sound and shows nothing.
    const Case cases[] = {
        // Active program: nothing unless notify_active.
        {true, false, false, nullptr, nullptr, 5, true, "", false},
        {true, true, false, nullptr, &chat, 5, true, "5 main", true},
        // The target is the window the user works in.
        {false, false, false, nullptr, &main, 5, true, "", false},
        {false, false, true, nullptr, &main, 5, true, "5 main", true},
        {false, false, false, &chat, &chat, 1, true, "", false},
        {false, false, false, &chat, &other, 0x35, true, "53 chat", true},
        // Bits 0x02 and 0x08 do nothing; no bits: only the sound.
        {false, false, false, &chat, nullptr, 0x0A, true, "", true},
        {false, false, false, &chat, nullptr, 0, true, "", true},
        {false, false, false, &chat, nullptr, 0x10, false, "16 chat", false},
    };
    for (const Case& c : cases) {
        // The settings and both lists are set again for each row, so no row depends on the one
        // before it.
        windows().applicationActive = c.appActive;
        windows().activeWindow = c.userActive;
        session().Prefs().SetBool(IMConst::PrefNotifyActive, c.notifyActive);
        session().Prefs().SetBool(IMConst::PrefNotifyActiveWin, c.notifyActiveWin);
        session().Prefs().SetBool(IMConst::PrefNotifySounds, c.sounds);
        windows().calls.clear();
        sound.played.clear();
        DoNotifyFlags(session(), c.window, c.flags, QStringLiteral("t"), QStringLiteral("snd"), 3);
        QString shown;
        if (!windows().calls.isEmpty()) {
            const QString call = windows().calls.value(0);
            // The flags are the third word of the recorded call. The fake notes only that a window
            // was given, so its name is taken from the row: the chat if that was passed, otherwise
            // the main window.
            shown = call.section(u' ', 2, 2) + (call.endsWith(u"(window)") ? (c.window == &chat ? " chat" : " main") : " none");
        }
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.flags;
        EXPECT_EQ(!sound.played.isEmpty(), c.played) << c.flags;
    }
    // A paused session notifies nobody.
    windows().calls.clear();
    windows().applicationActive = false;
    windows().activeWindow = nullptr;
    // Apart from the pause, the settings are those of a user who is away, so the pause alone keeps
    // the notice back.
    session().Pause();
    DoNotifyFlags(session(), nullptr, 1, QStringLiteral("t"), QStringLiteral("snd"), 3);
    EXPECT_TRUE(windows().calls.isEmpty());
    session().Play();
}

// --- Cards and agents -------------------------------------------------------------

TEST(VCard, NewCardWritesPresets)
{
    TXMLVCard card;
    TXMLTag parent(QStringLiteral("iq"));
    card.FillTag(parent);
    const QString xml = parent.XML();
    // Addresses in a new card carry no kind; a caller has to set it before the home and the work
    // address can be told apart.
    EXPECT_EQ(parent.QueryXPTags(QStringLiteral("/iq/vCard/ADR/WORK")).Count() + parent.QueryXPTags(QStringLiteral("/iq/vCard/ADR/HOME")).Count(), 0);
    const TXMLTagList tels = parent.QueryXPTags(QStringLiteral("/iq/vCard/TEL"));
    ASSERT_EQ(tels.Count(), 6);
    // The order is that of the indexes in Tels: for home voice, fax and cell, but for work cell,
    // voice and fax. The indexed access in other tests depends on it.
    const char* expected[] = {"<TEL><HOME/><VOICE/><NUMBER></NUMBER></TEL>", "<TEL><HOME/><FAX/><NUMBER></NUMBER></TEL>",
                              "<TEL><HOME/><CELL/><NUMBER></NUMBER></TEL>",  "<TEL><WORK/><CELL/><NUMBER></NUMBER></TEL>",
                              "<TEL><WORK/><VOICE/><NUMBER></NUMBER></TEL>", "<TEL><WORK/><FAX/><NUMBER></NUMBER></TEL>"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tels.Get(i)->XML(), QString::fromUtf8(expected[i]));
    // Empty fields are written as an opening and a closing tag, flags such as INTERNET in the
    // short form. Only the start is compared, so fields may be added further on.
    EXPECT_TRUE(xml.startsWith(u"<iq><vCard xmlns=\"vcard-temp\"><N><GIVEN></GIVEN><FAMILY></FAMILY></N><FN></FN><NICKNAME></NICKNAME><EMAIL><INTERNET/><PREF/><USERID></USERID></EMAIL>"))
        << xml.toStdString();
}

// The address is written both as the element's text (what earlier cards
// of this client hold) and in USERID (what vcard-temp readers take); both
// forms and a USERID-only card read back.
TEST(VCard, EmailInBothForms)
{
    TXMLVCard card;
    card.Email = QStringLiteral("an.wang@mail.example");
    TXMLTag parent(QStringLiteral("iq"));
    card.FillTag(parent);
    const TXMLTagList emails = parent.QueryXPTags(QStringLiteral("/iq/vCard/EMAIL"));
    ASSERT_EQ(emails.Count(), 1);
    EXPECT_EQ(emails.Get(0)->XML(), QStringLiteral("<EMAIL>an.wang@mail.example<INTERNET/><PREF/><USERID>an.wang@mail.example</USERID></EMAIL>"));
    struct Case
    {
        const char* email;
        const char* read;
    };
    // Blanks around the address are dropped, and an empty USERID does not hide the address in the
    // text. The last row has no address in either place and must read as empty.
    const Case cases[] = {
        {"<EMAIL>an.wang@mail.example<INTERNET/><PREF/><USERID>an.wang@mail.example</USERID></EMAIL>", "an.wang@mail.example"},
        {"<EMAIL> old@mail.example <INTERNET/><PREF/></EMAIL>", "old@mail.example"},
        {"<EMAIL><INTERNET/><USERID> new@mail.example </USERID></EMAIL>", "new@mail.example"},
        {"<EMAIL>text@mail.example<USERID/></EMAIL>", "text@mail.example"},
        {"<EMAIL><HOME/></EMAIL>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        TXMLVCard read;
        // Filled beforehand, so the last row shows that an EMAIL element without an address clears
        // the field. That differs from a missing element, which leaves the old value.
        read.Email = QStringLiteral("before");
        read.Parse(*ParseXml(QStringLiteral("<iq><vCard>%1</vCard></iq>").arg(QString::fromUtf8(c.email))));
        EXPECT_EQ(read.Email, QString::fromUtf8(c.read));
    }
}

TEST(VCard, ReadingRules)
{
    TXMLVCard card;
    card.FN = QStringLiteral("kept");
    // One number with several kinds fills several entries. NUM or the element's own text serve in
    // place of NUMBER, and a number with neither HOME nor WORK counts as home. The last TEL names
    // no kind at all and must not replace a home number read before it.
    card.Parse(*ParseXml(QStringLiteral("<iq><vCard><NICKNAME> 小明 </NICKNAME>"
                                        "<TEL><WORK/><VOICE/><FAX/><NUMBER>123</NUMBER></TEL>"
                                        "<TEL><CELL/><NUM>456</NUM></TEL><TEL><VOICE/>789</TEL><TEL><NUMBER>0</NUMBER></TEL>"
                                        "<ADR><STREET>s</STREET><CTRY>CN</CTRY></ADR><ADR><WORK/><CNTRY>DE</CNTRY><COUNTRY>FR</COUNTRY></ADR>"
                                        "<ORG><DESC>d</DESC></ORG></vCard></iq>")));
    // The parsed card has no FN, so the value set before stays: reading updates a card and does
    // not reset it.
    EXPECT_EQ(card.FN, QStringLiteral("kept"));
    EXPECT_EQ(card.Nickname, QStringLiteral("小明"));
    EXPECT_EQ(card.Description, QStringLiteral("d"));
    // The first number is marked WORK, VOICE and FAX and so belongs in both work entries, each
    // with the full set of flags.
    for (const int index : {TXMLVCard::WorkVoice, TXMLVCard::WorkFax}) {
        const TXMLVCardTel& tel = card.Tels[size_t(index)];
        EXPECT_TRUE(tel.Work && tel.Voice && tel.Fax && !tel.Home) << index;
        EXPECT_EQ(tel.Number, QStringLiteral("123"));
    }
    EXPECT_EQ(card.Tels[TXMLVCard::HomeCell].Number, QStringLiteral("456"));
    EXPECT_EQ(card.Tels[TXMLVCard::HomeVoice].Number, QStringLiteral("789"));
    // The address without a kind was taken as the home one and is marked as such. The country is
    // accepted under several names, and in the work address COUNTRY wins over the CNTRY before it.
    EXPECT_TRUE(card.HomeAddress.Home);
    EXPECT_EQ(card.HomeAddress.Country, QStringLiteral("CN"));
    EXPECT_EQ(card.WorkAddress.Country, QStringLiteral("FR"));
    // No card: nothing changes.
    card.Parse(*ParseXml(QStringLiteral("<iq><query/></iq>")));
    EXPECT_EQ(card.Nickname, QStringLiteral("小明"));
}

TEST_F(Services, AgentsFromAReply)
{
    TAgents* agents = session().NewAgentsList(QStringLiteral("localhost"));
    QStringList events;
    // Released at the end of the test, ahead of the list it writes to and of the rig's session.
    const ScopedCallback agentsTap(session(), IMConst::EvSessionAgents, [&](const QString& event, TXMLTag*) { events << event; });
    agents->Fetch(QStringLiteral("localhost"));
    ASSERT_EQ(rig.sent.size(), 1);
    // The reply must carry the id of this request. Each further fetch makes a new one, so it is
    // read from the last stanza each time.
    const QString id = LastSent()->GetAttribute(QStringLiteral("id"));
    EXPECT_TRUE(LastSent()->QueryXPTag(QStringLiteral("/iq[@type=\"get\"]/query[@xmlns=\"jabber:iq:agents\"]")));
    // An error adds nothing and raises nothing.
    rig.Receive(QStringLiteral("<iq type='error' from='localhost' id='%1'><query xmlns='jabber:iq:agents'><agent jid='x'/></query></iq>").arg(id));
    // The error echoes an agent inside its query; it must not be taken for a result.
    EXPECT_EQ(agents->Count(), 0);
    EXPECT_TRUE(events.isEmpty());
    agents->Fetch(QStringLiteral("localhost"));
    rig.Receive(QStringLiteral("<iq type='result' from='localhost' id='%1'><query xmlns='jabber:iq:agents'>"
                               "<agent jid='users.localhost'><name>用户目录</name><service>jud</service><search/></agent>"
                               "<agent jid='icq.localhost'><name>ICQ</name><service>ICQ</service><register/><transport/></agent>"
                               "<agent/></query></iq>")
                    .arg(LastSent()->GetAttribute(QStringLiteral("id"))));
    EXPECT_EQ(events, QStringList{IMConst::EvSessionAgents});
    // The empty agent element counts as an entry as well, so there are three.
    ASSERT_EQ(agents->Count(), 3);
    // The first agent that offers a search, which is also the first in the list here.
    EXPECT_EQ(agents->GetFirstSearch(), QStringLiteral("users.localhost"));
    EXPECT_EQ(agents->GetAgent(0)->Name, QStringLiteral("用户目录"));
    // Services are compared with regard to case: the reply says "ICQ", so "icq" finds nothing.
    EXPECT_TRUE(agents->FindService(QStringLiteral("ICQ"))->Transport);
    EXPECT_EQ(agents->FindService(QStringLiteral("icq")), nullptr);
    EXPECT_EQ(agents->GetAgent(3), nullptr);
    EXPECT_EQ(agents->GetAgent(-1), nullptr);
    // A time-out adds nothing.
    agents->Fetch(QStringLiteral("localhost"));
    // Moves past the time-out. The three agents from the earlier reply stay, so a failed fetch
    // does not empty the list.
    rig.rig.clock.Advance(16);
    EXPECT_EQ(agents->Count(), 3);
    agents->Clear();
    EXPECT_EQ(agents->Count(), 0);
    // A fetch still waiting when the session goes is cancelled with it.
    agents->Fetch(QStringLiteral("localhost"));
}

// --- Logs -------------------------------------------------------------------------

bool HaveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Runs a command-line tool and returns its standard output followed by its error output, so a
// failed check can print what the tool complained about. It waits for at most 30 seconds.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Builds a chat message with a fixed time, so the stamps in the logs can be compared as text. The
// 89 milliseconds show whether the log pads them to "089".
std::unique_ptr<TJabberMessage> Msg(const QString& from, const QString& to, const QString& body)
{
    auto message = TJabberMessage::CreateMsg(to, QString(), body, QStringLiteral("chat"));
    message->FromJID = from;
    message->Time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    return message;
}

TEST_F(Services, XMLLogSessionsAndStyleSheet)
{
    Contact(QStringLiteral("bob@x"), QStringLiteral("鲍勃"), QStringLiteral("both"));
    // The sender is empty, as in a message the user wrote, and the log fills in the session's own
    // address and name. The other side's name comes from the roster.
    const QString entry1 = AddMessageToLog(session(), *Msg(QString(), QStringLiteral("bob@x/r"), QStringLiteral("你好 <&>")));
    EXPECT_TRUE(entry1.contains(u"from=\"alice@localhost\"")) << entry1.toStdString();
    EXPECT_TRUE(entry1.contains(u"fromnick=\"alice\""));
    EXPECT_TRUE(entry1.contains(u"tonick=\"鲍勃\""));
    EXPECT_TRUE(entry1.contains(u"stamp=\"2026-03-04Y05:06:07.089\""));
    EXPECT_TRUE(entry1.contains(u"Date=\"2026-03-04\""));
    EXPECT_TRUE(entry1.contains(u"Time=\"05:06:07\""));
    // The user's own message keeps the name the conversation showed for the user.
    auto own = Msg(QString(), QStringLiteral("bob@x/r"), QStringLiteral("mine"));
    own->Mine = true;
    // This name differs from the "alice" of the first entry, so the check tells whether the
    // message's own name is used.
    own->Nick = QStringLiteral("爱丽丝");
    const QString ownEntry = AddMessageToLog(session(), *own);
    EXPECT_TRUE(ownEntry.contains(u"fromnick=\"爱丽丝\"")) << ownEntry.toStdString();
    EXPECT_TRUE(ownEntry.contains(u"tonick=\"鲍勃\"")) << ownEntry.toStdString();
    const QString entry2 = AddMessageToLog(session(), *Msg(QStringLiteral("bob@x/r"), QStringLiteral("alice@localhost"), QStringLiteral("hi")));
    // The middle entry is not well-formed. It has to be left out without losing the ones around it
    // or making the file unreadable.
    WriteXMLLog(session(), QStringLiteral("bob@x"), {entry1, QStringLiteral("<broken"), entry2});
    const QString file = XMLLogFile(session(), QStringLiteral("bob@x"));
    const QString folder = LogFolder(session());
    // The folder is named after the user and the file after the contact, with "@" replaced by "_".
    EXPECT_TRUE(file.endsWith(u"/Logs/alice@localhost/bob_x.XML")) << file.toStdString();
    ASSERT_TRUE(QFile::exists(folder + IMLog::StyleSheetName));
    // The time comes as one number with the year in its leading digits, so this bound only asks
    // for a time that is not missing or far too old.
    EXPECT_GT(GetLastLogTime(session(), QStringLiteral("bob@x")), 20260000000000000LL);
    // A second write is a new conversation and gets the next SessionID.
    WriteXMLLog(session(), QStringLiteral("bob@x"), {entry2});

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("<?xml version=\"1.0\"?>"));
    EXPECT_EQ(lines.value(1), QStringLiteral("<?xml-stylesheet type='text/xsl' href='MivoMsgLog.xsl'?>"));
    // The two header lines come first and the whole root element stands on the third, which later
    // reading by line number relies on.
    const auto root = ParseXml(lines.value(2));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetAttribute(QStringLiteral("LogonName")), QStringLiteral("bob@x"));
    QStringList ids;
    for (const TXMLTag* m : root->ChildTags())
        ids << m->GetAttribute(QStringLiteral("SessionID"));
    // Three entries for four texts: the broken one is missing. The first write gave its two
    // entries the 1, the second write counted on to 2.
    EXPECT_EQ(ids, (QStringList{"1", "1", "2"}));

    if (!HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (scripts/setup installs it)";
    int rc = -1;
    const QString lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &rc);
    EXPECT_EQ(rc, 0) << lint.toStdString();
    RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), folder + IMLog::StyleSheetName}, &rc);
    EXPECT_EQ(rc, 0);
    if (!HaveTool("xsltproc"))
        GTEST_SKIP() << "xsltproc is not installed (scripts/setup installs it)";
    // No style sheet is named, so xsltproc follows the instruction in the log's second line. That
    // works only if the sheet lies in the same folder as the log.
    const QString html = RunTool(QStringLiteral("xsltproc"), {file}, &rc);
    EXPECT_EQ(rc, 0) << html.toStdString();
    int at = 0;
    for (const char* head : {"<th>日期</th>", "<th>时间</th>", "<th>来自</th>", "<th>发往</th>", "<th>消息</th>"}) {
        // Each search starts where the previous heading was found, so the headings must come in
        // this order. A missing one gives -1, which fails the check as "at" is at least 0, and max
        // keeps the start from moving back.
        const int found = int(html.indexOf(QString::fromUtf8(head), at));
        EXPECT_GT(found, at - 1) << head;
        at = std::max(at, found);
    }
    EXPECT_TRUE(html.contains(u"<title>Message Log for bob@x</title>")) << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<tr class=\"shaded\">")), 2);
    // The message's "<&>" has gone through the log and the page and must still be escaped in the
    // HTML.
    EXPECT_TRUE(html.contains(u"你好 &lt;&amp;&gt;"));
    EXPECT_TRUE(html.contains(u"<td>鲍勃</td>"));
}

// Delayed and offline messages come in after later ones: the page shows
// each conversation in time order, also one written before entries carried
// "DateTime"; a sheet that a folder already holds from before, which sorts
// by "DateTime", orders the new entries as well.
TEST_F(Services, XMLLogPageShowsEachConversationInTimeOrder)
{
    if (!HaveTool("xsltproc"))
        GTEST_SKIP() << "xsltproc is not installed (scripts/setup installs it)";
    // The entries differ only in text and second, so the expected order can be read from the first
    // argument.
    const auto entry = [&](int second, const char* body) {
        auto message = Msg(QStringLiteral("bob@x/r"), QStringLiteral("alice@localhost"), QString::fromUtf8(body));
        message->Time = QDateTime(QDate(2026, 3, 4), QTime(10, 0, second, 5));
        return AddMessageToLog(session(), *message);
    };
    const QString newest = entry(3, "third");
    // Year first, fixed widths and padded milliseconds: in this form sorting as text is sorting by
    // time, which the style sheet needs.
    EXPECT_TRUE(newest.contains(u"DateTime=\"2026-03-04T10:00:03.005\"")) << newest.toStdString();
    const QRegularExpression dateTime(QStringLiteral(" DateTime=\"[^\"]*\""));
    // Cutting out the attribute turns the entries into the older form. They are written in the
    // wrong order, second 8 before second 7.
    WriteXMLLog(session(), QStringLiteral("bob@x"), {entry(8, "old-second").remove(dateTime), entry(7, "old-first").remove(dateTime)});
    // This later conversation has earlier times, seconds 1 to 3. The old entries must still come
    // first on the page, because conversations keep their order and time sorts only within one.
    WriteXMLLog(session(), QStringLiteral("bob@x"), {newest, entry(1, "first"), entry(2, "second")});
    const QString file = XMLLogFile(session(), QStringLiteral("bob@x"));
    const auto order = [&](const QStringList& bodies) {
        int rc = -1;
        const QString html = RunTool(QStringLiteral("xsltproc"), {file}, &rc);
        EXPECT_EQ(rc, 0) << html.toStdString();
        // Holds the position of each text on the page in the order asked for; rising positions
        // mean the right order.
        QList<qsizetype> at;
        for (const QString& body : bodies)
            at << html.indexOf(QStringLiteral("<td>%1</td>").arg(body));
        return at;
    };
    // The check for -1 is needed: a missing first text would give -1, and the list could still
    // count as sorted.
    const auto inOrder = [](const QList<qsizetype>& at) { return !at.contains(-1) && std::is_sorted(at.begin(), at.end()); };
    EXPECT_TRUE(inOrder(order({"old-first", "old-second", "first", "second", "third"})));

    QFile sheet(LogFolder(session()) + IMLog::StyleSheetName);
    ASSERT_TRUE(sheet.open(QIODevice::ReadWrite));
    QByteArray text = sheet.readAll();
    // If the sheet no longer had this line, the replacement would change nothing and the last
    // check would only repeat the one above.
    ASSERT_TRUE(text.contains("<xsl:sort select=\"@stamp\"/>"));
    text.replace("<xsl:sort select=\"@stamp\"/>", "<xsl:sort select=\"@DateTime\"/>");
    // The sheet was read to its end. Cutting it to nothing also moves the position back, so the
    // new text starts at the beginning.
    sheet.resize(0);
    sheet.write(text);
    // Closing writes the text to disk, where the separate process reads it.
    sheet.close();
    // The old entries are left out here: without "DateTime" this sheet has nothing to sort them
    // by.
    EXPECT_TRUE(inOrder(order({"first", "second", "third"})));
}

TEST_F(Services, XMLLogBadInput)
{
    // The test writes a log by hand before the client has written one, so the folder must exist
    // first.
    const QString folder = EnsureLogFolder(session());
    ASSERT_FALSE(folder.isEmpty());
    const QString file = XMLLogFile(session(), QStringLiteral("bob@x"));
    // A last entry without a number: the next write is 1.
    {
        // The inner block closes the file before the client opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\r\n<Log LogonName=\"bob@x\"><message SessionID=\"7\"/><message/></Log>");
    }
    // The number is taken from the last entry alone; the 7 of the one before it does not lead to
    // 8.
    WriteXMLLog(session(), QStringLiteral("bob@x"), {QStringLiteral("<message><body>b</body></message>")});
    // The rewritten file has the two header lines again, so the root is what follows the second
    // line break.
    auto root = ParseXml([&] { QFile f(file); f.open(QIODevice::ReadOnly); return QString::fromUtf8(f.readAll()).section(QStringLiteral("\r\n"), 2); }());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ChildTags().Get(2)->GetAttribute(QStringLiteral("SessionID")), QStringLiteral("1"));

    // A log that does not parse is kept aside, never overwritten.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Log><message>unfinished");
    }
    WriteXMLLog(session(), QStringLiteral("bob@x"), {QStringLiteral("<message><body>c</body></message>")});
    // The damaged file is renamed with a suffix that varies, so it is found by pattern. Exactly
    // one is expected, and its bytes must be those written above.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("bob_x.XML.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<Log><message>unfinished"));
    // No log for this contact, so the time is 0 and not an error.
    EXPECT_EQ(GetLastLogTime(session(), QStringLiteral("nobody@x")), 0);

    // An unusable folder: the toast, and the chat goes on.
    windows().toasts.clear();
    const QString blocker = rig.rig.im.File(QStringLiteral("not-a-folder"));
    // The unnamed object creates an empty file and closes it at once. A file at the place of the
    // log folder makes creating the folder fail.
    QFile(blocker).open(QIODevice::WriteOnly);
    session().Prefs().SetString(IMConst::PrefLogPath, blocker);
    WriteXMLLog(session(), QStringLiteral("bob@x"), {QStringLiteral("<message/>")});
    LogMessage(session(), *Msg(QStringLiteral("bob@x/r"), QStringLiteral("alice@localhost"), QStringLiteral("hi")));
    // One toast from the XML log and one from the text log, both with the same text; neither call
    // stops the test.
    EXPECT_EQ(windows().toasts, QStringList(2, QStringLiteral("22 ") + IMLog::InvalidFolderText));
}

TEST_F(Services, TextLogLinesAndClearing)
{
    // The body has a line break of its own, although the log holds one message per line.
    auto received = Msg(QStringLiteral("bob@x/r"), QStringLiteral("alice@localhost/Zarn"), QStringLiteral("第一行\r\n第二行"));
    received->Nick = QStringLiteral("鲍勃");
    LogMessage(session(), *received);
    // The first character does not exist in GBK, so it would be lost if the log were written in
    // that encoding.
    auto mine = Msg(QStringLiteral("alice@localhost/Zarn"), QStringLiteral("bob@x"), QStringLiteral("𠀋 outside GBK"));
    // Marks the message as sent by the user, so it goes into the log of the person it was sent to.
    // Both directions of a conversation share one file.
    mine->Mine = true;
    LogMessage(session(), *mine);
    const QString his = TextLogFile(session(), QStringLiteral("bob@x"));
    // An older line in GBK still reads.
    {
        QFile f(his);
        ASSERT_TRUE(f.open(QIODevice::Append));
        QStringEncoder gbk("GBK");
        ASSERT_TRUE(gbk.isValid());
        // The file now mixes two encodings, so a line has to be decoded by itself; decoding the
        // file as a whole would spoil one kind.
        f.write(QByteArray(gbk.encode(QStringLiteral("<message><body>旧的</body></message>"))) + "\r\n");
    }
    const QStringList lines = ReadTextLog(his);
    // Two messages and the added line. The break inside the first body did not split its entry,
    // and it reads back unchanged below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(u"nick=\"鲍勃\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"stamp=\"2026-03-04 05:06:07\""));
    EXPECT_EQ(ParseXml(lines[0])->GetBasicText(QStringLiteral("body")), QStringLiteral("第一行\r\n第二行"));
    EXPECT_TRUE(lines[1].contains(u"𠀋 outside GBK"));
    EXPECT_TRUE(lines[2].contains(u"旧的"));

    // Clearing: the XML log of one contact, then every text log.
    windows().toasts.clear();
    // A text log exists by now but no XML log, so this first call has nothing to delete and says
    // so. The write after it gives the second call something to remove.
    ClearLogOfJID(session(), QStringLiteral("bob@x"));
    WriteXMLLog(session(), QStringLiteral("bob@x"), {QStringLiteral("<message/>")});
    ClearLogOfJID(session(), QStringLiteral("bob@x"));
    EXPECT_FALSE(QFile::exists(XMLLogFile(session(), QStringLiteral("bob@x"))));
    EXPECT_TRUE(windows().calls.contains(QStringLiteral("Confirm 确认 您真的要删除与bob@x的对话记录吗? ok")));
    auto other = Msg(QStringLiteral("carol@x/r"), QStringLiteral("alice@localhost"), QStringLiteral("x"));
    LogMessage(session(), *other);
    WriteXMLLog(session(), QStringLiteral("carol@x"), {QStringLiteral("<message/>")});
    windows().confirm = false;
    // The user refuses, so no toast appears and the logs stay; the same call with consent then
    // deletes them.
    ClearAllLogs(session());
    windows().confirm = true;
    ClearAllLogs(session());
    // The last count is 2, the text logs of both contacts. Clearing one contact's XML log had left
    // his text log in place, and the XML log of the other contact is not counted or removed.
    EXPECT_EQ(windows().toasts, (QStringList{"22 没有与这个用户的对话记录.", "22 对话记录已被删除.", "22 2 个对话记录已被删除."}));
    EXPECT_FALSE(QFile::exists(his));
    EXPECT_TRUE(QFile::exists(XMLLogFile(session(), QStringLiteral("carol@x"))));
}

// --- Routines -------------------------------------------------------------------

TEST_F(Services, XferFilePaths)
{
    session().Prefs().SetString(IMConst::PrefXferPath, QStringLiteral("/tmp/in"));
    // Only what follows the last slash or backslash is used, so a path sent by the other side
    // cannot lead out of the chosen folder: "../../etc/passwd" becomes "passwd" inside it. If
    // nothing remains, or just "." or "..", the result is empty and callers have to treat that as
    // no file.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h:1/a/b/a.txt", "/tmp/in/a.txt"},
        {"a.txt", "/tmp/in/a.txt"},
        {"C:\\x\\y.doc", "/tmp/in/y.doc"},
        {"../../etc/passwd", "/tmp/in/passwd"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"/a/..", ""},
        {"dir/", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(GetXferFilePath(session(), QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

TEST(Routines, TextHelpers)
{
    EXPECT_EQ(GetVCardFieldCaption(QStringLiteral("NICK")), QStringLiteral("呢称"));
    EXPECT_EQ(GetVCardFieldCaption(QStringLiteral("username")), QStringLiteral("用户名"));
    // A field without a caption comes back as it was given.
    EXPECT_EQ(GetVCardFieldCaption(QStringLiteral("Other")), QStringLiteral("Other"));
    EXPECT_EQ(CollapseLines(QString()), QString());
    // Line breaks become single blanks, CR LF counting as one, and the quotation marks go. The
    // blank after the last piece stays.
    EXPECT_EQ(CollapseLines(QStringLiteral("a\r\nb c\n\"d e\"\n")), QStringLiteral("a b c d e "));
    QStringList pieces{QStringLiteral("keep")};
    // The pieces are added to what the list already holds. Any character of the last argument
    // separates, the empty piece between two commas is dropped, and blanks at the ends are
    // trimmed.
    SplitText(QStringLiteral("  one,,two;three  "), pieces, QStringLiteral(",;"));
    EXPECT_EQ(pieces, (QStringList{"keep", "one", "two", "three"}));
    // A zero part vanishes, and the others start with a blank, so the parts can simply be joined:
    // 1 and 3 give " 1 day" and " 3 days".
    EXPECT_EQ(FormatDurationPart(0, QStringLiteral("day")), QString());
    EXPECT_EQ(FormatDurationPart(1, QStringLiteral("day")), QStringLiteral(" 1 day"));
    EXPECT_EQ(FormatDurationPart(3, QStringLiteral("day")), QStringLiteral(" 3 days"));
}

TEST_F(Services, Atoms)
{
    // The atoms belong to the process and not to the session, so the table is emptied here and
    // again at the end.
    FreeAtomList();
    EXPECT_EQ(StrToAtom(QString()), 0);
    const TAtom a = StrToAtom(QStringLiteral("文本"));
    EXPECT_GE(a, 0xC000);
    // The same text gives the same atom and takes no second place, which the count further down
    // depends on.
    EXPECT_EQ(StrToAtom(QStringLiteral("文本")), a);
    EXPECT_NE(StrToAtom(QStringLiteral("other")), a);
    EXPECT_EQ(AtomToStr(a), QStringLiteral("文本"));
    // 0 stands for the empty text in both directions and raises no toast, unlike an unknown atom.
    EXPECT_EQ(AtomToStr(0), QString());
    EXPECT_TRUE(windows().toasts.isEmpty());
    // 0xBFFF is 49151, just below the first possible atom at 0xC000, so it cannot have been given
    // out.
    EXPECT_EQ(AtomToStr(0xBFFF), QString());
    EXPECT_EQ(windows().toasts, QStringList{"22 全局原子没有找到: 49151"});
    // From 0xC000 to 0xFFFF there are 0x4000 places, and two are already taken. The loop therefore
    // fills the table, and its last strings no longer fit.
    for (int i = 0; i < 0x4000; ++i)
        StrToAtom(QString::number(i));
    // Removes the toasts from the end of the loop, so the next check sees its own alone.
    windows().toasts.clear();
    EXPECT_EQ(StrToAtom(QStringLiteral("one too many")), 0);
    EXPECT_EQ(windows().toasts, QStringList{"22 不能转为原子的字符串: one too many"});
    FreeAtomList();
    EXPECT_EQ(AtomToStr(a), QString());
}

TEST_F(Services, SendingContactsAndMessages)
{
    Contact(QStringLiteral("bob@x"), QStringLiteral("Bob"), QStringLiteral("both"));
    Contact(QStringLiteral("carol@x"), QStringLiteral("卡罗尔"), QStringLiteral("to"));
    const QList<const TJabberRosterItem*> contacts{session().Roster().Find(QStringLiteral("bob@x")),
                                                   session().Roster().Find(QStringLiteral("carol@x"))};
    rig.sent.clear();
    SendRosterItems(session(), QStringLiteral("dave@x"), contacts);
    ASSERT_EQ(rig.sent.size(), 1);
    auto message = LastSent();
    // The contacts go out in one message, once as readable lines in the body and once as items a
    // client can add to its roster.
    EXPECT_EQ(message->GetAttribute(QStringLiteral("to")), QStringLiteral("dave@x"));
    // The lines end in CR LF on the wire; a reader's parser makes them LF.
    EXPECT_TRUE(rig.sent[0].contains(u"这个信息包含 2 个联系人.\r\nBob: bob@x\r\n卡罗尔: carol@x</body>")) << rig.sent[0].toStdString();
    const TXMLTagList items = message->QueryXPTags(QStringLiteral("/message/x[@xmlns=\"jabber:x:roster\"]/item"));
    ASSERT_EQ(items.Count(), 2) << rig.sent[0].toStdString();
    EXPECT_EQ(items.Get(1)->GetAttribute(QStringLiteral("name")), QStringLiteral("卡罗尔"));

    // The plug-ins see the message and may add to it; an existing body is replaced.
    QStringList seen;
    // Body and subject are references, so a plug-in could change them. The XML it returns is added
    // to the message.
    SetNewIMHook([&](const QString& jid, QString& body, QString& subject, const QString& ext) {
        seen << jid + u'|' + body + u'|' + subject + u'|' + ext;
        return QStringLiteral("<x xmlns='urn:plugin'/>");
    });
    auto draft = ParseXml(QStringLiteral("<message to='dave@x'><body>old</body></message>"));
    // The message is handed over, so the draft must not be used after this call.
    SendMessageTag(session(), QStringLiteral("dave@x"), std::move(draft), QStringLiteral("<e/>"), QStringLiteral("subj"), QStringLiteral("new"));
    // The hook refers to a local list and is set for the process, so it is taken out as soon as
    // the message is sent.
    SetNewIMHook(nullptr);
    // The hook sees the new text and not the draft's "old", so the body is settled before the
    // plug-ins are asked.
    EXPECT_EQ(seen, QStringList{"dave@x|new|subj|<e/>"});
    message = LastSent();
    EXPECT_EQ(message->QueryTags(QStringLiteral("body")).Count(), 1);
    EXPECT_EQ(message->GetBasicText(QStringLiteral("body")), QStringLiteral("new"));
    EXPECT_EQ(message->GetBasicText(QStringLiteral("subject")), QStringLiteral("subj"));
    EXPECT_TRUE(message->QueryXPTag(QStringLiteral("/message/x[@xmlns=\"urn:plugin\"]")));
    // With a body of its own.
    SendRosterItemsWithBody(session(), QStringLiteral("dave@x"), contacts, QStringLiteral("看看"));
    // A given body replaces the generated list of names completely.
    EXPECT_EQ(LastSent()->GetBasicText(QStringLiteral("body")), QStringLiteral("看看"));
}

} // namespace

namespace {

TEST(Routines, CenterOverMainWindow)
{
    const QRect screen(0, 0, 1000, 800);
    struct Case
    {
        QRect form, main, expected;
    };
    // First row: the main window's centre is (400, 300), so a form of 200 by 100 starts at (300,
    // 250). In the second the form is larger than the screen and shrinks to two thirds of it, 667
    // by 533, and is then centred.
    const Case cases[] = {
        {{0, 0, 200, 100}, {100, 100, 600, 400}, {300, 250, 200, 100}},
        {{0, 0, 1200, 900}, {0, 0, 1000, 800}, {166, 133, 667, 533}},
        // Centred above the screen's top: 10 below the main window's top.
        {{0, 0, 300, 300}, {0, -200, 400, 200}, {50, -190, 300, 300}},
        // Reaching below or right of the screen: 10 inside its edges.
        {{0, 0, 300, 300}, {800, 700, 400, 200}, {690, 490, 300, 300}},
    };
    // The last row centres at (850, 650), which leaves the screen on two sides. The right edge
    // gives 1000 - 300 - 10 = 690 and the lower one 800 - 300 - 10 = 490.
    for (const Case& c : cases)
        EXPECT_EQ(CenterOverRect(c.form, c.main, screen), c.expected) << c.main.y();
}

TEST(Routines, RichTextAndFont)
{
    EXPECT_EQ(GetRichEditPlainText(QString()), QString());
    // CR LF shrinks to a single CR, and a vertical tab, the break within a paragraph, becomes one
    // too, so each break counts as one character.
    EXPECT_EQ(GetRichEditPlainText(QStringLiteral("a\r\nb\vc")), QStringLiteral("a\rb\rc"));
}

TEST_F(Services, DefaultFontAndQueryReplies)
{
    // Only this setting is stored, so name, size and italics below are the defaults.
    session().Prefs().SetBool(QStringLiteral("font_bold"), true);
    const TFontSpec font = DefaultFontSpec(session().Prefs());
    EXPECT_EQ(font.Name, QStringLiteral("宋体"));
    EXPECT_EQ(font.Size, 9);
    EXPECT_TRUE(font.Bold);
    EXPECT_FALSE(font.Italic);

    rig.sent.clear();
    // Without a handler of the caller's own, the reply goes to the windows, where it is recorded
    // together with the id of the query.
    const QString id = SendIQGetQuery(session(), QStringLiteral("bob@x/r"), IMConst::IqVersionNS, nullptr);
    ASSERT_EQ(rig.sent.size(), 1);
    EXPECT_TRUE(rig.sent[0].contains(u"jabber:iq:version"));
    rig.Receive(QStringLiteral("<iq type='result' from='bob@x/r' id='%1'/>").arg(id));
    EXPECT_EQ(windows().calls.last(), QStringLiteral("QueryReply xml ") + id);
    DebugMsgAnsi("line");
    EXPECT_EQ(windows().calls.last(), QStringLiteral("DebugMsg line"));
}

} // namespace

namespace {

TEST_F(Services, StartAndEndOfTheResponders)
{
    // InitResponders takes no argument and works on MainSession, so that must be set first.
    MainSession = &session();
    InitResponders();
    ASSERT_TRUE(Responders());
    rig.sent.clear();
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='a'><query xmlns='jabber:iq:time'/></iq>"));
    EXPECT_EQ(rig.sent.size(), 1);
    EXPECT_FALSE(LastSent()->QueryXPData(QStringLiteral("/iq/query/tz")).isEmpty());
    // The responders are released while the session is still set, in the reverse order of the
    // start.
    FreeResponders();
    MainSession = nullptr;
    EXPECT_FALSE(Responders());
    rig.Receive(QStringLiteral("<iq type='get' from='s@x/r' id='b'><query xmlns='jabber:iq:time'/></iq>"));
    // The list was not cleared after the first query, so a size of still 1 means the second got no
    // reply.
    EXPECT_EQ(rig.sent.size(), 1);
}

TEST(NotifySound, PlaysAWaveFileOrNothing)
{
    QTemporaryDir dir;
    // There is nothing to check but that the call comes back; a missing file is no reason to stop.
    TNotifySound::Current().Play(dir.filePath(QStringLiteral("missing.wav")));
    // A short tone: 8 kHz, 8 bits, mono, 0.05 s.
    QByteArray samples(400, '\0');
    // A square wave with a period of 16 samples, which is 500 Hz at 8000 samples a second. The two
    // values lie 64 above and below 0x80, the silence of 8-bit sound.
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = char(i % 16 < 8 ? 0xC0 : 0x40);
    QByteArray wav = "RIFF";
    // A wave file stores its numbers with the low byte first. Writing them byte by byte gives that
    // on any machine.
    auto u32 = [&](quint32 v) { for (int b = 0; b < 4; ++b) wav += char((v >> (8 * b)) & 0xFF); };
    auto u16 = [&](quint16 v) { wav += char(v & 0xFF); wav += char(v >> 8); };
    // The size leaves out the first 8 bytes of the file: 36 bytes of header and 400 samples make
    // 436.
    u32(36 + quint32(samples.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second, which equal the sample rate because one sample of one channel takes one
    // byte.
    u32(8000);
    u16(1);
    u16(8);
    wav += "data";
    u32(quint32(samples.size()));
    wav += samples;
    QFile file(dir.filePath(QStringLiteral("tone.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
    // Closed before playing, so the whole file is on disk when the effect opens it.
    file.close();
    // Without an audio output the effect reports an error and goes; with
    // one it plays and goes. Either way the call returns at once.
    QElapsedTimer timer;
    timer.start();
    TNotifySound::Current().Play(file.fileName());
    EXPECT_LT(timer.elapsed(), 2000);
    // The effect belongs to the application and is found by its name. Waiting until it is gone
    // shows that it removes itself after playing or failing, and none is left over for a later
    // test.
    EXPECT_TRUE(WaitUntil([] { return QCoreApplication::instance()->findChildren<QObject*>(TNotifySound::EffectName).isEmpty(); }, 10000));
}

} // namespace
