/*
 * Shows, answers and composes single messages in dockable windows. The free ShowEvent sends
 * invitations and contact lists to dialogs of their own and opens a window for other events;
 * Register hooks that window into the session's message list, so further messages of the sender
 * arrive through QueueMessage and wait in m_queue until NextClick shows them. StartMsg and
 * StartMsgToMany open the same class in compose mode without registering it. m_recipients links
 * the parts: showing or composing fills it, SendClick goes through it and empties it, and the
 * contact menu acts on its first entry.
 */
#include "TfrmMsgRecv.h"

#include "MivoLater.h"

#include "ChatPlugins.h"
#include "ChatLinks.h"
#include "DirectConnection.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "ImgLst24b.h"
#include "MessageFont.h"
#include "MsgDisplay.h"
#include "PrefColor.h"
#include "TExRichEdit.h"
#include "TJabberEvent.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberMsgList.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoChat.h"
#include "TMivoController.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TfrmInvite.h"
#include "TfrmRosterRecv.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kUnreadLeft = QStringLiteral("您还有没有阅读的消息，请阅读完所有消息再关闭窗口.");
// The two labels of the next button outside an invitation: kNext while events wait in the queue,
// kClose once it is empty.
const QString kNext = QStringLiteral("下一条消息");
const QString kClose = QStringLiteral("关闭");

// Open windows, for FindMsgRecvWindow to search. The QPointers do not own them; an entry whose
// window is gone reads as null. The constructor adds a window and the destructor takes it out.
QList<QPointer<TfrmMsgRecv>>& Windows()
{
    static QList<QPointer<TfrmMsgRecv>> windows;
    return windows;
}

// Addresses in a received text become links, as a rich edit that detects
// them shows them.
void SetTextWithLinks(TExRichEdit* edit, const QString& text)
{
    // An address starts with one of these schemes, in any letter case, and runs up to the next
    // whitespace, angle bracket or double quote.
    static const QRegularExpression address(
        QStringLiteral(R"((?:https?://|ftp://|file://|news:|telnet://|mailto:|xmpp:)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    edit->clear();
    QTextCursor cursor(edit->document());
    const QTextCharFormat plain = cursor.charFormat();
    qsizetype at = 0;
    // Copies the text in alternating plain and link pieces, with "at" marking the end of the last
    // piece copied. For "a news:x b" the match covers 2 to 8: "a " goes in plain, "news:x" as a
    // link, "at" becomes 8, and the last insert adds " b". Without a match that last insert adds
    // the whole text.
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The plain format is passed each time, or text after a link would take on the link's
        // format. insertText also takes markup in a message literally instead of rendering it.
        cursor.insertText(text.mid(at, match.capturedStart() - at), plain);
        QTextCharFormat link = plain;
        link.setAnchor(true);
        link.setAnchorHref(match.captured());
        link.setForeground(Qt::blue);
        link.setFontUnderline(true);
        cursor.insertText(match.captured(), link);
        at = match.capturedEnd();
    }
    cursor.insertText(text.mid(at), plain);
}

QPushButton* Button(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}
} // namespace

// The controls must exist before the menus, preferences and dock callback touch them. Nothing is
// registered with the message list yet; that takes a call of Register.
TfrmMsgRecv::TfrmMsgRecv(TJabberSession& session, QWidget* parent)
    : TfrmDockable(parent), m_session(session), m_chat(std::make_shared<TMivoChat>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmMsgRecv"));
    m_chat->SetMsgWindow(this);
    m_controller.Notify = [this](TXMLTag* tag) { QueueMessage(tag); };
    BuildControls();
    BuildMenus();
    ApplyPrefs();
    // The window's own close button shows only while it is docked; a free window starts with it
    // hidden.
    OnDockEndChange = [this] { m_btnClose->setVisible(Docked()); };
    m_btnClose->setVisible(false);
    resize(420, 300);
    Windows() << this;
    FinishCreate();
}

// Unregisters before m_controller, a member whose address the message list was given, is
// destroyed. The index is -1 if the window never registered or closeEvent already did this, so
// removal happens once at most. The chat object is shared through ChatObjectRef and can outlive
// the window, which is why it is closed explicitly.
TfrmMsgRecv::~TfrmMsgRecv()
{
    if (m_msgListIndex >= 0)
        m_session.MsgList().RemoveController(std::exchange(m_msgListIndex, -1));
    Windows().removeAll(this);
    m_chat->Close();
}

