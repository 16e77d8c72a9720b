/*
 * Runs a one-to-one chat window: incoming stanzas become lines in the message list, typed text
 * becomes outgoing message stanzas, and the contact's presence drives the status picture, title
 * and notice. Tags reach MessageEvent, also from the controller's queue through ProcessQueue,
 * while session, roster and presence callbacks keep the head current. The window's address, held
 * in Jid and JabberId, moves to whichever resource last wrote, so SetJID is the one place that
 * refreshes everything derived from it. Plugins are reached through the controller's chat object,
 * which can be absent. The destructor unregisters from the session, so the session must outlive
 * the window.
 */
#include "TfrmChat.h"

#include "ChatPlugins.h"
#include "MsgDisplay.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "ImgLst24b.h"
#include "JabberUtils.h"
#include "MessageMatchers.h"
#include "PrefColor.h"
#include "StanzaErrors.h"
#include "TChatController.h"
#include "TExRichEdit.h"
#include "TJabberChatList.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoChat.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "TPrefController.h"
#include "TfrmMivo.h"
#include "ZarnMessageBox.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// FlashTick counts up to this limit. The first tick is called directly and the other 59 come from
// the timer at 500 ms, so an unanswered "replying" picture blinks for about 29.5 seconds.
constexpr int kFlashTicks = 60;
// How long the window counts as busy after an incoming message; a close within this time asks
// first when WarnCloseBusy is set.
constexpr int kBusyMs = 800;
constexpr int kFlashMs = 500;
// The blinking partner of a status picture is its index plus 33, held at 38: offline 0 pairs with
// 33 and unknown 5 with 38, while xa 6 would give 39 and is capped to 38.
constexpr int kReplyingImageOffset = 33;
constexpr int kReplyingImageCap = 38;
constexpr int kChatActivityImage = 29;

} // namespace

// The build order matters: ApplyPrefs styles the JID label made by BuildHead and ticks menu
// actions found by name, so both must come after the builders. JabberId starts as an empty object,
// never null, because the callbacks registered here dereference it before SetJID has given the
// window an address.
TfrmChat::TfrmChat(TJabberSession& session, QWidget* parent) : TfrmBaseChat(parent), m_session(session)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmChat"));
    JabberId = std::make_unique<TJabberID>();
    BuildHead();
    BuildMenus();
    BuildSidePanel();
    m_timFlash = new QTimer(this);
    m_timFlash->setObjectName(QStringLiteral("timFlash"));
    m_timFlash->setInterval(kFlashMs);
    connect(m_timFlash, &QTimer::timeout, this, [this] { FlashTick(); });
    m_timBusy = new QTimer(this);
    m_timBusy->setObjectName(QStringLiteral("timBusy"));
    m_timBusy->setInterval(kBusyMs);
    m_timBusy->setSingleShot(true);
    // The chat window gives the base form's buttons their behaviour; SMS
    // comes later, and calls need the media part.
    smsButton()->setEnabled(false);
    smsButton()->setProperty("zarnDisabled", true);
    BindCallButtons();
    ApplyPrefs();
    UpdateCommands();
    SessionListenerId = m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag* tag) {
        SessionCallback(event, tag);
    });
    // After a reconnect the roster comes back after "/session/connected":
    // the head then names the contact again.
    m_rosterListenerId = m_session.RegisterRosterCallback([this](const QString& event, TXMLTag* tag) {
        // The comparison uses bare JIDs without regard to case, so an item for "Ann@x" also
        // refreshes a window on "ann@x/Home". SetJID gets the unchanged Jid and merely rereads
        // name, picture and title from the roster.
        if (event == IMConst::EvRosterItem && tag &&
            TJabberID(tag->GetAttribute(QStringLiteral("jid"))).Jid().compare(JabberId->Jid(), Qt::CaseInsensitive) == 0)
            SetJID(Jid);
    });
    FinishCreate();
}

// The media hook runs first, while all members still exist. Each listener id is swapped for -1 as
// it is released, and the controller is detached last so that it keeps no pointer to a dead
// window.
TfrmChat::~TfrmChat()
{
    m_freeing = true;
    // The window's own calls end while the window is still whole.
    if (const auto& destroying = TMivoWindows::Install().MediaHooks().ChatDestroying)
        destroying(this);
    RemovePresenceListener();
    m_session.UnRegisterCallback(std::exchange(SessionListenerId, -1));
    m_session.UnRegisterCallback(std::exchange(m_rosterListenerId, -1));
    DetachController();
}

