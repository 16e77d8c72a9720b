/*
 * Feeds message stanzas into a model session and checks which chat controller receives each one,
 * whether it is queued or shown, and when a controller is created or removed. A message without a
 * window waits in the controller's Queue and raises the GUI chat event; once OnMessage is set, it
 * goes there instead. The tests build stanzas with the fixture's Message helper and look up the
 * result through the session's chat list. Pausing, receipts, blocking, timers and the queue limit
 * are checked on the same path.
 */
#include "MessageMatchers.h"
#include "ModelTestSupport.h"
#include "TJabberChatList.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TPrefController.h"

namespace {

class Chats : public ::testing::Test
{
protected:
    Chats()
    {
        // Records the sender each time the session asks for a chat window, so tests can count
        // these requests. It is registered before the first message, so none is missed.
        session().RegisterCallback(IMConst::EvGuiChat, [this](const QString&, TXMLTag* tag) {
            guiChats << tag->GetAttribute(QStringLiteral("from"));
        });
    }
    TJabberSession& session() { return rig.session(); }
    TJabberChatList& chats() { return session().ChatList(); }
    // Delivers one message with a fresh id, m1, m2 and so on. The inner XML is inserted last, so a
    // percent sign followed by a digit in it is not taken for a placeholder. An empty type gives
    // an empty attribute, not a missing one.
    void Message(const QString& from, const QString& type = QStringLiteral("chat"), const QString& inner = QStringLiteral("<body>hi</body>"))
    {
        rig.Receive(QStringLiteral("<message from='%1' type='%2' id='m%3'>%4</message>").arg(from, type).arg(++m_id).arg(inner));
    }
    // Who holds which messages: "key:count".
    QString Held(TChatController* chat) const { return chat ? QString::number(chat->Queue.size()) : QStringLiteral("none"); }

    ModelRig rig;
    QStringList guiChats;
    int m_id = 0;
};

TEST_F(Chats, OneControllerPerResourceAndExactSenders)
{
    // No chat exists yet: the message creates a controller for exactly this resource, waits in its
    // queue and raises the event.
    Message(QStringLiteral("bob@x.com/R1"));
    TChatController* r1 = chats().FindChat(QStringLiteral("bob@x.com"), QStringLiteral("R1"));
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->Queue.size(), 1u);
    EXPECT_EQ(guiChats, QStringList{"bob@x.com/R1"});
    Message(QStringLiteral("bob@x.com/R2"));
    TChatController* r2 = chats().FindChat(QStringLiteral("bob@x.com"), QStringLiteral("R2"));
    ASSERT_NE(r2, nullptr);
    EXPECT_NE(r1, r2);
    EXPECT_EQ(chats().Count(), 2);
    // "R10" is another resource, and "bob@x.com.other" another contact:
    // neither reaches R1's chat, each gets its own.
    Message(QStringLiteral("bob@x.com/R10"));
    Message(QStringLiteral("bob@x.com.other/R1"));
    EXPECT_EQ(r1->Queue.size(), 1u);
    EXPECT_EQ(chats().Count(), 4);
    // A chat of the bare JID takes every resource.
    TChatController* bare = chats().AddChat(QStringLiteral("carol@x"), QString());
    // Addresses are compared without case, so Carol@X/a belongs to the chat of carol@x.
    Message(QStringLiteral("Carol@X/a"));
    Message(QStringLiteral("carol@x/b"));
    Message(QStringLiteral("carol@xy/b"));
    EXPECT_EQ(bare->Queue.size(), 2u);
    // Four from before, the bare chat of carol@x, and a new one for carol@xy, which only begins
    // like her address.
    EXPECT_EQ(chats().Count(), 6);
}