// Builds the controls for both uses in one column and hides those for writing. Reading uses the
// subject, text and button panels; Compose swaps them for the send subject and the reply panel,
// while ReplyClick adds the reply panel to the reading layout.
void TfrmMsgRecv::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* header = new QHBoxLayout;
    m_lblFrom = new QLabel(QStringLiteral("来自:  "), this);
    m_lblFrom->setObjectName(QStringLiteral("lblFrom"));
    m_txtFrom = new QLabel(this);
    m_txtFrom->setObjectName(QStringLiteral("txtFrom"));
    m_txtFrom->setCursor(Qt::PointingHandCursor);
    m_txtFrom->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
    m_txtFrom->installEventFilter(this);
    m_btnClose = new QToolButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setText(QStringLiteral("X"));
    connect(m_btnClose, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(m_lblFrom);
    header->addWidget(m_txtFrom, 1);
    header->addWidget(m_btnClose);
    layout->addLayout(header);

    m_pnlSubject = new QWidget(this);
    auto* subject = new QHBoxLayout(m_pnlSubject);
    subject->setContentsMargins(0, 0, 0, 0);
    m_pnlError = new QLabel(m_pnlSubject);
    m_pnlError->setObjectName(QStringLiteral("pnlError"));
    static_cast<QLabel*>(m_pnlError)->setPixmap(ImgLst24b::Pixmap(IMConst::ImageError));
    m_pnlError->setVisible(false);
    m_lblSubject2 = new QLabel(QStringLiteral("主题:  "), m_pnlSubject);
    m_lblSubject2->setObjectName(QStringLiteral("lblSubject2"));
    m_txtSubject = new QLineEdit(m_pnlSubject);
    m_txtSubject->setObjectName(QStringLiteral("txtSubject"));
    m_txtSubject->setReadOnly(true);
    subject->addWidget(m_pnlError);
    subject->addWidget(m_lblSubject2);
    subject->addWidget(m_txtSubject, 1);
    layout->addWidget(m_pnlSubject);

    m_pnlSendSubject = new QWidget(this);
    auto* sendSubject = new QHBoxLayout(m_pnlSendSubject);
    sendSubject->setContentsMargins(0, 0, 0, 0);
    sendSubject->addWidget(new QLabel(QStringLiteral("主题: "), m_pnlSendSubject));
    m_txtSendSubject = new QLineEdit(m_pnlSendSubject);
    m_txtSendSubject->setObjectName(QStringLiteral("txtSendSubject"));
    sendSubject->addWidget(m_txtSendSubject, 1);
    m_pnlSendSubject->setVisible(false);
    layout->addWidget(m_pnlSendSubject);

    m_txtMsg = new TExRichEdit(this);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    m_txtMsg->setReadOnly(true);
    layout->addWidget(m_txtMsg, 1);

    m_pnlReply = new QWidget(this);
    m_pnlReply->setObjectName(QStringLiteral("pnlReply"));
    auto* reply = new QVBoxLayout(m_pnlReply);
    reply->setContentsMargins(0, 0, 0, 0);
    m_msgOut = new TExRichEdit(m_pnlReply);
    m_msgOut->setObjectName(QStringLiteral("MsgOut"));
    m_msgOut->installEventFilter(this);
    reply->addWidget(m_msgOut, 1);
    auto* replyButtons = new QHBoxLayout;
    replyButtons->addStretch(1);
    m_btnSend = Button(QStringLiteral("btnSend"), QStringLiteral("发送(&S)"), m_pnlReply);
    m_btnCancel = Button(QStringLiteral("btnCancel"), QStringLiteral("取消"), m_pnlReply);
    replyButtons->addWidget(m_btnSend);
    replyButtons->addWidget(m_btnCancel);
    reply->addLayout(replyButtons);
    m_pnlReply->setVisible(false);
    // ShowReplyArea works out from this minimum how much the window has to grow.
    m_pnlReply->setMinimumHeight(140);
    layout->addWidget(m_pnlReply, 1);
    connect(m_btnSend, &QPushButton::clicked, this, &TfrmMsgRecv::SendClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmMsgRecv::CancelClick);

    m_pnlButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    m_btnReply = Button(QStringLiteral("btnReply"), QStringLiteral("回复"), m_pnlButtons);
    m_btnNext = Button(QStringLiteral("btnNext"), kClose, m_pnlButtons);
    buttons->addWidget(m_btnReply);
    buttons->addWidget(m_btnNext);
    layout->addWidget(m_pnlButtons);
    connect(m_btnReply, &QPushButton::clicked, this, &TfrmMsgRecv::ReplyClick);
    connect(m_btnNext, &QPushButton::clicked, this, &TfrmMsgRecv::NextClick);

    // Mouse events of a text edit go to its viewport, so the filter for link clicks sits there;
    // the filter set on m_msgOut itself above is the one that sees keys. The menu position arrives
    // in viewport coordinates too. m_popClipboard is created later, in BuildMenus, and is looked
    // up only when the menu is requested.
    for (TExRichEdit* edit : {m_txtMsg, m_msgOut}) {
        edit->viewport()->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { m_popClipboard->popup(edit->viewport()->mapToGlobal(at)); });
    }
}