// Null while no controller is attached, for example after the contact was blocked. Callers test
// the result and simply skip the plugins, so sending and showing messages works without it.
TMivoChat* TfrmChat::ChatObject() const
{
    return Controller ? &Controller->ChatObject() : nullptr;
}

void TfrmChat::BuildHead()
{
    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("pnlHead"));
    auto* layout = new QHBoxLayout(head);
    layout->setContentsMargins(2, 2, 2, 2);
    m_imgStatus = new QLabel(head);
    m_imgStatus->setObjectName(QStringLiteral("imgStatus"));
    m_imgStatus->setFixedSize(26, 26);
    layout->addWidget(m_imgStatus);
    auto* pnlJID = new QWidget(head);
    pnlJID->setObjectName(QStringLiteral("pnlJID"));
    auto* names = new QHBoxLayout(pnlJID);
    names->setContentsMargins(0, 0, 5, 0);
    m_lblNick = new QLabel(pnlJID);
    m_lblNick->setObjectName(QStringLiteral("lblNick"));
    QFont bold = m_lblNick->font();
    bold.setBold(true);
    m_lblNick->setFont(bold);
    names->addWidget(m_lblNick);
    m_lblJID = new QLabel(pnlJID);
    m_lblJID->setObjectName(QStringLiteral("lblJID"));
    m_lblJID->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so mouse events on the address have to arrive through this
    // window's event filter.
    m_lblJID->installEventFilter(this);
    names->addWidget(m_lblJID, 1);
    layout->addWidget(pnlJID, 1);
    auto* close = new QPushButton(QStringLiteral("X"), head);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setFixedSize(18, 18);
    close->setFlat(true);
    close->hide();
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    m_btnClose = close;
    SetDockCloseButton(close);
    layout->addWidget(close);
    layout->addSpacing(2);
    ChatColumn()->insertWidget(0, head);

    // The notice sits above the input box.
    m_mmState = new QPlainTextEdit(pnlInput());
    m_mmState->setObjectName(QStringLiteral("MMState"));
    m_mmState->setReadOnly(true);
    m_mmState->setFixedHeight(36);
    m_mmState->hide();
    if (auto* input = qobject_cast<QVBoxLayout*>(pnlInput()->layout()))
        input->insertWidget(0, m_mmState);
}

void TfrmChat::showEvent(QShowEvent* event)
{
    TfrmBaseChat::showEvent(event);
    RefreshOfflineNotice();
}

// Maps a presence "show" value to an index in the status picture list. Anything not listed gives
// 1, the plain online picture; that includes the empty string, since an available presence without
// a show element means simply online.
int TfrmChat::ShowImage(const QString& show)
{
    if (show == u"offline")
        return 0;
    if (show == u"away")
        return 2;
    if (show == u"dnd")
        return 3;
    if (show == u"chat")
        return 4;
    if (show == u"unknown")
        return 5;
    if (show == u"xa")
        return 6;
    return 1;
}

// Changes what is on screen but not the saved pair, so StopFlash can use it to put the real
// presence back. A change of presence has to go through ShowPresence, or the next StopFlash undoes
// it.
void TfrmChat::SetStatusPicture(int image, const QString& hint)
{
    StatusImage = image;
    m_imgStatus->setPixmap(ImgLst24b::Pixmap(image));
    m_imgStatus->setToolTip(hint);
}

// Records the picture and hint as the saved state before showing them. FlashTick alternates with
// the saved image and StopFlash returns to it, so a presence that arrives during blinking is not
// lost when the blinking ends.
void TfrmChat::ShowPresence(const QString& show, const QString& status)
{
    const int image = ShowImage(show);
    const QString hint = status.isEmpty() ? show : status;
    SavedStatusImage = image;
    SavedStatusHint = hint;
    SetStatusPicture(image, hint);
}

