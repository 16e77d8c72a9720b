/*
 * Follows a received packet to what the user gets to see: it is parsed into an event, sorted by
 * the message list and delivered to fake windows by the GUI factory. The tests outside the fixture
 * call free functions and compare their results. Those on the Events fixture feed XML to the
 * session through Message() or rig.Receive(), or fire an event directly, and the fake windows note
 * what they were asked to do as lines of text. Those lines are compared in order, so a test clears
 * the recorded calls before the step it wants to look at.
 */
#include "IMRoutines.h"
#include "ModelTestSupport.h"
#include "TGUIFactory.h"
#include "TJabberEvent.h"
#include "TJabberMsgList.h"
#include "TJabberResponder.h"
#include "TJabberRoster.h"
#include "TMessageLog.h"
#include "TPrefController.h"

namespace {

// Chat and groupchat messages come back as kind 0 with empty fields. An IQ reply in an unknown
// namespace is kind 0 as well, but keeps its sender.
TEST(TJabberEvent, ParsingPerKind)
{
    struct Case
    {
        const char* xml;
        // In the table 0 means no recognised event, 1 a message, 2 an invitation, 3 a list of
        // contacts, and 5, 6 and 7 the version, time and idle replies.
        int kind;
        // For a room invitation this is the person who invites, bob@x/r, and not the room that
        // relayed the message.
        const char* from;
        // The subject for a plain message, the room for an invitation that names one, and the
        // reason for an error. A legacy error code is not part of it: code 404 shows up in the
        // lines alone.
        const char* text;
        // A body is trimmed at its two ends and split at line breaks, with inner spaces kept: "
        // hello \n second " gives "hello " and " second". Contacts are listed by bare JID, so
        // c@x/r becomes c@x.
        QStringList lines;
        bool isError;
    } const cases[] = {
        {"<message from='a@x/r' id='1'><body> hello \n second </body><subject>S</subject></message>", 1, "a@x/r", "S", {"hello ", " second"}, false},
        {"<message from='a@x/r' type='normal'><body>b</body></message>", 1, "a@x/r", "", {"b"}, false},
        {"<message from='a@x/r' type='headline'><body>news</body></message>", 1, "a@x/r", "", {"news"}, false},
        {"<message from='a@x/r' type='chat'><body>c</body></message>", 0, "", "", {}, false},
        {"<message from='a@x/r' type='groupchat'><body>c</body></message>", 0, "", "", {}, false},
        {"<message from='a@x' type='error'><body>orig</body><error code='404'>Not Found</error></message>", 1, "a@x",
         "ERROR: Not Found", {"ERROR: Not Found, Code=404", "Original Message was:", "orig"}, true},
        {"<message from='a@x' type='error'><x xmlns='jabber:x:oob'><url>u</url></x></message>", 1, "a@x", "Unknown Error",
         {"Original Message was:"}, true},
        {"<message from='a@x' type='error'><body>orig</body></message>", 1, "a@x", "Unknown Error", {"orig", "Original Message was:"}, true},
        // Without a legacy code the condition and its text say what happened.
        {"<message from='a@x/r' type='error'><body>orig</body><error type='cancel'>"
         "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
         1, "a@x/r", "ERROR: service-unavailable", {"ERROR: service-unavailable", "Original Message was:", "orig"}, true},
        {"<message from='a@x/r' type='error'><error type='modify'><not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>too long</text></error></message>",
         1, "a@x/r", "ERROR: not-acceptable: too long", {"ERROR: not-acceptable: too long", "Original Message was:"}, true},
        {"<message from='a@x' type='error'><error type='cancel'/></message>", 1, "a@x", "Unknown Error", {"Unknown Error", "Original Message was:"}, true},
        {"<message from='room@conf'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='bob@x/r'/></x></message>", 2,
         "bob@x/r", "room@conf", {}, false},
        {"<message from='bob@x'><body>join</body><x xmlns='jabber:x:conference' jid='r2@conf'/></message>", 2, "bob@x", "r2@conf", {"join"}, false},
        {"<message from='bob@x'><x xmlns='jabber:x:invite'/></message>", 2, "bob@x", "bob@x", {}, false},
        {"<message from='bob@x'><body>two</body><x xmlns='jabber:x:roster'><item jid='c@x/r' name='C'/><item jid='d@x'/></x></message>", 3,
         "bob@x", "two", {"c@x", "d@x"}, false},
        {"<iq from='s@x' id='7' type='result'><query xmlns='jabber:iq:time'><display>noon</display></query></iq>", 6, "s@x",
         "Time Response", {"Time, Ping Response: ", "Local Time: noon"}, false},
        {"<iq from='s@x' type='result'><query xmlns='jabber:iq:version'><name>Z</name><os>Linux</os></query></iq>", 5, "s@x",
         "Version Response", {"Version Response", "Description: Z", "OS: Linux"}, false},
        {"<iq from='s@x' type='result'><query xmlns='jabber:iq:last' seconds='90061'/></iq>", 7, "s@x", "",
         {"Idle for  1 day 1 hour 1 minute 1 second."}, false},
        {"<iq from='s@x' type='result'><query xmlns='jabber:iq:other'/></iq>", 0, "s@x", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const auto event = CreateJabberEvent(*ParseXml(QString::fromUtf8(c.xml)));
        EXPECT_EQ(event->EventKind, c.kind);
        EXPECT_EQ(event->From, QString::fromUtf8(c.from));
        EXPECT_EQ(event->Text, QString::fromUtf8(c.text));
        EXPECT_EQ(event->Lines(), c.lines);
        EXPECT_EQ(event->IsError, c.isError);
        // No packet in the table carries a delay stamp, so none may count as delayed.
        EXPECT_FALSE(event->Delayed);
        ASSERT_TRUE(event->Tag);
    }
    // One message with both a contact in a group and an old-style delay stamp, used for the delay
    // check and then for the copy check.
    const auto contacts = CreateJabberEvent(*ParseXml(QStringLiteral(
        "<message from='bob@x'><x xmlns='jabber:x:roster'><item jid='c@x' name='C'><group>G</group></item></x>"
        "<x xmlns='jabber:x:delay' stamp='20240102T03:04:05'/></message>")));
    EXPECT_TRUE(contacts->Delayed);
    // The stamp names no zone and is read as UTC. Converting back to UTC keeps the check
    // independent of the time zone of the machine.
    EXPECT_EQ(contacts->Time.toUTC().time(), QTime(3, 4, 5));
    ASSERT_TRUE(contacts->Data[0].Contact);
    // A copy has no Tag but owns its contacts: the two contact objects have different addresses
    // and the same groups. Sharing them would let a change in one event show up in the other.
    const auto copy = TJabberEvent::CreateCopy(*contacts);
    EXPECT_FALSE(copy->Tag);
    ASSERT_TRUE(copy->Data[0].Contact);
    EXPECT_NE(copy->Data[0].Contact.get(), contacts->Data[0].Contact.get());
    EXPECT_EQ(copy->Data[0].Contact->Groups, QStringList{"G"});
    // The domain decides, and its case does not matter: "MSN.example" starts with "msn." while in
    // msn@example the word is just the user name.
    EXPECT_TRUE(IsMSNGatewayJID(QStringLiteral("x@MSN.example/r")));
    EXPECT_FALSE(IsMSNGatewayJID(QStringLiteral("msn@example")));
}

TEST(IMRoutines, DurationTextAndReservedGroups)
{
    // 90061 is 86400 + 3600 + 60 + 1, so one of each unit appears. Units that are zero are left
    // out, as for 7200, but a plain 0 still yields " 0 seconds". Negative numbers and text that is
    // no number are quoted back as unknown. The leading space belongs to the result.
    const std::pair<const char*, const char*> cases[] = {
        {"90061", " 1 day 1 hour 1 minute 1 second"},
        {"7200", " 2 hours"},
        {"0", " 0 seconds"},
        {"61", " 1 minute 1 second"},
        {"abc", " unknown last result: abc"},
        {"-5", " unknown last result: -5"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(SecsToDurationText(QString::fromUtf8(seconds)), QString::fromUtf8(text)) << seconds;

    ModelRig rig;
    // The transport group's name comes from a preference, so it has to be set before the removal
    // for "网关" to count as reserved.
    rig.session().Prefs().SetString(IMConst::PrefRosterTransportGroup, QStringLiteral("网关"));
    // Two ordinary groups, first and last, enclose four reserved ones. The ordinary ones must
    // survive in their old order.
    QStringList groups{"好友", "地址簿", "其他联系人", "脱机", "网关", "同事"};
    RemoveReservedGroups(groups, rig.session());
    EXPECT_EQ(groups, (QStringList{"好友", "同事"}));
}

// Puts a session, the GUI factory under test and the recording windows together, and keeps the
// names of the GUI events that the session fires.
class Events : public ::testing::Test
{
protected:
    // The factory takes the session in the initialiser list, so the rig that owns the session must
    // already be built.
    Events() : factory(session())
    {
        windows().chatSession = &session();
        // Registered in the constructor body, when the gui list it writes to already exists.
        session().RegisterCallback(QStringLiteral("/session/gui"), [this](const QString& event, TXMLTag*) { gui << event; });
    }
    TJabberSession& session() { return rig.session(); }
    FakeMessagingWindows& windows() { return rig.rig.im.windows; }
    // Feeds one message to the session. The arguments go into the XML unescaped, so they must
    // already be valid there.
    void Message(const QString& from, const QString& type, const QString& inner = QStringLiteral("<body>hi</body>"))
    {
        // A null type leaves the attribute out, which is a different case from an empty type=''
        // attribute.
        const QString typeAttr = type.isNull() ? QString() : QStringLiteral(" type='%1'").arg(type);
        // The three values are filled in by a single arg() call, so a "%1" inside the inner XML
        // would not be replaced again.
        rig.Receive(QStringLiteral("<message from='%1'%2>%3</message>").arg(from, typeAttr, inner));
    }

    // Must stay above factory: members are built in the order of declaration, and factory needs
    // the session inside rig.
    ModelRig rig;
    TGUIFactory factory;
    QStringList gui;
};

// Stands in for an open message window and keeps the body of each message handed to it.
struct RecordingController : TMsgController
{
    void MsgCallback(TXMLTag* tag, int) override { got << tag->GetBasicText(QStringLiteral("body")); }
    QStringList got;
};

// Finds out where the message list sends a message, depending on its type, its content, the
// treatment preference and whether a chat or a window for the sender exists. Just one of the
// possible outcomes is expected per case.
TEST_F(Events, MessageListByTypeAndTreatment)
{
    RecordingController window;
    struct Case
    {
        // Value of PrefMsgTreatment. With 1 a plain message raises no GUI event, though headlines,
        // errors and contact lists still do. With 2 this depends on whether a chat with the sender
        // exists.
        int treatment;
        const char* type;  // nullptr: none
        const char* inner;
        bool chatExists;
        const char* outcome;  // "msgevent", "headline", "window", "-"
    } const cases[] = {
        {0, nullptr, "<body>b</body>", false, "msgevent"},
        {0, "normal", "<body>b</body>", false, "msgevent"},
        {0, "headline", "<body>b</body>", false, "headline"},
        {0, "error", "<body>b</body>", false, "msgevent"},
        {0, "chat", "<body>b</body>", false, "-"},
        {0, "groupchat", "<body>b</body>", false, "-"},
        {0, nullptr, "<body> </body>", false, "-"},
        {0, nullptr, "<x xmlns='jabber:x:oob'><url>u</url></x>", false, "msgevent"},
        {0, nullptr, "<body>b</body><x xmlns='jabber:x:data'/>", false, "-"},
        {0, nullptr, "<body>b</body><x xmlns='jabber:x:conference' jid='r@c'/>", false, "-"},
        {1, nullptr, "<body>b</body>", false, "-"},
        {1, nullptr, "<body>b</body><x xmlns='jabber:x:roster'/>", false, "msgevent"},
        {1, "headline", "<body>b</body>", false, "headline"},
        {1, "error", "<body>b</body>", false, "msgevent"},
        {2, nullptr, "<body>b</body>", true, "-"},
        {2, nullptr, "<body>b</body>", false, "msgevent"},
        {2, "headline", "<body>b</body>", true, "-"},
        {2, "error", "<body>b</body>", false, "msgevent"},
        {0, nullptr, "<body>to the window</body>", false, "window"},
    };
    // Gives each case a sender of its own, u1@x to u19@x, so that a chat added for one case cannot
    // change the outcome of a later one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.treatment).arg(c.type).arg(c.inner).toStdString());
        session().Prefs().SetInt(IMConst::PrefMsgTreatment, c.treatment);
        const QString jid = QStringLiteral("u%1@x").arg(++n);
        if (c.chatExists)
            session().ChatList().AddChat(jid, QString());
        // Stays -1 when the case registers no window. The removal at the end of the loop runs in
        // both situations.
        int handle = -1;
        if (QByteArrayView(c.outcome) == "window")
            handle = session().MsgList().AddController(jid, &window);
        // Cleared after the chat and the controller are set up, so that only what the message
        // causes is counted.
        gui.clear();
        window.got.clear();
        Message(jid + QStringLiteral("/r"), c.type ? QString::fromUtf8(c.type) : QString(), QString::fromUtf8(c.inner));
        const QStringList windowGui = gui.filter(QStringLiteral("msgevent")) + gui.filter(QStringLiteral("headline"));
        // A message that reached the window counts as "window" whatever GUI events came with it.
        // Otherwise the last part of the event name is taken: "/session/gui/msgevent" splits at
        // the slashes into an empty part 0, then "session", "gui" and, as part 3, "msgevent".
        const QString outcome = !window.got.isEmpty() ? QStringLiteral("window")
                                : windowGui.isEmpty() ? QStringLiteral("-")
                                                      : windowGui.first().section(u'/', 3);
        EXPECT_EQ(outcome, QString::fromUtf8(c.outcome));
        session().MsgList().RemoveController(handle);
    }
    // u19@x is the sender of the last case, the one with a window. Its controller was removed, so
    // the lookup must find nothing.
    EXPECT_EQ(session().MsgList().FindJID(QStringLiteral("u19@x")), nullptr);
}

TEST_F(Events, MessageListReceiptsAttachmentsAndPause)
{
    // One message with both an attachment and a request for a receipt: the attachment goes to the
    // windows and the receipt goes out at once.
    Message(QStringLiteral("a@x/r"), {}, QStringLiteral("<body>b</body><attachment/><x xmlns='jabber:x:event'><delivered/></x>"));
    EXPECT_TRUE(windows().calls.contains(QStringLiteral("ReceiveAttachmentMessage a@x/r")));
    EXPECT_EQ(rig.Sent(QStringLiteral("<delivered/>")).size(), 1);

    windows().calls.clear();
    // While the session is paused the message is held back whole: no event is shown and the number
    // of receipts stays at one. Play() then releases it, and only now does the second receipt go
    // out.
    session().Pause();
    Message(QStringLiteral("b@x/r"), {}, QStringLiteral("<body>later</body><x xmlns='jabber:x:event'><delivered/></x>"));
    EXPECT_TRUE(windows().calls.filter(QStringLiteral("Event")).isEmpty());
    EXPECT_EQ(rig.Sent(QStringLiteral("<delivered/>")).size(), 1);
    session().Play();
    EXPECT_EQ(rig.Sent(QStringLiteral("<delivered/>")).size(), 2);
    // Held while away: delayed, so it goes to the shown event queue.
    EXPECT_EQ(windows().calls.filter(QStringLiteral("Event")),
              QStringList{QStringLiteral("LogEvent 18  [1 b@x/r later]")});
    EXPECT_TRUE(windows().calls.contains(QStringLiteral("ShowDockable")));
    // The events list was not cleared together with the calls, so the event of the first message
    // still counts. The assertion also protects back() from an empty list.
    ASSERT_EQ(windows().events.size(), 2u);
    EXPECT_TRUE(windows().events.back()->Delayed);
}

// Sends messages from one sender under different preferences and compares the complete list of
// window calls, so a call too many fails as well as a missing one.
TEST_F(Events, DeliveryByPreferences)
{
    struct Case
    {
        // When set, the event is logged without ShowDockable, even if a window for the sender is
        // open.
        bool expanded;
        // With 1 the invitation is logged as well as shown.
        int inviteTreatment;
        // When set, the event goes to the queue, which is brought up first, instead of to a window
        // of its own.
        bool msgQueue;
        // With a window already open for the sender the event is pushed into it. Otherwise a new
        // one is shown.
        bool windowOpen;
        const char* inner;
        // A contact list comes without DoNotify. A delayed message goes to the queue although
        // msgQueue is off.
        QStringList calls;
    } const cases[] = {
        {false, 0, false, false, "<body>b</body>", {"DoNotify notify_normalmsg 1 18 消息来自 s@x", "ShowEvent [1 s@x/r b]"}},
        {false, 0, false, true, "<body>b</body>", {"DoNotify notify_normalmsg 1 18 消息来自 s@x", "PushEvent [1 s@x/r b]"}},
        {false, 0, true, false, "<body>b</body>", {"DoNotify notify_normalmsg 1 18 消息来自 s@x", "ShowDockable", "LogEvent 18  [1 s@x/r b]"}},
        {true, 0, false, true, "<body>b</body>", {"DoNotify notify_normalmsg 1 18 消息来自 s@x", "LogEvent 18  [1 s@x/r b]"}},
        {true, 1, false, false, "<x xmlns='jabber:x:invite'/><body>come</body>",
         {"DoNotify notify_invite 1 21 邀请来自 s@x", "LogEvent 21 s@x/r [2 s@x/r come]", "ShowEvent [2 s@x/r come]"}},
        {false, 0, false, false, "<x xmlns='jabber:x:roster'><item jid='c@x'/></x><body>one</body>", {"ShowEvent [3 s@x/r c@x]"}},
        {false, 0, false, false, "<body>b</body><delay xmlns='urn:xmpp:delay' stamp='2024-01-02T03:04:05Z'/>",
         {"DoNotify notify_normalmsg 1 18 消息来自 s@x", "ShowDockable", "LogEvent 18  [1 s@x/r b]"}},
    };
    // Logging stays off during the table, because the check at the end expects exactly one line in
    // the log of the same sender, s@x.
    session().Prefs().SetBool(IMConst::PrefLog, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        session().Prefs().SetBool(IMConst::PrefExpanded, c.expanded);
        session().Prefs().SetInt(IMConst::PrefInviteTreatment, c.inviteTreatment);
        session().Prefs().SetBool(IMConst::PrefMsgQueue, c.msgQueue);
        windows().recvWindows = c.windowOpen ? QStringList{QStringLiteral("s@x/r")} : QStringList{};
        windows().calls.clear();
        // ShowDockable is expected only when the queue is not yet visible, so the flag must be
        // reset for each case.
        windows().queueVisible = false;
        Message(QStringLiteral("s@x/r"), {}, QString::fromUtf8(c.inner));
        EXPECT_EQ(windows().calls, c.calls);
    }
    // The queued and the shown invitation are two objects.
    ASSERT_GE(windows().events.size(), 3u);
    EXPECT_NE(windows().events[3].get(), windows().events[4].get());

    // "displayed" is answered on delivery; the log gets the contact's nickname.
    session().Prefs().SetBool(IMConst::PrefLog, true);
    session().Prefs().SetBool(IMConst::PrefMsgQueue, false);
    windows().calls.clear();
    Message(QStringLiteral("s@x/r"), {}, QStringLiteral("<body>seen?</body><x xmlns='jabber:x:event'><displayed/></x>"));
    // The sender asked to hear when the message is displayed, so delivering it must send that
    // answer once.
    EXPECT_EQ(rig.Sent(QStringLiteral("<displayed/>")).size(), 1);
    const QStringList lines = ReadTextLog(TextLogFile(session(), QStringLiteral("s@x")));
    ASSERT_EQ(lines.size(), 1);
    // No contact is stored for s@x in this test, and the log then carries the full JID as the
    // nickname.
    EXPECT_TRUE(lines[0].contains(u"nick=\"s@x/r\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"<body>seen?</body>")) << lines[0].toStdString();
}

// Runs the factory's reactions one after another on a single session: chats, headlines, refused
// presences and subscription requests. Later steps rely on the roster filled in the middle.
TEST_F(Events, GuiFactory)
{
    // A chat: the window opens, takes the queue, and later messages go straight to it.
    rig.Receive(QStringLiteral("<message from='bob@x/B' type='chat'><body>one</body></message>"));
    EXPECT_EQ(windows().calls.value(0), QStringLiteral("StartChat bob@x/B shown"));
    EXPECT_EQ(windows().calls.value(1), QStringLiteral("DoNotify notify_newchat 1 29  对话来自 bob (window)"));
    rig.Receive(QStringLiteral("<message from='bob@x/B' type='chat'><body>two</body></message>"));
    // The first message, which opened the window, reaches it as well as the second one.
    ASSERT_EQ(windows().chatMessages.size(), 2);
    EXPECT_TRUE(windows().chatMessages[1].contains(u"two"));
    // The recent list holds the bare JID, without the resource, and two messages from bob make one
    // entry.
    EXPECT_EQ(session().RecentJIDs(), QStringList{"bob@x"});
    EXPECT_EQ(windows().calls.filter(QStringLiteral("StartChat")).size(), 1);
    // Hidden when notify_newchat has bit 0x04.
    session().Prefs().SetInt(IMConst::PrefNotifyNewChat, 4);
    rig.Receive(QStringLiteral("<message from='carol@x/C' type='chat'><body>hi</body></message>"));
    EXPECT_EQ(windows().calls.filter(QStringLiteral("StartChat")).last(), QStringLiteral("StartChat carol@x/C hidden"));

    // A headline: logged with image 32 and the queue shown once.
    windows().calls.clear();
    Message(QStringLiteral("news@x"), QStringLiteral("headline"), QStringLiteral("<subject>S</subject><body>n</body>"));
    // This headline has no subject, which is why its expected line has two spaces after the image
    // number. The queue is visible by now and is not shown again.
    Message(QStringLiteral("news@x"), QStringLiteral("headline"), QStringLiteral("<body>m</body>"));
    EXPECT_EQ(windows().calls, (QStringList{"LogEvent 32 S [1 news@x n]", "ShowDockable", "LogEvent 32  [1 news@x m]"}));

    // A refused presence of a contact, with roster_pres_errors.
    auto contact = std::make_unique<TJabberRosterItem>(&session());
    // bob is a contact subscribed both ways. The presence errors below need him in the roster, and
    // so does the subscription case in which he is expected to cause no call.
    contact->JabberID = TJabberID(QStringLiteral("bob@x"));
    contact->Subscription = QStringLiteral("both");
    session().Roster().StoreItem(std::move(contact));
    // Of these three groups only "好友" is offered for a new contact later on. The other two are
    // reserved names.
    session().Roster().AddGroup(QStringLiteral("好友"));
    session().Roster().AddGroup(QStringLiteral("其他联系人"));
    session().Roster().AddGroup(QStringLiteral("脱机"));
    windows().calls.clear();
    rig.Receive(QStringLiteral("<presence from='bob@x' type='error'><error code='502'/></presence>"));
    // With the preference still off, the same error leaves no trace.
    EXPECT_TRUE(windows().calls.isEmpty());
    session().Prefs().SetBool(IMConst::PrefRosterPresErrors, true);
    rig.Receive(QStringLiteral("<presence from='bob@x' type='error'><error code='502'/></presence>"));
    // zed@x is not in the roster, so his error adds no packet to the list.
    rig.Receive(QStringLiteral("<presence from='zed@x' type='error'><error code='502'/></presence>"));
    EXPECT_EQ(windows().calls, (QStringList{"ShowInvalidRoster", "AddPacket bob@x"}));

    // Subscription requests.
    struct Case
    {
        const char* from;
        // dave is offered with groups and a row on his first request. His second, from the bare
        // JID, only notifies and shows the window again, without another row. The empty lists are
        // for a known contact, a gateway address and a blocked sender.
        QStringList calls;
    } const cases[] = {
        {"dave@x/r", {"SetSubscribeGroups 好友", "AddSubscribeRow dave dave@x stranger", "DoNotify notify_s10n 1 26 dave@x请求您的认证", "ShowSubscribe 请求同意"}},
        {"dave@x", {"DoNotify notify_s10n 1 26 dave@x请求您的认证", "ShowSubscribe 请求同意"}},
        {"bob@x", {}},
        {"x@msn.example", {}},
        {"mallory@x", {}},
    };
    // Has to come before the loop, since the last case depends on the block.
    session().Block(TJabberID(QStringLiteral("mallory@x")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        windows().calls.clear();
        TXMLTag request(QStringLiteral("presence"));
        request.SetAttribute(QStringLiteral("from"), QString::fromUtf8(c.from));
        request.SetAttribute(QStringLiteral("type"), QStringLiteral("subscribe"));
        // Fired directly as a GUI event, so the table checks the factory alone, without the code
        // that turns a presence packet into this event.
        session().FireEvent(IMConst::EvGuiSubscribe, &request);
        EXPECT_EQ(windows().calls, c.calls);
    }
}

// Notes the id of each request the base class passes on. The namespace given to the base
// constructor selects the requests.
struct VersionResponder : TJabberResponder
{
    explicit VersionResponder(TJabberSession& session) : TJabberResponder(session, IMConst::IqVersionNS) {}
    void iqCallback(const QString&, TXMLTag* tag) override { asked << tag->GetAttribute(QStringLiteral("id")); }
    QStringList asked;
};

// Of the requests sent while the responder exists, only v1 is both a "get" and in its namespace;
// v2 is a "set" and v3 asks for the time.
TEST_F(Events, ResponderAnswersItsNamespaceWhileItLives)
{
    auto responder = std::make_unique<VersionResponder>(session());
    rig.Receive(QStringLiteral("<iq type='get' id='v1' from='b@x'><query xmlns='jabber:iq:version'/></iq>"));
    rig.Receive(QStringLiteral("<iq type='set' id='v2' from='b@x'><query xmlns='jabber:iq:version'/></iq>"));
    rig.Receive(QStringLiteral("<iq type='get' id='v3' from='b@x'><query xmlns='jabber:iq:time'/></iq>"));
    EXPECT_EQ(responder->asked, QStringList{"v1"});
    // Destroying the responder has to end its registration as well. Otherwise the request v4 would
    // call into an object that is gone.
    responder.reset();
    rig.Receive(QStringLiteral("<iq type='get' id='v4' from='b@x'><query xmlns='jabber:iq:version'/></iq>"));
}

} // namespace