void TfrmMsgRecv::BuildMenus()
{
    m_popContact = new QMenu(this);
    m_popContact->setObjectName(QStringLiteral("popContact"));
    const auto add = [](QMenu* menu, const char* name, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // Read when a menu item is triggered, not when the menu is built, so it follows the current
    // m_recipients. With no recipients value(0) gives an empty string rather than failing.
    const auto first = [this] { return TJabberID(m_recipients.value(0)).Jid(); };
    // History is shown only if the current messaging windows object is a TMivoWindows; with
    // another kind the item does nothing.
    connect(add(m_popContact, "mnuHistory", QStringLiteral("显示历史记录")), &QAction::triggered, this, [first] {
        if (auto* windows = dynamic_cast<TMivoWindows*>(&TMessagingWindows::Current()))
            windows->ShowMsgHistory(first());
    });
    connect(add(m_popContact, "mnuClearHistory", QStringLiteral("清除历史记录")), &QAction::triggered, this,
            [this, first] { ClearLogOfJID(m_session, first()); });
    connect(add(m_popContact, "mnuProfile", QStringLiteral("个人资料")), &QAction::triggered, this,
            [first] { TMessagingWindows::Current().ShowProfile(first()); });
    QMenu* info = m_popContact->addMenu(QStringLiteral("用户信息"));
    info->setObjectName(QStringLiteral("mnuClientInfo"));
    connect(add(info, "mnuVersion", QStringLiteral("版本")), &QAction::triggered, this, [this] { Query(IMConst::IqVersionNS); });
    connect(add(info, "mnuTime", QStringLiteral("时间")), &QAction::triggered, this, [this] { Query(IMConst::IqTimeNS); });
    connect(add(info, "mnuLast", QStringLiteral("上次在线")), &QAction::triggered, this, [this] { Query(IMConst::IqLastNS); });
    connect(add(m_popContact, "mnuBlock", QStringLiteral("阻止该用户")), &QAction::triggered, this,
            [this] { m_session.Block(TJabberID(m_recipients.value(0))); });
    // Prefers the full JID of an online resource and falls back to the recipient as it stands.
    connect(add(m_popContact, "mnuSendFile", QStringLiteral("发送文件")), &QAction::triggered, this, [this] {
        const QString online = FirstOnlineResource();
        MivoLater::StartSendFile(online.isEmpty() ? m_recipients.value(0) : online);
    });
    m_mnuResources = m_popContact->addMenu(QStringLiteral("Resources"));
    m_mnuResources->setObjectName(QStringLiteral("mnuResources"));

    m_popClipboard = new QMenu(this);
    m_popClipboard->setObjectName(QStringLiteral("popClipboard"));
    QAction* copy = add(m_popClipboard, "mnuCopy", QStringLiteral("复制(&C)"));
    QAction* paste = add(m_popClipboard, "mnuPaste", QStringLiteral("粘贴(&P)"));
    // Focus decides which edit is copied from: the reply if it has the focus, else the message
    // text. Paste goes to the reply only, since the message text is read-only.
    connect(copy, &QAction::triggered, this, [this] { (m_msgOut->hasFocus() ? m_msgOut : m_txtMsg)->copy(); });
    connect(paste, &QAction::triggered, this, [this] {
        if (m_msgOut->hasFocus())
            m_msgOut->insertPlainText(QApplication::clipboard()->text());
    });
    // Set each time the menu opens, because the focus can have moved since.
    connect(m_popClipboard, &QMenu::aboutToShow, this, [this, paste] { paste->setEnabled(m_msgOut->hasFocus()); });
}

void TfrmMsgRecv::ApplyPrefs()
{
    const TPrefController& prefs = m_session.Prefs();
    const QFont font = MessageFont(prefs, m_txtMsg->font());
    const QColor background = PrefColor(prefs.GetString(QStringLiteral("color_bg")), Qt::white);
    for (TExRichEdit* edit : {m_txtMsg, m_msgOut}) {
        edit->setFont(font);
        // The QTextEdit selector keeps the colour off child widgets such as scroll bars. name()
        // gives the form the style sheet needs, "#ffffff" for white.
        edit->setStyleSheet(QStringLiteral("QTextEdit { background-color: %1 }").arg(background.name()));
    }
}

// Only the first call registers; while an index is held, a call for another JID changes nothing.
void TfrmMsgRecv::Register(const QString& jid)
{
    if (m_msgListIndex < 0)
        m_msgListIndex = m_session.MsgList().AddController(jid, &m_controller);
}

// A roster contact is shown as nickname plus bare JID, with the nickname alone in the title. For
// anyone else the label shows the bare JID, while the title keeps the JID as passed, with its
// resource if it has one.
void TfrmMsgRecv::SetCaptions(const QString& jid, bool compose)
{
    const QString bare = TJabberID(jid).Jid();
    const QString prefix = compose ? QStringLiteral("消息发给 ") : QStringLiteral("消息来自 ");
    if (const TJabberRosterItem* contact = m_session.Roster().Find(bare)) {
        m_txtFrom->setText(contact->Nickname() + QStringLiteral(" <") + bare + u'>');
        setWindowTitle(prefix + contact->Nickname());
    } else {
        m_txtFrom->setText(bare);
        setWindowTitle(prefix + jid);
    }
}

// Actions marked with the zarnLater property keep their state. Sending a file additionally needs
// DirectConnection to hold, so it can stay off while the rest of the menu is on. The submenus are
// among these actions and are switched with them.
void TfrmMsgRecv::SetContactMenuEnabled(bool enabled)
{
    for (QAction* action : m_popContact->actions())
        if (!action->property("zarnLater").toBool())
            action->setEnabled(enabled && (action->objectName() != u"mnuSendFile" || DirectConnection(m_session)));
}

// Replaces what the window shows with this event and takes ownership of it; the event is destroyed
// on return, so everything needed later is copied into the controls and m_recipients. NextClick
// takes an event off the queue before calling this, as the button label depends on what is left
// there.
void TfrmMsgRecv::ShowEvent(std::unique_ptr<TJabberEvent> event)
{
    m_mode = event->EventKind;
    // The shown event's sender is the one a reply goes to; the sender of an
    // event shown before is not kept, or a reply would reach it again.
    m_recipients = QStringList{event->From};
    SetCaptions(event->From, false);
    m_lblFrom->setText(QStringLiteral("来自:  "));
    // ReplyClick disables the reply button, so each new event has to enable it again.
    m_btnReply->setEnabled(true);
    m_btnNext->setEnabled(true);
    m_txtSubject->setText(event->Text);
    SetTextWithLinks(m_txtMsg, event->Lines().join(u'\n'));
    // The contact menu's commands are off for a received message; Compose turns them on for a
    // single recipient.
    SetContactMenuEnabled(false);
    m_pnlError->setVisible(event->IsError);
    m_lblSubject2->setText(event->IsError ? QStringLiteral("错误:") : QStringLiteral("主题:  "));
    // The free ShowEvent keeps invitations away from this window, but QueueMessage queues events
    // without sorting them by kind, so one can still turn up here. The two buttons then read as
    // accept and decline.
    if (m_mode == TJabberEvent::Invitation) {
        m_btnReply->setText(QStringLiteral("接受"));
        m_btnNext->setText(QStringLiteral("拒绝"));
    } else {
        m_btnReply->setText(QStringLiteral("回复"));
        m_btnNext->setText(m_queue.empty() ? kClose : kNext);
    }
    // Errors and the remaining kinds of event cannot be answered, which leaves only the next
    // button.
    m_btnReply->setVisible(!event->IsError && (m_mode == TJabberEvent::Message || m_mode == TJabberEvent::Invitation));
}

// Only queues the event; the one on show stays until NextClick. The label changes because there is
// now something to go on to.
void TfrmMsgRecv::PushEvent(std::unique_ptr<TJabberEvent> event)
{
    m_queue.push_back(std::move(event));
    m_btnNext->setText(kNext);
}

// Called through m_controller for further messages of the registered sender. The event goes into
// the queue, then the message is logged and the plugins hear of it at once, before the user has
// read it. The tag is only borrowed: the event is made from it, and body and XML are copied out
// first.
void TfrmMsgRecv::QueueMessage(TXMLTag* tag)
{
    if (!tag)
        return;
    PushEvent(CreateJabberEvent(*tag));
    // Logged as a message delivered to a new window would be.
    LogReceivedMessage(m_session, *tag);
    const QString body = tag->GetBasicText(QStringLiteral("body"));
    const QString xml = tag->XML();
    CallChatPlugins([&] { m_chat->FireRecvMessage(body, xml); });
}

// Expects at least one JID, which StartMsg and StartMsgToMany check. With several, m_firstBareJid
// stays empty and the contact menu is off, because its commands would reach only the first of
// them.
void TfrmMsgRecv::Compose(const QStringList& jids)
{
    m_mode = TJabberEvent::Message;
    m_compose = true;
    m_recipients = jids;
    m_lblFrom->setText(QStringLiteral("发给:"));
    m_pnlSubject->setVisible(false);
    m_txtMsg->setVisible(false);
    m_pnlSendSubject->setVisible(true);
    m_btnReply->setVisible(false);
    m_pnlButtons->setVisible(false);
    m_pnlReply->setVisible(true);
    if (jids.size() == 1) {
        SetCaptions(jids.first(), true);
        m_firstBareJid = TJabberID(jids.first()).Jid();
        FillResources(m_firstBareJid);
        SetContactMenuEnabled(true);
    } else {
        QStringList names;
        for (const QString& jid : jids)
            names << jid;
        m_txtFrom->setText(names.join(QStringLiteral(", ")));
        setWindowTitle(QStringLiteral("消息发给 ") + names.join(QStringLiteral(", ")));
        SetContactMenuEnabled(false);
    }
    m_txtSendSubject->setFocus();
}

// Rebuilds the submenu from the presences known now. It stays empty if there are none, and a
// presence without a resource gives no item. Each action keeps its own copy of the resource name
// for when it is clicked.
void TfrmMsgRecv::FillResources(const QString& bareJid)
{
    m_mnuResources->clear();
    const TJabberPPDB::PresList* presences = m_session.PPDB().FindJIDList(bareJid);
    if (!presences)
        return;
    for (const auto& pres : *presences) {
        const QString resource = pres->FromJID().Resource();
        if (resource.isEmpty())
            continue;
        QAction* action = m_mnuResources->addAction(resource);
        connect(action, &QAction::triggered, this, [this, resource] { SelectResource(resource); });
    }
}

void TfrmMsgRecv::SelectResource(const QString& resource)
{
    if (m_recipients.isEmpty() || m_firstBareJid.isEmpty())
        return;
    // Built from the stored bare JID and not from the current recipient, so choices replace each
    // other: picking "home" and then "work" gives bare/work, not bare/home/work.
    m_recipients[0] = m_firstBareJid + u'/' + resource;
    SetCaptions(m_recipients.first(), m_compose);
}

// Sending and closing empty m_recipients; from then on the sender label's text is the answer.
QString TfrmMsgRecv::GetJid() const
{
    return m_recipients.isEmpty() ? m_txtFrom->text() : m_recipients.first();
}

// Shows or hides the reply panel and lets a free window grow or shrink to match; a docked one
// keeps its size. Asking for the present state does nothing, or repeated calls would go on
// resizing.
void TfrmMsgRecv::ShowReplyArea(bool show)
{
    // isVisibleTo gives the panel's own state even while the window itself is not on show.
    if (show == m_pnlReply->isVisibleTo(this))
        return;
    // With a button panel 30 high this is 140 - 30 - 3 = 107, so a window 300 high becomes 407 and
    // returns to 300 when the panel is hidden.
    const int grow = m_pnlReply->minimumHeight() - m_pnlButtons->height() - 3;
    m_pnlReply->setVisible(show);
    if (!Docked())
        resize(width(), height() + (show ? grow : -grow));
}

void TfrmMsgRecv::ReplyClick()
{
    if (m_mode == TJabberEvent::Invitation) {
        // For an invitation the subject field holds the event's Text, which is passed as the room
        // to start.
        TMessagingWindows::Current().StartRoom(m_txtSubject->text(), m_session.Username(), QString());
        close();
        return;
    }
    ShowReplyArea(true);
    m_btnReply->setEnabled(false);
    m_msgOut->setFocus();
}

// In compose mode cancelling closes the window. For a reply it only folds the panel away; the
// typed text stays and is there again on the next reply.
void TfrmMsgRecv::CancelClick()
{
    if (m_compose) {
        close();
        return;
    }
    ShowReplyArea(false);
    m_btnReply->setEnabled(true);
}

// Sends the text to each recipient as a message of its own, then moves on through NextClick, which
// shows the next queued event or closes the window.
void TfrmMsgRecv::SendClick()
{
    QString text = PlainBody(m_msgOut);
    CallChatPlugins([&] { m_chat->FireBeforeMessage(text); });
    // Tested after the plugin hook, so the text counts as it stands once the hook has run. If it
    // is empty nothing is sent and the reply area stays open.
    if (text.isEmpty())
        return;
    // A reply goes out under the received subject unchanged.
    const QString subject = m_compose ? m_txtSendSubject->text() : m_txtSubject->text();
    const bool log = m_session.Prefs().GetBool(IMConst::PrefLog);
    for (const QString& recipient : std::as_const(m_recipients)) {
        auto message = TJabberMessage::CreateMsg(recipient, subject, text, QString());
        message->Mine = true;
        message->Nick = m_session.Username();
        std::unique_ptr<TXMLTag> tag = message->GetTag();
        QString extra;
        // Asked once per recipient. The extra XML goes into the outgoing tag alone; the log entry
        // is made from the message object, which does not carry it.
        CallChatPlugins([&] { extra = m_chat->FireAfterMessage(text); });
        if (!extra.isEmpty())
            tag->AddInsertedXML(extra);
        if (log)
            LogMessage(m_session, *message);
        SendMessageTag(m_session, recipient, std::move(tag), m_extraXML, subject, text);
    }
    // Emptied before NextClick, where ShowEvent fills in the sender of the next event; keeping the
    // old entries would leave an answered contact as the target.
    m_recipients.clear();
    m_msgOut->clear();
    ShowReplyArea(false);
    NextClick();
}

// With two events queued, the first click leaves one behind and the button still offers the next
// message; the second empties the queue and the button reads close; the third closes the window.
// An open reply area is folded away before the new event appears.
void TfrmMsgRecv::NextClick()
{
    if (m_queue.empty()) {
        close();
        return;
    }
    std::unique_ptr<TJabberEvent> next = std::move(m_queue.front());
    m_queue.pop_front();
    ShowReplyArea(false);
    ShowEvent(std::move(next));
}

// In XMPP the server answers an IQ sent to a bare JID, so a question to the contact's client needs
// a full one. The recipient as it stands is used only if no resource is known.
void TfrmMsgRecv::Query(const QString& ns)
{
    const QString online = FirstOnlineResource();
    SendIQGetQuery(m_session, online.isEmpty() ? m_recipients.value(0) : online, ns, nullptr);
}

// Takes the first presence in the list that has a resource, without comparing priorities. An empty
// result means none was found, and the callers then fall back to the recipient.
QString TfrmMsgRecv::FirstOnlineResource() const
{
    const TJabberPPDB::PresList* presences = m_session.PPDB().FindJIDList(TJabberID(m_recipients.value(0)).Jid());
    if (!presences)
        return {};
    for (const auto& pres : *presences)
        if (!pres->FromJID().Resource().isEmpty())
            return pres->FromJID().Full();
    return {};
}

void TfrmMsgRecv::AddMsgOut(const QString& text)
{
    m_msgOut->insertPlainText(text);
}

void TfrmMsgRecv::PluginMenuClick(const QObject* item)
{
    CallChatPlugins([&] { m_chat->FireMenu(item); });
}

// A mouse release that ends a selection is not a click on a link, so it opens nothing.
void TfrmMsgRecv::OpenLinkAt(TExRichEdit* edit, const QPoint& at)
{
    if (edit->textCursor().hasSelection())
        return;
    const QString anchor = edit->anchorAt(at);
    if (!anchor.isEmpty())
        ChatLinks::Open(this, QUrl(anchor));
}

// Handles three things: a click on the sender label opens the contact menu, a left click in either
// text may open a link, and keys in the reply field send or reach the plugins. Link clicks are not
// consumed, so the edit still gets the release it needs to finish its own mouse handling.
bool TfrmMsgRecv::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_txtFrom && event->type() == QEvent::MouseButtonRelease) {
        m_popContact->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (TExRichEdit* edit : {m_txtMsg, m_msgOut})
            if (watched == edit->viewport())
                OpenLinkAt(edit, static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    if (watched == m_msgOut && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Enter is the keypad's key. Returning true keeps the edit from adding a line break to
        // the text just sent.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            SendClick();
            return true;
        }
        // Keys that produce no text, such as arrows, are skipped; at(0) on an empty string would
        // be invalid.
        if (!key->text().isEmpty())
            CallChatPlugins([&] { m_chat->FireKeyPress(key->text().at(0)); });
    }
    return TfrmDockable::eventFilter(watched, event);
}