// Points the window at a JID and rebuilds all that depends on it. It is called again when a
// message comes from another resource, after a reconnect and after a roster change, so it must
// stay repeatable: listeners are registered only while their id is negative, which prevents double
// callbacks.
void TfrmChat::SetJID(const QString& jid)
{
    Jid = jid;
    JabberId->ParseJID(jid);
    if (PresenceListenerId < 0) {
        // Every presence; HandlePresence keeps this contact's only.
        PresenceListenerId = m_session.RegisterCallback(QStringLiteral("/packet/presence"), [this](const QString&, TXMLTag* tag) {
            HandlePresence(tag);
        });
    }
    if (SessionListenerId < 0)
        SessionListenerId = m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag* tag) {
            SessionCallback(event, tag);
        });
    const QString bare = JabberId->Jid();
    const TJabberRosterItem* item = m_session.Roster().Find(bare);
    const TJabberPres* pres = ShownPresence();
    QString name;
    // For a roster contact, no known presence means offline. For a stranger it means nothing, as
    // their presence is normally not sent to us, hence the "unknown" picture and the name taken
    // from Nick or the user part of the JID.
    if (item) {
        name = item->Nickname();
        m_lblNick->setText(u' ' + name + u' ');
        m_lblJID->setText(u'<' + JabberId->Full() + u'>');
        if (pres)
            ShowPresence(pres->Show(), pres->Status());
        else
            ShowPresence(QStringLiteral("offline"), QStringLiteral("offline"));
    } else {
        name = Nick.isEmpty() ? JabberId->User() : Nick;
        m_lblNick->setText(QStringLiteral(" "));
        m_lblJID->setText(JabberId->Full());
        if (pres)
            ShowPresence(pres->Show(), pres->Status());
        else
            ShowPresence(QStringLiteral("unknown"), QStringLiteral("Unknown Presence"));
    }
    const QString resource = JabberId->Resource();
    // The resource is put in the title to tell windows apart, except for the one value tested
    // here. Nickname "Ann" at resource "Home" gives "Ann(Home) - 对话"; with no resource it is "Ann
    // - 对话".
    if (!resource.isEmpty() && resource != u"Zarn") {
        const QString shown = item ? item->Nickname() : (Nick.isEmpty() ? JabberId->User() : Nick);
        setWindowTitle(shown + u'(' + resource + u')' + QStringLiteral(" - ") + QStringLiteral("对话"));
    } else {
        setWindowTitle(name + QStringLiteral(" - ") + QStringLiteral("对话"));
    }
    // The chat list files a chat by bare JID and resource, so it has to follow the new address;
    // otherwise a lookup would still go by the old resource.
    if (Controller)
        m_session.ChatList().RenameChat(Controller, bare, resource);
}

QString TfrmChat::ShownNick() const
{
    if (const TJabberRosterItem* item = m_session.Roster().Find(JabberId->Jid()))
        return item->Nickname();
    return Nick.isEmpty() ? JabberId->User() : Nick;
}

// For a room occupant the bare JID is the room itself, so the log is kept under the full one:
// "room@host/ann" stays whole, while the ordinary contact "ann@host/Home" is logged as "ann@host".
QString TfrmChat::LogJid() const
{
    return RoomOccupant ? JabberId->Full() : JabberId->Jid();
}

QString TfrmChat::OwnName() const
{
    const QString platformUser = TMivoWindows::Install().PlatformUserName();
    return platformUser.isEmpty() ? m_session.Username() : platformUser;
}