TEST_F(Chats, WhoTakesAMessageByTypeAndTreatment)
{
    // Chat messages get a controller under all three treatments. For "normal", 0 keeps the message
    // out even when a chat exists, 1 creates a chat, and 2 delivers only into an existing one: no
    // chat gives "none", an open one gives "1". Headlines and an empty type follow the same
    // pattern, and groupchat stays out even under 1.
    struct Case
    {
        int treatment;
        const char* type;
        bool existing;
        const char* held;  // the controller's queue afterwards, "none" without one
    } const cases[] = {
        {0, "chat", false, "1"},      {1, "chat", false, "1"},      {2, "chat", false, "1"},
        {0, "normal", false, "none"}, {1, "normal", false, "1"},    {2, "normal", false, "none"},
        {0, "", false, "none"},       {1, "", false, "1"},          {2, "", true, "1"},
        {0, "normal", true, "0"},     {2, "normal", true, "1"},     {1, "error", false, "1"},
        {0, "headline", true, "0"},   {1, "headline", true, "1"},   {2, "headline", false, "none"},
        {1, "groupchat", true, "0"},  {2, "error", true, "1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.treatment).arg(c.type).arg(c.existing).toStdString());
        session().Prefs().SetInt(IMConst::PrefMsgTreatment, c.treatment);
        // Each row uses its own contact, so chats and queues left by earlier rows cannot change
        // its result.
        const QString jid = QStringLiteral("u%1@x").arg(++n);
        if (c.existing)
            chats().AddChat(jid, QString());
        Message(jid + QStringLiteral("/r"), QString::fromUtf8(c.type));
        // "0" and "none" are different results: a chat that did not take the message, and no chat
        // at all.
        EXPECT_EQ(Held(chats().FindChat(jid, QStringLiteral("r"))), QString::fromUtf8(c.held));
    }
}

TEST_F(Chats, FormsInvitationsAndBlockedSenders)
{
    // A data form keeps a message out of the chats even when it has a body.
    Message(QStringLiteral("a@x/r"), QStringLiteral("chat"), QStringLiteral("<body>f</body><x xmlns='jabber:x:data'/>"));
    Message(QStringLiteral("a@x/r"), QStringLiteral("chat"), QString());  // no body
    EXPECT_EQ(chats().Count(), 0);
    // With a chat open the invitations below would have a taker, so the empty queue proves they
    // are held back by their content and not for lack of a controller.
    TChatController* a = chats().AddChat(QStringLiteral("a@x"), QString());
    Message(QStringLiteral("a@x/r"), QStringLiteral("chat"), QStringLiteral("<body>i</body><x xmlns='jabber:x:conference' jid='r@c'/>"));
    Message(QStringLiteral("a@x/r"), QStringLiteral("chat"),
            QStringLiteral("<body>i</body><x xmlns='http://jabber.org/protocol/muc#user'><invite from='b@x'/></x>"));
    // Here the sender has no resource, so it is the room itself speaking and not an occupant.
    Message(QStringLiteral("a@x"), QStringLiteral("chat"), QStringLiteral("<body>n</body><x xmlns='http://jabber.org/protocol/muc#user'/>"));
    EXPECT_TRUE(a->Queue.empty());
    // An occupant's private message carries the element empty: it is a chat.
    Message(QStringLiteral("a@x/r"), QStringLiteral("chat"), QStringLiteral("<body>p</body><x xmlns='http://jabber.org/protocol/muc#user'/>"));
    EXPECT_EQ(a->Queue.size(), 1u);

    // Blocking stops a new chat from being created, but a chat that is already there still
    // receives the sender's messages, as the second half shows.
    session().Block(TJabberID(QStringLiteral("mallory@x")));
    Message(QStringLiteral("mallory@x/r"));
    EXPECT_EQ(chats().FindChat(QStringLiteral("mallory@x"), QStringLiteral("r")), nullptr);
    TChatController* m = chats().AddChat(QStringLiteral("mallory@x"), QString());
    Message(QStringLiteral("mallory@x/r"));
    EXPECT_EQ(m->Queue.size(), 1u);
}

TEST_F(Chats, NotificationsReceiptsAndTheWindow)
{
    TChatController* bob = chats().AddChat(QStringLiteral("bob@x"), QString());
    // A typing notification: it has the event element but no body, so there is nothing worth
    // keeping for a window that opens later.
    const QString composing = QStringLiteral("<x xmlns='jabber:x:event'><composing/><id>m1</id></x>");
    Message(QStringLiteral("bob@x/r"), QStringLiteral("chat"), composing);
    EXPECT_TRUE(bob->Queue.empty());  // no window: dropped
    // A receipt request is answered while the message waits for a window.
    Message(QStringLiteral("bob@x/r"), QStringLiteral("chat"), QStringLiteral("<body>b</body><x xmlns='jabber:x:event'><delivered/></x>"));
    EXPECT_EQ(bob->Queue.size(), 1u);
    ASSERT_EQ(rig.Sent(QStringLiteral("<delivered/>")).size(), 1);
    // The receipt goes to the full JID that sent the message, though the chat itself is for the
    // bare one.
    EXPECT_TRUE(rig.Sent(QStringLiteral("<delivered/>"))[0].contains(u"to=\"bob@x/r\""));

    QStringList shown;
    // Setting the callback stands for opening a window. From here on messages are handed over
    // directly.
    bob->OnMessage = [&](TXMLTag* tag) { shown << (tag->TagExists(QStringLiteral("body")) ? tag->GetBasicText(QStringLiteral("body")) : QStringLiteral("typing")); };
    Message(QStringLiteral("bob@x/r"), QStringLiteral("chat"), composing);
    Message(QStringLiteral("bob@x/r"), QStringLiteral("normal"), composing);  // notifications of any type
    Message(QStringLiteral("bob@x/r"));
    EXPECT_EQ(shown, (QStringList{"typing", "typing", "hi"}));
    // The earlier message is still there: setting OnMessage does not empty the queue, and the new
    // messages bypassed it.
    EXPECT_EQ(bob->Queue.size(), 1u);
    // Only the message with a body that came without a window asked for one; neither the
    // notifications nor the later messages did.
    EXPECT_EQ(guiChats.size(), 1);
}

TEST_F(Chats, WhilePausedMessagesWaitWithTheirStamp)
{
    TChatController* bob = chats().AddChat(QStringLiteral("bob@x"), QString());
    QStringList stamps;
    bob->OnMessage = [&](TXMLTag* tag) {
        // Message 1 arrives without a delay element and message 2 brings its own, so the namespace
        // found here tells an added stamp from the sender's.
        const TXMLTag* delay = FindDelay(*tag);
        stamps << (delay ? delay->GetAttribute(QStringLiteral("xmlns")) : QStringLiteral("none"));
    };
    TChatController* gone = chats().AddChat(QStringLiteral("carol@x"), QString());
    session().Pause();
    Message(QStringLiteral("bob@x/r"), QStringLiteral("chat"), QStringLiteral("<body>1</body><x xmlns='jabber:x:event'><delivered/></x>"));
    Message(QStringLiteral("bob@x/r"), QStringLiteral("chat"),
            QStringLiteral("<body>2</body><delay xmlns='urn:xmpp:delay' stamp='2024-01-02T03:04:05Z'/>"));
    Message(QStringLiteral("carol@x/r"));
    EXPECT_TRUE(stamps.isEmpty());
    // The receipt is sent on arrival, while the window has seen nothing yet. The same count after
    // Play shows that it is not sent again.
    EXPECT_EQ(rig.Sent(QStringLiteral("<delivered/>")).size(), 1);
    // The window of carol closes meanwhile: her held message goes nowhere.
    chats().RemoveChat(gone);
    session().Play();
    EXPECT_EQ(stamps, (QStringList{"jabber:x:delay", "urn:xmpp:delay"}));
    EXPECT_EQ(rig.Sent(QStringLiteral("<delivered/>")).size(), 1);
    // Only bob is left; the held message does not create a new chat for carol.
    EXPECT_EQ(chats().Count(), 1);
}

TEST_F(Chats, FindChatMemoryTimerAndRenaming)
{
    TChatController* r2 = chats().AddChat(QStringLiteral("bob@x"), QStringLiteral("R2"));
    // The first argument has to be a bare JID; one with a resource in it finds nothing here.
    EXPECT_EQ(chats().FindChat(QStringLiteral("bob@x/any"), QString()), nullptr);
    rig.Receive(QStringLiteral("<presence from='bob@x/R1'><priority>5</priority></presence>"));
    EXPECT_EQ(chats().FindChat(QStringLiteral("bob@x"), QString()), nullptr);
    rig.Receive(QStringLiteral("<presence from='bob@x/R2'><priority>1</priority></presence>"));
    // R3 has no chat of its own, so the chat of R2, now online, answers for it, although R1 has
    // the higher priority.
    EXPECT_EQ(chats().FindChat(QStringLiteral("bob@x"), QStringLiteral("R3")), r2);
    TChatController* bare = chats().AddChat(QStringLiteral("bob@x"), QString());
    // A bare chat is preferred to another resource's chat, but an exact match, as in the next
    // line, comes before both.
    EXPECT_EQ(chats().FindChat(QStringLiteral("bob@x"), QStringLiteral("R3")), bare);
    EXPECT_EQ(chats().FindChat(QStringLiteral("bob@x"), QStringLiteral("R2")), r2);

    // The controller stays the same object under its new address, and the message below shows that
    // its listener moved along.
    chats().RenameChat(r2, QStringLiteral("dave@x"), QString());
    EXPECT_EQ(chats().FindChat(QStringLiteral("dave@x"), QString()), r2);
    Message(QStringLiteral("dave@x/z"));
    EXPECT_EQ(r2->Queue.size(), 1u);

    r2->SavedText = QStringLiteral("draft");
    EXPECT_EQ(r2->TakeSavedText(), QStringLiteral("draft"));
    // Taking the text also clears it, so a draft is handed out once.
    EXPECT_TRUE(r2->TakeSavedText().isEmpty());
    r2->StartTimer(60);
    rig.rig.clock.Advance(59);
    EXPECT_EQ(chats().Count(), 2);
    r2->StopTimer();
    // 59 and 5 make 64 seconds, past the first deadline of 60, so the chat survives only because
    // the timer was stopped.
    rig.rig.clock.Advance(5);
    EXPECT_EQ(chats().Count(), 2);
    r2->StartTimer(60);
    // The restarted timer counts a full 60 seconds from here. When it runs out the controller is
    // removed, even with a message still queued, and r2 no longer points to a live object.
    rig.rig.clock.Advance(60);
    EXPECT_EQ(chats().Count(), 1);
    EXPECT_EQ(chats().FindChat(QStringLiteral("dave@x"), QString()), nullptr);
    // Its listener went with it.
    Message(QStringLiteral("dave@x/z"));
    // The message creates a new controller next to the bare chat of bob@x.
    EXPECT_EQ(chats().Count(), 2);
}

TEST_F(Chats, AQueueNoWindowTakesStaysBounded)
{
    // Sends 20 more than the queue holds, each body being its number, so the oldest survivor can
    // be identified.
    for (int i = 0; i < IMConst::ChatQueueLimit + 20; ++i)
        Message(QStringLiteral("flood@x/r"), QStringLiteral("chat"), QStringLiteral("<body>%1</body>").arg(i));
    TChatController* chat = chats().FindChat(QStringLiteral("flood@x"), QStringLiteral("r"));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->Queue.size(), size_t(IMConst::ChatQueueLimit));
    // Bodies 0 to 19 were dropped from the front, so the queue keeps the newest messages and
    // begins with "20".
    EXPECT_EQ(chat->Queue.front()->GetBasicText(QStringLiteral("body")), QStringLiteral("20"));
}

} // namespace