// Refuses to close while events are queued, which also holds for close() called from the other
// methods. Otherwise it unregisters at once and does not wait for the destructor: deletion on
// close is deferred, and a message arriving in between would be queued in a window nobody sees.
void TfrmMsgRecv::closeEvent(QCloseEvent* event)
{
    if (!m_queue.empty()) {
        TMessagingWindows::Current().ShowToast(kUnreadLeft, ImgLst24b::Notice);
        event->ignore();
        return;
    }
    m_recipients.clear();
    if (m_msgListIndex >= 0)
        m_session.MsgList().RemoveController(std::exchange(m_msgListIndex, -1));
    TfrmDockable::closeEvent(event);
}

// Does nothing without an event or a main session. For a message window Register comes first,
// because it reads the sender from the event that the next call takes over.
void ShowEvent(std::unique_ptr<TJabberEvent> event)
{
    if (!event || !MainSession)
        return;
    switch (event->EventKind) {
    case TJabberEvent::Invitation: {
        auto* notice = new TfrmInviteMsg(*MainSession);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->ShowInvitation(*event);
        notice->show();
        return;
    }
    case TJabberEvent::Contacts: {
        auto* dialog = new TfrmRosterRecv(*MainSession);
        dialog->ShowEvent(std::move(event));
        return;
    }
    default:
        break;
    }
    auto* window = new TfrmMsgRecv(*MainSession);
    window->Register(event->From);
    window->ShowEvent(std::move(event));
    ShowDockable(window);
}