// Sorts an incoming message stanza: a bodiless error becomes a bounce line, an event notice starts
// or stops the blinking, and the rest is shown. In jabber:x:event an id means a notice about an
// earlier message, while its absence means the sender asks for such notices; the tests below rest
// on that difference.
void TfrmChat::MessageEvent(TXMLTag* tag)
{
    if (!tag)
        return;
    if (tag->GetAttribute(QStringLiteral("type")) == u"error" && !tag->TagExists(QStringLiteral("body"))) {
        ShowBounce(*tag);
        return;
    }
    const QString from = tag->GetAttribute(QStringLiteral("from"));
    // Replies should go to the resource that wrote last. The controller is given the new address
    // before SetJID, which then renames the chat in the list.
    if (!from.isEmpty() && from != Jid) {
        const TJabberID id(from);
        if (Controller)
            Controller->SetJID(from);
        SetJID(from);
    }
    const TXMLTag* event = tag->QueryXPLiteTag(MatchEventAny());
    const bool composing = event && event->TagExists(QStringLiteral("composing"));
    if (ComposingRequested && composing) {
        // Blink only if the notice names the last message sent from here. A notice about an older
        // message falls through and ends at the body test below.
        if (event->GetBasicText(QStringLiteral("id")) == LastSentId && event->TagExists(QStringLiteral("id"))) {
            FlashCount = 0;
            // Starting from the picture now shown makes the direct FlashTick call switch at once
            // to the replying picture, instead of half a second later.
            FlashImage = StatusImage;
            m_imgStatus->setToolTip(IsolateText(Nick) + QStringLiteral(" 正在回复..."));
            FlashTick();
            m_timFlash->start();
            return;
        }
    }
    // An id without a matching composing event tells that the peer stopped typing, so the normal
    // picture returns before the notice is dropped.
    if (event && event->TagExists(QStringLiteral("id")) && m_timFlash->isActive())
        StopFlash();
    // A notice alone (an event with an id and no body) shows nothing.
    if (event && event->TagExists(QStringLiteral("id")) && !tag->TagExists(QStringLiteral("body")))
        return;
    // Remembers that the peer asked to be told about typing, and the id to quote back.
    // MsgOutChanged uses both at the next edit.
    PeerWantsComposing = composing && !event->TagExists(QStringLiteral("id"));
    if (PeerWantsComposing)
        PeerMessageId = tag->GetAttribute(QStringLiteral("id"));
    const QString body = tag->GetBasicText(QStringLiteral("body"));
    const QString xml = tag->XML();
    if (TMivoChat* chat = ChatObject())
        CallChatPlugins([&] { chat->FireRecvMessage(body, xml); });
    if (!isVisible())
        ShowDockable(this);
    ShowIncoming(*tag);
    // The peer's thread is adopted only while none is set, so a conversation keeps one thread id
    // even if later messages carry another.
    if (ThreadId.isEmpty() && tag->TagExists(QStringLiteral("thread")))
        ThreadId = tag->GetBasicText(QStringLiteral("thread"));
    if (TMivoChat* chat = ChatObject())
        CallChatPlugins([&] { chat->FireAfterRecvMessage(body, xml); });
}

// Shows, notifies, logs and acknowledges one message. The peer has finished writing, so blinking
// stops, and ComposingRequested is cleared until the next send asks for notices again.
void TfrmChat::ShowIncoming(TXMLTag& tag)
{
    StopFlash();
    if (WarnCloseBusy)
        m_timBusy->start();
    ComposingRequested = false;
    std::unique_ptr<TJabberMessage> message = TJabberMessage::CreateFromTag(tag);
    message->Nick = Nick;
    message->Mine = false;
    // A changed subject gets a line of its own before the body. A message that has just a subject
    // ends at the next test, without notification, log entry or "displayed" reply.
    if (!message->Broadcast && !message->Subject.isEmpty()) {
        TJabberMessage subject;
        subject.Time = message->Time;
        subject.SetBody(QStringLiteral("主题被更改为: ") + message->Subject);
        DisplayLine(subject);
    }
    if (message->Body().isEmpty() && message->StoredRTF().isEmpty())
        return;
    DoNotifyFlags(m_session, this, ChatActivityNotify, QStringLiteral("对话活动: ") + IsolateText(Nick), QStringLiteral("notify_chatactivity"),
                  kChatActivityImage);
    if (message->Broadcast)
        DisplayBroadcastMsg(*message, MsgList(), TmpEdit());
    else
        DisplayLine(*message);
    if (m_session.Prefs().GetBool(IMConst::PrefLog))
        AddToLog(AddMessageToLog(m_session, *message, OwnName()));
    const TXMLTag* event = tag.QueryXPLiteTag(MatchEventAny());
    // The receipt goes out only when asked for. The missing id marks a request; answering a notice
    // that has one would be answering an answer.
    if (event && event->TagExists(QStringLiteral("displayed")) && !event->TagExists(QStringLiteral("id")))
        m_session.SendTag(BuildMessageEventReply(tag, QStringLiteral("displayed")));
}

// Handles an error stanza without a body. With an error text "gone" the line reads "消息未能送达: gone";
// with no text the colon is left out as well.
void TfrmChat::ShowBounce(const TXMLTag& tag)
{
    // The window stays addressed as it was: the refusal names no new resource.
    const TXMLTag* error = tag.GetFirstTag(QStringLiteral("error"));
    const QString said = error ? StanzaErrorText(*error) : QString();
    DisplayPresenceLine(QStringLiteral("消息未能送达") + (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
}

void TfrmChat::DisplayLine(const TJabberMessage& message)
{
    DisplayMsg(message, MsgList(), TmpEdit());
}

void TfrmChat::DisplayPresenceLine(const QString& text)
{
    DisplayPresence(text, MsgList());
}

// SendMsg also reads the RTF straight from the input box, so it has to run before the base form's
// own handling of the send.
void TfrmChat::SendInput()
{
    // The box ends lines with CR; a chat body uses line feeds.
    SendMsg(PlainBody(MsgOut()).replace(u'\r', u'\n'));
    TfrmBaseChat::SendInput();
}

// Builds the message object shared by SendMsg and SendText, or returns null when nothing is to be
// sent. Plugins see the text first, by reference, so the emptiness test comes after them; the
// caller passes the same string on to OutgoingTag.
std::unique_ptr<TJabberMessage> TfrmChat::OutgoingMessage(QString& text, const QString& nick)
{
    if (TMivoChat* chat = ChatObject())
        if (!CallChatPlugins([&] { chat->FireBeforeMessage(text); }))
            return nullptr;
    if (text.isEmpty())
        return nullptr;
    // The first outgoing message makes a thread id from the minute, both addresses and the server,
    // unless the peer already supplied one. It then stays for the life of the window.
    if (ThreadId.isEmpty()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("MMddyyyyHHmm"));
        ThreadId = Sha1Hash(stamp + Jid + m_session.Username() + m_session.Server());
    }
    auto message = TJabberMessage::CreateMsg(Jid, QString(), text.trimmed(), QStringLiteral("chat"));
    message->Thread = ThreadId;
    message->Nick = nick;
    message->Mine = true;
    return message;
}

// Turns the message into a stanza. The id must be set before GetTag so that the stanza carries it:
// a later composing notice is matched against LastSentId. The empty "composing" element without an
// id asks the peer for that notice.
std::unique_ptr<TXMLTag> TfrmChat::OutgoingTag(TJabberMessage& message, QString& text)
{
    LastSentId = m_session.GenerateID();
    ComposingRequested = true;
    message.ID = LastSentId;
    std::unique_ptr<TXMLTag> tag = message.GetTag();
    TXMLTag* x = tag->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
    x->AddTag(QStringLiteral("composing"));
    if (TMivoChat* chat = ChatObject()) {
        QString extra;
        CallChatPlugins([&] { extra = chat->FireAfterMessage(text); });
        if (!extra.isEmpty())
            tag->AddInsertedXML(extra);
    }
    return tag;
}

// The road for text typed in the window: send, show, and log if the preference is on. The RTF is
// set before OutgoingTag, because the tag is built from the message and a later change would not
// reach the peer.
void TfrmChat::SendMsg(const QString& input)
{
    QString text = input;
    std::unique_ptr<TJabberMessage> message = OutgoingMessage(text, OwnName());
    if (!message)
        return;
    // The SMS button stays hidden until SMS sending exists.
    message->SetRTF(MsgOut()->RTF());
    std::unique_ptr<TXMLTag> tag = OutgoingTag(*message, text);
    m_session.AddRecentContact(JabberId->Jid(), JabberId->Resource());
    m_session.SendTag(std::move(tag));
    DisplayLine(*message);
    if (m_session.Prefs().GetBool(IMConst::PrefLog))
        AddToLog(AddMessageToLog(m_session, *message, OwnName()));
}

// Sends without touching the input box: formatting comes from the caller, and unlike SendMsg
// nothing is displayed, logged or added to the recent contacts.
void TfrmChat::SendText(const QString& input, const QByteArray& rtf)
{
    QString text = input;
    std::unique_ptr<TJabberMessage> message = OutgoingMessage(text, m_session.Username());
    if (!message)
        return;
    if (!rtf.isEmpty())
        message->SetRTF(rtf);
    m_session.SendTag(OutgoingTag(*message, text));
}

bool TfrmChat::KeyTyped(QChar key)
{
    if (!Controller)
        return false;
    if (TMivoChat* chat = ChatObject())
        CallChatPlugins([&] { chat->FireKeyPress(key); });
    return true;
}

// Sends at most one typing notice per request. The flag is cleared before sending, so further
// keystrokes stay silent until another message from the peer sets it again.
void TfrmChat::MsgOutChanged()
{
    if (!PeerWantsComposing)
        return;
    PeerWantsComposing = false;
    auto notice = std::make_unique<TXMLTag>(QStringLiteral("message"));
    notice->SetAttribute(QStringLiteral("to"), Jid);
    TXMLTag* x = notice->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
    x->AddTag(QStringLiteral("composing"));
    x->AddBasicTag(QStringLiteral("id"), PeerMessageId);
    m_session.SendTag(std::move(notice));
}

// One blink step, switching between the saved picture and its replying partner: with saved image 1
// the sequence is 34, 1, 34 and so on. StatusImage follows what is shown, while the saved image
// stays untouched.
void TfrmChat::FlashTick()
{
    ++FlashCount;
    FlashImage = FlashImage == SavedStatusImage ? std::min(SavedStatusImage + kReplyingImageOffset, kReplyingImageCap) : SavedStatusImage;
    StatusImage = FlashImage;
    m_imgStatus->setPixmap(ImgLst24b::Pixmap(FlashImage));
    if (FlashCount >= kFlashTicks)
        StopFlash();
}

void TfrmChat::StopFlash()
{
    m_timFlash->stop();
    SetStatusPicture(SavedStatusImage, SavedStatusHint);
}

void TfrmChat::HandlePresence(TXMLTag* tag)
{
    if (!tag)
        return;
    // Only this contact, by its bare JID ("a@x" must not take "a@xy.org"),
    // but every resource of it, also for a window bound to one: the contact
    // is online while any of its resources is, as in the contact list.
    const TJabberID from(tag->GetAttribute(QStringLiteral("from")));
    if (from.Jid().compare(JabberId->Jid(), Qt::CaseInsensitive) != 0)
        return;
    const QString type = tag->GetAttribute(QStringLiteral("type"));
    // Subscription requests and answers, errors and probes travel as presence but say nothing
    // about availability. The two prefixes cover subscribe, subscribed and their "un" forms.
    if (type == u"error" || type.startsWith(u"subscri") || type.startsWith(u"unsubscri") || type == u"probe")
        return;
    // A resource that left while another stays, or one that is not the
    // resource shown: the contact has not changed for the user, the
    // picture and the notice only follow the presence shown.
    if (const TJabberPres* shown = ShownPresence();
        shown && (type == u"unavailable" || shown->FromJID().Resource().compare(from.Resource(), Qt::CaseInsensitive) != 0)) {
        ShowPresence(shown->Show(), shown->Status());
        ShowNotice(shown->Status().isEmpty() ? shown->Show() : shown->Status());
        return;
    }
    const TJabberPres* pres = m_session.PPDB().FindPres(from.Jid(), from.Resource());
    QString show = tag->GetBasicText(QStringLiteral("show"));
    QString status = tag->GetBasicText(QStringLiteral("status"));
    if (!pres && show.isEmpty() && status.isEmpty())
        show = status = QStringLiteral("脱机");
    // The picture of a contact that left is the offline one, whatever its
    // last words were.
    ShowPresence(type == u"unavailable" ? QStringLiteral("offline") : show, status);
    QString t = status.isEmpty() ? show : status;
    ShowNotice(t);
    // Text for the line, with the status preferred to the show value. An available presence with
    // neither counts as online, giving "ann@x 已经 联机"; show "away" without a status gives "ann@x 已经
    // away".
    if (t.isEmpty() || t == u"联机")
        t = QStringLiteral("联机");
    QString line;
    if (m_session.Prefs().GetBool(QStringLiteral("timestamp")))
        line = u'[' + FormatTimeStamp(QDateTime::currentDateTime(), m_session.Prefs().GetString(QStringLiteral("timestamp_format"))) + QStringLiteral("] ");
    line += IsolateRightToLeft(Jid) + u' ' + QStringLiteral("已经") + u' ' + t;
    DisplayPresenceLine(line);
}

// Sets the notice above the input box. Empty text or "联机" hides it, "脱机" promises delivery at the
// next login, and any other text, such as "away" or the contact's own status, is quoted as a
// reason for a slow reply.
void TfrmChat::ShowNotice(const QString& t)
{
    if (!t.isEmpty() && t != u"联机") {
        if (t == u"脱机")
            m_mmState->setPlainText(QStringLiteral("%1显示为脱机。他/她下次登录的时候会看到您发的消息。").arg(IsolateText(ShownNick())));
        else
            m_mmState->setPlainText(QStringLiteral("%1的状态为“%2”，也许无法回复。").arg(IsolateText(ShownNick()), IsolateText(t)));
        m_mmState->show();
    } else {
        m_mmState->hide();
        m_mmState->clear();
    }
}

// Brings the notice up to date when the window is shown, since no presence stanza may arrive for a
// contact who is already offline. Before SetJID there is no address to look up, so it does
// nothing.
void TfrmChat::RefreshOfflineNotice()
{
    if (!JabberId || JabberId->Jid().isEmpty())
        return;
    const TJabberPres* pres = ShownPresence();
    QString show = pres ? pres->Show() : QString();
    QString status = pres ? pres->Status() : QString();
    if (!pres)
        show = status = QStringLiteral("脱机");
    ShowNotice(status.isEmpty() ? show : status);
}

const TJabberPres* TfrmChat::ShownPresence() const
{
    // The window's own resource while it is there, else the contact's best
    // resource: a contact is offline only when its last resource has left.
    const TJabberPPDB& ppdb = m_session.PPDB();
    const QString bare = JabberId->Jid();
    if (!JabberId->Resource().isEmpty())
        if (const TJabberPres* own = ppdb.FindPres(bare, JabberId->Resource()))
            return own;
    return ppdb.FindPres(bare, QString());
}

// Safe to repeat because the id becomes -1 at once. The same -1 makes the next SetJID register
// again, which is how presence returns after a reconnect.
void TfrmChat::RemovePresenceListener()
{
    m_session.UnRegisterCallback(std::exchange(PresenceListenerId, -1));
}

// Follows the connection: a lost stream locks input and commands, a new one unlocks them. SetJID
// comes first on reconnect because it restores the presence listener dropped at disconnect.
void TfrmChat::SessionCallback(const QString& event, TXMLTag* tag)
{
    if (event == IMConst::EvDisconnected) {
        DisplayPresenceLine(m_session.ConnectionEndText());
        MsgOut()->setEnabled(false);
        spbtnSend()->setEnabled(false);
        SetToolBarEnabled(false);
        SetCommandsEnabled(false);
        RemovePresenceListener();
        // A hidden window has nobody to reopen it for. Deletion is deferred because the session is
        // still inside this window's callback.
        if (!isVisible())
            deleteLater();
    } else if (event == IMConst::EvConnected) {
        SetJID(Jid);
        MsgOut()->setEnabled(true);
        // The send button comes back only if text was left in the box from before the disconnect.
        spbtnSend()->setEnabled(!MsgOut()->toPlainText().isEmpty());
        SetToolBarEnabled(true);
        SetCommandsEnabled(true);
    } else if (event == u"/session/prefs") {
        ApplyPrefs();
        UpdateCommands();
    } else if (event == IMConst::EvBlock && tag) {
        if (tag->GetAttribute(QStringLiteral("jid")).compare(JabberId->Jid(), Qt::CaseInsensitive) == 0) {
            DisplayPresenceLine(QStringLiteral("该用户已经被阻止。"));
            RemovePresenceListener();
            DetachController();
        }
    }
}

void TfrmChat::SetCommandsEnabled(bool enabled)
{
    m_connected = enabled;
    UpdateCommands();
}

// Applies the preferences at creation and again on each "/session/prefs" event, so it has to work
// on a window already in use.
void TfrmChat::ApplyPrefs()
{
    const TPrefController& prefs = m_session.Prefs();
    const TFontSpec spec = DefaultFontSpec(prefs);
    QFont font = MsgList()->font();
    if (!spec.Name.isEmpty())
        font.setFamily(spec.Name);
    if (spec.Size > 0)
        font.setPointSize(spec.Size);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setUnderline(spec.Underline);
    MsgList()->setFont(font);
    QFont link = m_lblJID->font();
    link.setUnderline(true);
    m_lblJID->setFont(link);
    m_lblJID->setStyleSheet(QStringLiteral("color: blue"));
    const QColor background = PrefColor(prefs.GetString(QStringLiteral("color_bg")), Qt::white);
    const QString sheet = QStringLiteral("background-color: %1").arg(background.name());
    MsgList()->setStyleSheet(QStringLiteral("QTextEdit { %1 }").arg(sheet));
    MsgOut()->setStyleSheet(QStringLiteral("QTextEdit { %1 }").arg(sheet));
    // The input font and colour change only while the box is empty, so a half-written message
    // keeps its formatting. The colour is passed as "$" and hex digits: 255 becomes "$ff".
    if (MsgOut()->document()->isEmpty()) {
        MsgOut()->setFont(font);
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(PrefColor(QStringLiteral("$%1").arg(spec.Color, 0, 16), Qt::black));
        MsgOut()->setCurrentCharFormat(format);
    }
    EmbedReturns = prefs.GetBool(QStringLiteral("embed_returns"));
    WrapInput = prefs.GetBool(QStringLiteral("wrap_input"));
    MsgOut()->setLineWrapMode(WrapInput ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    for (const QString& name : {QStringLiteral("mnuReturns"), QStringLiteral("mnuWordwrap")}) {
        for (QAction* action : findChildren<QAction*>()) {
            // The same command can exist twice, as "mnuReturns" and "mnuReturns1", so both copies
            // are ticked alike.
            if (action->objectName() == name || action->objectName() == name + u'1')
                action->setChecked(name == u"mnuReturns" ? EmbedReturns : WrapInput);
        }
    }
    WarnCloseBusy = prefs.GetBool(QStringLiteral("warn_closebusy"));
    ChatActivityNotify = prefs.GetInt(QStringLiteral("notify_chatactivity"));
}

// Parts window and controller. Controller is cleared first, so code called back during this sees
// no controller and a second call does nothing. The callback and window pointer go before
// RemoveChat, after which the controller is not touched again.
void TfrmChat::DetachController()
{
    if (!Controller)
        return;
    TChatController* controller = std::exchange(Controller, nullptr);
    controller->OnMessage = nullptr;
    controller->SetWindow(nullptr);
    m_session.ChatList().RemoveChat(controller);
}

void TfrmChat::PluginMenuClick(QAction* item)
{
    if (TMivoChat* chat = ChatObject())
        CallChatPlugins([&] { chat->FireMenu(item); });
}

// Closes in stages, and the early ones can still refuse: first the busy question, then the windows
// in the file panel. Log, co-browsing and call panel are dealt with only once nothing can keep the
// window open, so a refused close leaves them as they were.
void TfrmChat::closeEvent(QCloseEvent* event)
{
    if (WarnCloseBusy && (m_timBusy->isActive() || m_timFlash->isActive()) && TModalGuard::Ask(this, [this] {
            return ZarnMessageBox::Show(this, QStringLiteral("这个聊天窗口正忙. 强制关闭吗?"), QStringLiteral("确认"),
                                        ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        }) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // The windows of the file panel close first, each by its own road:
    // freed with the chat window, a running transfer would stop without a
    // word to the peer, whose side then waits for files that never come. A
    // window whose user keeps it (a send asked about) keeps the chat window.
    QPointer<TfrmChat> self(this);
    // The list is a copy made of guarded pointers, because closing one panel window may delete it
    // or others while the loop runs. The chat window is guarded too: if it is gone, neither its
    // members nor the event may be used.
    QList<QPointer<QWidget>> panelWindows;
    for (QWidget* child : m_pnFile->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        panelWindows << child;
    for (const QPointer<QWidget>& inPanel : panelWindows) {
        if (inPanel && !inPanel->isHidden() && !inPanel->close()) {
            if (self)
                event->ignore();
            return;
        }
        if (!self)
            return;
    }
    if (!LogQueue.isEmpty()) {
        WriteXMLLog(m_session, LogJid(), LogQueue);
        // Emptied after writing, so a second close of the same window does not log these entries
        // twice.
        LogQueue.clear();
    }
    if (CoBrowseForm)
        CoBrowseForm->close();
    if (CallPanelShown())
        mnuViewRightClick();
    TfrmBaseChat::closeEvent(event);
    hide();
}

// Handles tags that waited in the controller, oldest first. Each is taken out of the queue before
// MessageEvent runs, so a nested call cannot show it twice, and Controller is tested on every
// round because handling a message may detach it.
void TfrmChat::ProcessQueue()
{
    if (!Controller)
        return;
    while (Controller && !Controller->Queue.empty()) {
        std::unique_ptr<TXMLTag> tag = std::move(Controller->Queue.front());
        Controller->Queue.pop_front();
        MessageEvent(tag.get());
    }
}