// Returns null without a session or a JID. The window deletes itself on close, so a caller must
// not hold the plain pointer beyond that. Automation, if present, gets a shared reference to the
// chat object and not the window.
TfrmMsgRecv* StartMsg(const QString& jid)
{
    if (!MainSession || jid.isEmpty())
        return nullptr;
    auto* window = new TfrmMsgRecv(*MainSession);
    window->Compose({jid});
    ShowDockable(window);
    window->txtSendSubject()->setFocus();
    if (TMivoController* automation = TMivoController::Instance())
        CallChatPlugins([&] { automation->FireNewOutgoingIM(jid, window->ChatObjectRef()); });
    return window;
}

// One window serves the whole list; the split into separate messages happens in SendClick.
TfrmMsgRecv* StartMsgToMany(const QStringList& jids)
{
    if (!MainSession || jids.isEmpty())
        return nullptr;
    auto* window = new TfrmMsgRecv(*MainSession);
    window->Compose(jids);
    ShowDockable(window);
    return window;
}

// Finds the window by comparing controller addresses, since the message list knows only
// controllers. A compose window never registers and is therefore not found here.
TfrmMsgRecv* FindMsgRecvWindow(const QString& jid)
{
    if (!MainSession)
        return nullptr;
    const TMsgController* controller = MainSession->MsgList().FindID(jid);
    for (const QPointer<TfrmMsgRecv>& window : Windows())
        if (window && controller && window->Controller() == controller)
            return window;
    return nullptr;
}
