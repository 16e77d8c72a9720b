/*
 * Runs the window of one chat room: it joins over the XMPP multi-user chat protocol, keeps the
 * occupant list and turns stanzas into shown lines, notices and log entries. SetRoomJID comes
 * before Join, because it stores the room's address and registers the listeners that take the
 * answers. Presences go to PresenceEvent, which updates the members and redraws them through
 * RefreshList; messages and the window's own system lines go through MessageEvent. MyNick and
 * PrevNick tell the user's own stanzas from those of others. The destructor is what leaves the
 * room, so a window that is merely hidden stays an occupant.
 */
#include "TfrmRoom.h"

#include "ChatPlugins.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "ImgLst24b.h"
#include "MsgDisplay.h"
#include "PrefColor.h"
#include "StanzaErrors.h"
#include "TExRichEdit.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberMessage.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoChat.h"
#include "TPrefController.h"
#include "TfrmMivo.h"
#include "TfrmXData.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QTextCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kRoomImage = 30;
constexpr int kToastImage = 22;
constexpr int kConfigSeconds = 10;
// Stored in a member's Show in place of the real presence, so it serves both as the blocked flag
// that the code compares with and as the text in the tooltip.
const QString kBlocked = QStringLiteral("被阻止");
const QString kMucAdminNS = QStringLiteral("http://jabber.org/protocol/muc#admin");

// The room's user element of a presence or message, nullptr when none.
const TXMLTag* MucUser(const TXMLTag& tag)
{
    // A stanza can carry several "x" children for different extensions, so the namespace decides
    // and not the position.
    for (const TXMLTag* x : tag.QueryTags(QStringLiteral("x")))
        if (x->GetAttribute(QStringLiteral("xmlns")) == IMConst::MucUserNS)
            return x;
    return nullptr;
}

// Every status code of the element: a room may send several (110 with 201,
// 303 or 307) in any order.
QStringList StatusCodes(const TXMLTag* x)
{
    // Without an element the list is empty, which PresenceEvent reads as an ordinary leave.
    QStringList codes;
    if (x)
        for (const TXMLTag* status : x->QueryRecursiveTags(QStringLiteral("status"), false))
            codes << status->GetAttribute(QStringLiteral("code"));
    return codes;
}

// Year down to milliseconds in fixed-width fields gives 17 digits, so the number fits a 64-bit
// integer and a larger one means a later time. MessageEvent and closeEvent rely on that when they
// compare with or set LastLogTime. An invalid time gives an empty string, which converts to 0.
QString StampOf(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}
} // namespace

// Builds an empty "set" request to the room. The caller owns the returned element; query points to
// a child inside it, so it must be filled before the request is moved into SendTag and not used
// afterwards.
std::unique_ptr<TXMLTag> RoomSetRequest(TJabberSession& session, const QString& roomJid, const QString& ns, TXMLTag*& query)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), session.GenerateID());
    iq->SetAttribute(QStringLiteral("to"), roomJid);
    query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), ns);
    return iq;
}

void ShowRoomToast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, kToastImage);
}

// The panels and menus are built first because the preference code below works on their widgets
// and actions. FinishCreate runs last, when fonts, menu marks and the plugin chat object are in
// place.
TfrmRoom::TfrmRoom(TJabberSession& session, QWidget* parent) : TfrmBaseChat(parent), m_session(session)
{
    // An accepted close deletes the window, and Qt defers the deletion to the event loop, so a
    // handler that calls close() still returns into a living object.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmRoom"));
    BuildPanels();
    BuildMenus();
    const TPrefController& prefs = m_session.Prefs();
    const QColor background = PrefColor(prefs.GetString(QStringLiteral("color_bg")), Qt::white);
    const QString sheet = QStringLiteral("background-color: %1").arg(background.name());
    MsgList()->setStyleSheet(QStringLiteral("QTextEdit { %1 }").arg(sheet));
    MsgOut()->setStyleSheet(QStringLiteral("QTextEdit { %1 }").arg(sheet));
    m_lstRoster->setStyleSheet(QStringLiteral("QListWidget { %1 }").arg(sheet));
    const TFontSpec spec = DefaultFontSpec(prefs);
    QFont font = MsgList()->font();
    // An empty font name or a size of 0 means no preference, and the widget keeps what it has. The
    // roster font below follows the same rule.
    if (!spec.Name.isEmpty())
        font.setFamily(spec.Name);
    if (spec.Size > 0)
        font.setPointSize(spec.Size);
    MsgList()->setFont(font);
    MsgOut()->setFont(font);
    QFont rosterFont = m_lstRoster->font();
    if (const QString name = prefs.GetString(QStringLiteral("roster_font_name")); !name.isEmpty())
        rosterFont.setFamily(name);
    if (const int size = prefs.GetInt(QStringLiteral("roster_font_size")); size > 0)
        rosterFont.setPointSize(size);
    m_lstRoster->setFont(rosterFont);
    EmbedReturns = prefs.GetBool(QStringLiteral("embed_returns"));
    WrapInput = prefs.GetBool(QStringLiteral("wrap_input"));
    for (const QString& name : {QStringLiteral("mnuReturns"), QStringLiteral("mnuReturns1")})
        Item(name)->setChecked(EmbedReturns);
    for (const QString& name : {QStringLiteral("mnuWordwrap"), QStringLiteral("mnuWordwrap1")})
        Item(name)->setChecked(WrapInput);
    // Both values are passed on to DoNotifyFlags by Notify. With KeywordNotify at 0 no pattern is
    // built, so every notice takes the room activity path.
    RoomActivityNotify = prefs.GetInt(QStringLiteral("notify_roomactivity"));
    KeywordNotify = prefs.GetInt(QStringLiteral("notify_keyword"));
    if (KeywordNotify != 0)
        m_keywords = KeywordPattern(prefs.FillStringList(QStringLiteral("keywords")), prefs.GetBool(QStringLiteral("regex_keywords")));
    m_chat = std::make_shared<TMivoChat>();
    // The chat object gets a plain pointer back to this window, which is why the destructor closes
    // it.
    m_chat->SetRoom(this);
    // Calls, capture and SMS belong to one-to-one chats.
    for (QAction* later : {VideoButton(), AudioButton(), GetSreenButton(), smsButton()})
        later->setVisible(false);
    FinishCreate();
}

// The listeners go first, so no stanza or session event can reach a window that is being torn
// down. The leave is sent only while the session is active and a room was set; a window that never
// got a JID sends nothing.
TfrmRoom::~TfrmRoom()
{
    m_closing = true;
    RemoveListeners();
    m_session.UnRegisterCallback(std::exchange(m_sessionListener, -1));
    // Undoes the AddVisibleJID that Join makes for an invisible user.
    if (m_session.Invisible() && !RoomJID.isEmpty())
        m_session.RemoveVisibleJID(RoomJID);
    if (m_session.Active() && !RoomJID.isEmpty()) {
        auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        presence->SetAttribute(QStringLiteral("to"), RoomJID);
        presence->SetAttribute(QStringLiteral("type"), QStringLiteral("unavailable"));
        m_session.SendTag(std::move(presence));
    }
    if (m_chat)
        m_chat->Close();
    ForgetRoomWindow(this);
}

// Puts the subject bar above the message column and the roster beside it. The widgets are children
// of this window, so Qt deletes them with it.
void TfrmRoom::BuildPanels()
{
    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("pnlSubject"));
    auto* layout = new QHBoxLayout(head);
    layout->setContentsMargins(4, 2, 2, 2);
    m_lblSubjectURL = new QLabel(QStringLiteral("主题:"), head);
    m_lblSubjectURL->setObjectName(QStringLiteral("lblSubjectURL"));
    m_lblSubjectURL->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
    m_lblSubjectURL->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_lblSubjectURL);
    m_lblSubject = new QLabel(head);
    m_lblSubject->setObjectName(QStringLiteral("lblSubject"));
    layout->addWidget(m_lblSubject, 1);
    m_btnClose = new QPushButton(QStringLiteral("X"), head);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setFixedSize(18, 18);
    m_btnClose->setFlat(true);
    m_btnClose->hide();
    SetDockCloseButton(m_btnClose);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { close(); });
    layout->addWidget(m_btnClose);
    ChatColumn()->insertWidget(0, head);

    m_lstRoster = new QListWidget(this);
    m_lstRoster->setObjectName(QStringLiteral("lstRoster"));
    m_lstRoster->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lstRoster->setFixedWidth(150);
    m_lstRoster->setIconSize(QSize(16, 16));
    // The roster joins the row only if the first item of the base window's layout is a horizontal
    // box. Otherwise it remains a child widget that no layout positions, so a change to the base
    // layout must keep that row first.
    if (auto* row = qobject_cast<QHBoxLayout*>(this->layout()->itemAt(0)->layout()))
        row->addWidget(m_lstRoster);
}

// Searches all descendants by object name and returns nullptr when none fits. The constructor uses
// the result unchecked, so renaming one of the menu items it looks up means changing the name
// there too.
QAction* TfrmRoom::Item(const QString& name) const
{
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Cuts the address down to the bare JID, to which the rest of the code appends "/nick". The first
// call also registers the listeners; they read RoomJID at each stanza, so a later call only has to
// replace the address.
void TfrmRoom::SetRoomJID(const QString& jid)
{
    RoomJID = TJabberID(jid).Jid();
    if (m_messageListener >= 0)
        return;
    // The listeners take every stanza of their kind and compare bare JIDs:
    // a path filter on the JID as text would also take rooms whose names
    // merely begin with this one's.
    m_messageListener = m_session.RegisterCallback(QStringLiteral("/packet/message"), [this](const QString&, TXMLTag* tag) {
        if (!tag)
            return;
        const QString type = tag->GetAttribute(QStringLiteral("type"));
        const QString from = tag->GetAttribute(QStringLiteral("from"));
        if (TJabberID(from).Jid().compare(RoomJID, Qt::CaseInsensitive) != 0)
            return;
        // An error counts only when it comes from the room itself. One from room/ann concerns a
        // single occupant and is dropped here, as are private messages of type "chat".
        if (type == u"groupchat" || (type == u"error" && TJabberID(from).Resource().isEmpty()))
            MessageEvent(*tag);
    });
    // Presences of every type pass; PresenceEvent tells errors, leaves and arrivals apart.
    m_presenceListener = m_session.RegisterCallback(QStringLiteral("/packet/presence"), [this](const QString&, TXMLTag* tag) {
        if (tag && TJabberID(tag->GetAttribute(QStringLiteral("from"))).Jid().compare(RoomJID, Qt::CaseInsensitive) == 0)
            PresenceEvent(*tag);
    });
    // This id is separate from the other two because RemoveListeners does not touch it: the window
    // goes on hearing session events until the destructor.
    m_sessionListener = m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag*) { SessionEvent(event); });
    // The time of the last logged message. A room replays its recent history on joining, and
    // MessageEvent uses this value to skip what the log already has.
    LastLogTime = GetLastLogTime(m_session, RoomJID);
}

// exchange leaves -1 behind, so a second run, as in the destructor after a disconnect, does not
// pass an old id again. SetRoomJID takes any id of 0 or more as still registered.
void TfrmRoom::RemoveListeners()
{
    m_session.UnRegisterCallback(std::exchange(m_messageListener, -1));
    m_session.UnRegisterCallback(std::exchange(m_presenceListener, -1));
}

// Enters the room by sending presence to room/nick. MyNick is stored before sending because
// PresenceEvent compares the answer's sender with it; success or failure arrives there later.
void TfrmRoom::Join(const QString& nick, const QString& password)
{
    MyNick = nick;
    // An invisible user must be made visible to this one room, as the room sees its occupants by
    // their presence. The destructor takes this back.
    if (m_session.Invisible())
        m_session.AddVisibleJID(RoomJID);
    auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    presence->SetAttribute(QStringLiteral("to"), RoomJID + u'/' + nick);
    TXMLTag* x = presence->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), IMConst::MucNS);
    if (!password.isEmpty())
        x->AddBasicTag(QStringLiteral("password"), password);
    m_session.SendTag(std::move(presence));
}

// Turns the window into one for a room kept in the roster. The members stay owned by the roster
// and only their pointers are stored here, so they must outlive their entries. Nothing changes
// when the roster does not know the room, which is why RoomJID has to be set first.
void TfrmRoom::TakeFixedRoom()
{
    const TJabberRoom* room = m_session.Roster().FindRoom(RoomJID);
    if (!room)
        return;
    FixedRoom = true;
    for (const auto& [jid, member] : room->Members) {
        // An entry that a presence has already created wins, so no JID is listed twice.
        if (FindMember(jid))
            continue;
        // Members not in the room yet are listed as offline, after the others.
        if (member->Show.isEmpty())
            member->Show = QStringLiteral("offline");
        m_members.emplace_back(jid, member.get());
        m_display.push_back(member.get());
    }
    RefreshList();
    setWindowTitle(room->Title + QStringLiteral(" - 群组"));
    HideFixedRoomItems();
}

// Looks for an exact, case-sensitive match of the whole key. For occupants the key is the
// presence's sender, such as room/ann, so the bare room address does not find them.
TRoomMember* TfrmRoom::FindMember(const QString& jid) const
{
    for (const auto& [key, member] : m_members)
        if (key == jid)
            return member;
    return nullptr;
}

// Each member stands in two lists: m_members keeps the order of arrival, which CompleteNick walks,
// while m_display is sorted for the roster. m_owned holds only the members created by this window,
// not those of a fixed room's roster.
void TfrmRoom::AddMember(std::unique_ptr<TRoomMember> member)
{
    m_members.emplace_back(member->JID, member.get());
    m_display.push_back(member.get());
    // The move comes last because it empties the pointer that the two lines above read. The object
    // itself does not move, so pointers to it stay valid, and PresenceEvent goes on using its own.
    m_owned.push_back(std::move(member));
}

// Removes the entry from all lists and does nothing for an unknown JID. The caller must call
// RefreshList afterwards and must not use the member again.
void TfrmRoom::RemoveMember(const QString& jid)
{
    const auto it = std::find_if(m_members.begin(), m_members.end(), [&](const auto& entry) { return entry.first == jid; });
    if (it == m_members.end())
        return;
    TRoomMember* member = it->second;
    m_members.erase(it);
    m_display.erase(std::remove(m_display.begin(), m_display.end(), member), m_display.end());
    // This destroys the member if the window created it, so it comes after both lists have dropped
    // the pointer. A member owned by the roster is not found here and lives on.
    m_owned.erase(std::remove_if(m_owned.begin(), m_owned.end(), [&](const auto& owned) { return owned.get() == member; }),
                  m_owned.end());
}

// Gives the index of the status picture in ImgLst24b. Any state not listed, including "Available",
// gets 1.
int TfrmRoom::MemberImage(const TRoomMember& member)
{
    const QString& show = member.Show;
    if (show == kBlocked)
        return 14;
    if (show == u"away")
        return 2;
    if (show == u"xa")
        return 10;
    if (show == u"dnd")
        return 3;
    if (show == u"chat")
        return 4;
    if (show == u"offline")
        return 0;
    return 1;
}

// For example "away" with the status text "lunch" gives "away: lunch", and without a status text
// just "away".
QString TfrmRoom::MemberTip(const TRoomMember& member)
{
    return member.State.isEmpty() ? member.Show : member.Show + QStringLiteral(": ") + member.State;
}

// Sorts offline members last and the rest by nick without regard to case. If a is online and b
// offline, bOffline is true and a comes first; swapped, it is false. Equal nicks are less in
// neither direction, as the sort requires.
bool TfrmRoom::MemberLess(const TRoomMember& a, const TRoomMember& b)
{
    const bool aOffline = a.Show == u"offline";
    const bool bOffline = b.Show == u"offline";
    if (aOffline != bOffline)
        return bOffline;
    return a.Nick.compare(b.Nick, Qt::CaseInsensitive) < 0;
}

// Rebuilds the roster from m_display. It must run after each change to a member or to the lists,
// as the rows hold copies of nick, picture and tooltip.
void TfrmRoom::RefreshList()
{
    std::stable_sort(m_display.begin(), m_display.end(), [](const TRoomMember* a, const TRoomMember* b) { return MemberLess(*a, *b); });
    // The selection is remembered by JID because clear() deletes the items. A selected member who
    // has gone simply finds no row again.
    QStringList selected;
    for (const QListWidgetItem* item : m_lstRoster->selectedItems())
        selected << item->data(Qt::UserRole).toString();
    m_lstRoster->clear();
    for (const TRoomMember* member : m_display) {
        auto* item = new QListWidgetItem(member->Nick, m_lstRoster);
        const int image = MemberImage(*member);
        item->setIcon(ImgLst24b::Icon(image));
        item->setToolTip(MemberTip(*member));
        item->setData(Qt::UserRole, member->JID);
        item->setData(Qt::UserRole + 1, image);
        // The item already belongs to the list through its constructor; setSelected has no effect
        // on an item without a list.
        item->setSelected(selected.contains(member->JID));
    }
}

// Joins the keywords into one alternation inside a capture group, which Notify reads as
// captured(1). Without regex, "a.b" and "c" become (a\.b|c), so the dot matches only a dot. With
// regex, one malformed keyword makes the whole pattern invalid, and keyword notices are then off.
// Matching is case-sensitive.
std::optional<QRegularExpression> TfrmRoom::KeywordPattern(const QStringList& keywords, bool regex)
{
    if (keywords.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const QString& keyword : keywords)
        parts << (regex ? keyword : QRegularExpression::escape(keyword));
    QRegularExpression pattern(u'(' + parts.join(u'|') + u')', QRegularExpression::DotMatchesEverythingOption);
    if (!pattern.isValid())
        return std::nullopt;
    return pattern;
}

// In a fixed room the member's Nick comes from the roster and need not be the nick used in the
// room, so the sender's resource decides. Elsewhere a null member is never the user's own.
bool TfrmRoom::IsOwnOccupant(const QString& from, const TRoomMember* member) const
{
    if (FixedRoom)
        return TJabberID(from).Resource() == MyNick;
    return member && member->Nick == MyNick;
}

// Handles an error presence that concerns the user. The listed codes show a toast and close the
// window; an unknown code leaves it open without a word, and so does a failed nick change.
void TfrmRoom::JoinError(const TXMLTag& tag)
{
    const int code = StanzaErrorCode(tag);
    switch (code) {
    case 409:
        // After a nick change the user is still in the room under the old
        // nick: only the change failed.
        if (!PrevNick.isEmpty()) {
            ShowRoomToast(QStringLiteral("您的昵称已经被使用了，请另外选择一个。"));
            // With a change from ann to bob pending, MyNick goes back to ann and PrevNick becomes
            // empty. A later 409 therefore no longer counts as a failed nick change.
            MyNick = std::exchange(PrevNick, QString());
            return;
        }
        ShowRoomToast(QStringLiteral("您的昵称已经被使用了，请另外选择一个。"));
        break;
    case 401:
        ShowRoomToast(QStringLiteral("您所输入的密码是错误的，无法进入该会议室。"));
        // Offers the join dialog again with the same room and nick but no password. This window
        // still closes below, so a new attempt does not depend on it.
        TMessagingWindows::Current().ShowJoinRoom(RoomJID, MyNick, QString());
        break;
    case 404:
        ShowRoomToast(QStringLiteral("已经有个一个同名的会议室，无法创建会议室。"));
        break;
    case 405:
    case 407:
        ShowRoomToast(QStringLiteral("您不是该会议室的成员，不能进入该会议。"));
        break;
    case 403: {
        const TXMLTag* error = tag.GetFirstTag(QStringLiteral("error"));
        const TXMLTag* text = error ? error->GetFirstTag(QStringLiteral("text")) : nullptr;
        // Takes the error's "text" child, else the content of the error element itself, else an
        // empty text.
        ShowRoomToast(text ? text->Data() : error ? error->Data() : QString());
        break;
    }
    default:
        return;
    }
    close();
}

// Handles an error first, then a leave, then an arrival or update. The cases for the user's own
// occupant come before those for others because they can close the window instead of changing the
// list.
void TfrmRoom::PresenceEvent(TXMLTag& tag)
{
    const QString from = tag.GetAttribute(QStringLiteral("from"));
    const QString type = tag.GetAttribute(QStringLiteral("type"));
    TRoomMember* member = FindMember(from);
    const TXMLTag* x = MucUser(tag);
    if (x)
        MUC = true;
    const TXMLTag* item = x ? x->GetFirstTag(QStringLiteral("item")) : nullptr;
    const QStringList codes = StatusCodes(x);
    const TXMLTag* reasonTag = x ? x->QueryRecursiveTags(QStringLiteral("reason"), true).Get(0) : nullptr;
    const QString reason = reasonTag ? reasonTag->Data() : QString();
    // ChangeNick sets MyNick before the room agrees. During a change from ann to bob the room
    // still reports the old occupant as room/ann, so that address must count as the user's own
    // until PrevNick is cleared.
    const bool fromSelf = from == RoomJID || from == RoomJID + u'/' + MyNick ||
                          (!PrevNick.isEmpty() && from == RoomJID + u'/' + PrevNick);

    if (type == u"error" && fromSelf) {
        JoinError(tag);
        return;
    }
    if (type == u"unavailable") {
        if (codes.contains(u"303") && fromSelf && item && item->GetAttribute(QStringLiteral("nick")) == MyNick) {
            // The room confirms the own nick change; the old occupant goes
            // and the window stays.
            ShowSystemLine(QStringLiteral("%1 改名为 %2。").arg(IsolateRightToLeft(PrevNick), IsolateRightToLeft(MyNick)));
            // Ends the pending change, and only after the line above has shown the old nick. If it
            // stayed set, a later presence from the old address would still count as the user's
            // own.
            PrevNick.clear();
            RemoveMember(from);
            RefreshList();
            return;
        }
        // The room's answer to the leave of an earlier window of this room
        // can reach a new one that has not been let in yet.
        if (fromSelf && from != RoomJID && !member)
            return;
        if (fromSelf) {
            LeftRoom(tag, codes, reason);
            return;
        }
        if (!member)
            return;
        // Copied here because RemoveMember below may destroy the member.
        const QString nick = IsolateRightToLeft(member->Nick);
        if (codes.contains(u"303"))
            ShowSystemLine(QStringLiteral("%1 改名为 %2。").arg(nick, IsolateRightToLeft(item ? item->GetAttribute(QStringLiteral("nick")) : QString())));
        else if (codes.contains(u"301"))
            ShowSystemLine(QStringLiteral("%1 被禁止加入该会议室。 %2").arg(nick, reason));
        else if (codes.contains(u"307"))
            ShowSystemLine(QStringLiteral("%1 被请出这个会议。 %2").arg(nick, reason));
        else if (codes.isEmpty() && !member->Role.isEmpty() && !FixedRoom)
            ShowSystemLine(QStringLiteral("%1 离开的会议室.").arg(nick));
        // A fixed room lists its members whether present or not, so a leave only changes the
        // state. In other rooms the occupant disappears.
        if (FixedRoom)
            member->Show = QStringLiteral("offline");
        else
            RemoveMember(from);
        RefreshList();
        return;
    }

    if (!member) {
        auto created = std::make_unique<TRoomMember>();
        created->JID = from;
        created->Nick = TJabberID(from).Resource();
        member = created.get();
        AddMember(std::move(created));
        // Read from the new member after AddMember, since created is empty by now. Fixed rooms get
        // no entry lines, just as they get no leave lines.
        if (x && !FixedRoom && !member->Nick.isEmpty())
            ShowSystemLine(QStringLiteral("%1 进入了会议室.").arg(IsolateRightToLeft(member->Nick)));
    } else if (item) {
        const QString role = item->GetAttribute(QStringLiteral("role"));
        // Only a change between two known roles of the user's own occupant is reported. The first
        // role arrives while the stored one is empty and stays silent.
        if (!role.isEmpty() && role != member->Role && !member->Role.isEmpty() && IsOwnOccupant(from, member) && !FixedRoom) {
            if (member->Role == u"visitor" && role == u"participant")
                ShowSystemLine(QStringLiteral("您获得了发言的权限."));
            else if (member->Role == u"participant" && role == u"visitor")
                ShowSystemLine(QStringLiteral("您的发言权被取消了."));
            else
                ShowSystemLine(QStringLiteral("%1 得到了一个新的权利 %2.").arg(IsolateRightToLeft(member->Nick), role));
        }
    }
    if (item) {
        // The stored role is replaced only after the comparison above has used it.
        member->Role = item->GetAttribute(QStringLiteral("role"));
        member->RealJID = item->GetAttribute(QStringLiteral("jid"));
        member->Affiliation = item->GetAttribute(QStringLiteral("affiliation"));
    }
    if (member->Nick.isEmpty())
        member->Nick = TJabberID(from).Resource();
    if (IsOwnOccupant(from, member))
        SetAdminMenus(member->Affiliation == u"owner");
    // The room was made by this join: it waits locked for its configuration.
    // A fixed room's own member is known before it arrives, so the check
    // does not depend on the occupant being new.
    if (x && !m_configSent && (tag.TagExists(QStringLiteral("created")) || codes.contains(u"201")) && IsOwnOccupant(from, member)) {
        // Set before sending, so a further presence that still carries the "created" mark or code
        // 201 does not send the configuration twice.
        m_configSent = true;
        SendNewRoomConfig();
    }
    // While a member is blocked, presence updates go to SavedShow. If someone was blocked while
    // "away" and then turns to "dnd", the row stays blocked and unblocking shows "dnd". A presence
    // without "show" means available.
    if (member->Show == kBlocked) {
        member->SavedShow = tag.GetBasicText(QStringLiteral("show"));
        if (member->SavedShow.isEmpty())
            member->SavedShow = QStringLiteral("Available");
    } else {
        member->Show = tag.GetBasicText(QStringLiteral("show"));
        if (member->Show.isEmpty())
            member->Show = QStringLiteral("Available");
    }
    member->State = tag.GetBasicText(QStringLiteral("status"));
    RefreshList();
}

// Tells the user why the stay has ended and closes the window. The first row whose code is present
// wins: 301 together with 307 gives the text of 301. A leave with no listed code and no "destroy"
// closes without a toast.
void TfrmRoom::LeftRoom(const TXMLTag& tag, const QStringList& codes, const QString&)
{
    static const std::vector<std::pair<QString, QString>> texts{
        {QStringLiteral("301"), QStringLiteral("%1 被禁止加入该会议室。 %2")},
        {QStringLiteral("302"), QStringLiteral("这个会议室已经被关闭了。")},
        {QStringLiteral("303"), QStringLiteral("%1 改名为 %2。")},
        {QStringLiteral("307"), QStringLiteral("%1 被请出这个会议。 %2")},
        {QStringLiteral("403"), QStringLiteral("您被加入了该会议室的黑名单，无法进入该会议室。")},
        {QStringLiteral("405"), QStringLiteral("您不能创建会议室。")},
        {QStringLiteral("407"), QStringLiteral("您不是该会议室的成员，不能进入该会议。")},
        {QStringLiteral("409"), QStringLiteral("您的昵称已经被使用了，请另外选择一个。")}};
    // A destroyed room says so with its "destroy" child, not with a code.
    const TXMLTag* x = MucUser(tag);
    // Destruction is mapped to the 302 row, so both ways of reporting a closed room share one
    // text.
    const bool destroyed = x && x->GetFirstTag(QStringLiteral("destroy"));
    for (const auto& [code, text] : texts) {
        if (codes.contains(code) || (destroyed && code == u"302")) {
            QString shown = text;
            shown.replace(QStringLiteral("%1"), IsolateRightToLeft(MyNick)).replace(QStringLiteral("%2"), QString());
            ShowRoomToast(shown);
            break;
        }
    }
    // A fixed room may only be hidden by this while the session is active; closeEvent decides.
    close();
}

// Shows a local line by passing a made-up message from the bare room address to MessageEvent;
// nothing is sent to the room. It so gets the same display, logging and plugin calls as a real
// one. The address has no resource, so the line has no nick.
void TfrmRoom::ShowSystemLine(const QString& text)
{
    TXMLTag line(QStringLiteral("message"));
    line.SetAttribute(QStringLiteral("from"), RoomJID);
    line.SetAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
    line.AddBasicTag(QStringLiteral("body"), text);
    MessageEvent(line);
}

// Takes a message through the plugins, the filters, the display and log, the subject and the
// notice, in that order. Messages that a filter drops have already reached FireRecvMessage but
// never reach FireAfterRecvMessage.
void TfrmRoom::MessageEvent(TXMLTag& tag)
{
    const QString body = tag.GetBasicText(QStringLiteral("body"));
    const QString xml = tag.XML();
    if (m_chat)
        CallChatPlugins([&] { m_chat->FireRecvMessage(body, xml); });
    std::unique_ptr<TJabberMessage> message = TJabberMessage::CreateFromTag(tag);
    // Data forms are not shown as chat text.
    if (message->XData)
        return;
    const QString from = tag.GetAttribute(QStringLiteral("from"));
    const TRoomMember* member = FindMember(from);
    bool own = false;
    if (!member) {
        message->Nick = TJabberID(from).Resource();
    } else {
        // Blocking is applied here, before display, log and notice, so nothing of a blocked
        // member's message is shown or stored by the window.
        if (member->Show == kBlocked)
            return;
        message->Nick = member->Nick;
        // The condition covers the whole choice: a fixed room compares the Username if there is
        // one, otherwise the Nick is compared. The result marks the room's echo of the user's own
        // message.
        own = (FixedRoom && !member->Username.isEmpty() ? member->Username : member->Nick) == MyNick;
    }
    message->Mine = own;
    // Drops history up to and including the last known time. If LastLogTime ends in 250
    // milliseconds, a message of the same second with 250 is skipped and one with 251 is shown.
    if (StampOf(message->Time).toLongLong() <= LastLogTime)
        return;
    if (!message->Body().isEmpty()) {
        DisplayMsg(*message, MsgList(), TmpEdit(), true);
        const TPrefController& prefs = m_session.Prefs();
        // Both switches must be on: logging in general and logging of rooms.
        if (prefs.GetBool(QStringLiteral("log_rooms")) && prefs.GetBool(IMConst::PrefLog))
            AddToLog(AddMessageToLog(m_session, *message));
        // Moves the cursor to the input only if the window is already active, so an arriving
        // message does not draw the focus from another window.
        if (isActiveWindow() && pnlInput()->isVisible())
            MsgOut()->setFocus();
    }
    if (!message->Subject.isEmpty()) {
        Subject = message->Subject;
        // A fixed room keeps the roster title that TakeFixedRoom has set.
        if (!FixedRoom)
            setWindowTitle(QStringLiteral("会议室") + u':' + TJabberID(RoomJID).User() + QStringLiteral("  主题:") + Subject);
        m_lblSubject->setText(Subject);
        QString hint = Subject;
        hint.replace(u'|', u'\r').replace(QStringLiteral("&"), QStringLiteral("&&"));
        m_lblSubject->setToolTip(hint);
    }
    // The user's own echo, messages from senders not in the list, subject changes without a body
    // and messages during a pause raise no notice.
    if (!own && member && !message->Body().isEmpty() && !m_session.Paused())
        Notify(message->Body());
    if (m_chat)
        CallChatPlugins([&] { m_chat->FireAfterRecvMessage(body, xml); });
}

// A keyword hit takes precedence and returns, so one message leads to one notice at most. The
// notice names the matched word, not the whole message.
void TfrmRoom::Notify(const QString& body)
{
    if (m_keywords) {
        const QRegularExpressionMatch match = m_keywords->match(body);
        if (match.hasMatch()) {
            DoNotifyFlags(m_session, this, KeywordNotify, QStringLiteral("Keyword in ") + windowTitle() + QStringLiteral(": ") + match.captured(1),
                          QStringLiteral("notify_keyword"), kRoomImage);
            return;
        }
    }
    DoNotifyFlags(m_session, this, RoomActivityNotify, QStringLiteral("活动发生于") + windowTitle(), QStringLiteral("notify_roomactivity"),
                  kRoomImage);
}

// On a disconnect the reason is shown and the stanza listeners are removed before the close. On a
// change of the user's own presence the room gets a copy, because a server sends ordinary presence
// to contacts and not to rooms. An invisible user's change is not passed on.
void TfrmRoom::SessionEvent(const QString& event)
{
    if (event == u"/session/disconnected") {
        DisplayPresence(m_session.ConnectionEndText(), MsgList());
        RemoveListeners();
        close();
    } else if (event == u"/session/presence" && !m_session.Invisible() && !RoomJID.isEmpty()) {
        auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        presence->SetAttribute(QStringLiteral("to"), RoomJID + u'/' + MyNick);
        if (!m_session.Show().isEmpty())
            presence->AddBasicTag(QStringLiteral("show"), m_session.Show());
        if (!m_session.Status().isEmpty())
            presence->AddBasicTag(QStringLiteral("status"), m_session.Status());
        m_session.SendTag(std::move(presence));
    }
}

void TfrmRoom::ConfigClick()
{
    // The callback captures nothing, so it does not depend on this window's members. Only a
    // "result" reply opens the form; errors and other events are ignored.
    m_configRequest.Create(m_session, kConfigSeconds, QStringLiteral("get"), RoomJID, IMConst::MucOwnerNS,
                           [](const QString& event, TXMLTag* reply) {
                               if (event == IMConst::IQReplyEvent && reply && reply->GetAttribute(QStringLiteral("type")) == u"result")
                                   ShowXDataForm(*reply);
                           })
        ->Send();
}

// Configures the room that this join has created, from the Password and InviteOnly set on the
// window. Configured is emitted only when the room accepts the form; after an error or without a
// reply NewRoom stays as it was.
void TfrmRoom::SendNewRoomConfig()
{
    auto* iq = new TJabberIQ(m_session, kConfigSeconds, [this, room = QPointer<TfrmRoom>(this)](const QString& event, TXMLTag* reply) {
        // The window may be gone when the answer comes, so the guarded pointer is tested before
        // any member is touched. The lambda also captures this, which is usable only after that
        // test.
        if (!room || event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) != u"result")
            return;
        // The subject goes out after the room has accepted its configuration, and NewRoom is
        // cleared after this test because the test needs it.
        if (!Subject.isEmpty() && NewRoom)
            ChangeSubject(Subject);
        NewRoom = false;
        emit Configured();
    }, m_session.GenerateID());
    iq->SetType(QStringLiteral("set"));
    iq->SetDestination(RoomJID);
    iq->SetNamespace(IMConst::MucOwnerNS);
    TXMLTag* x = iq->Query()->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:data"));
    x->SetAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    // Adds one form field with a single value. It captures x, which belongs to the request, so it
    // can only be used before Send.
    const auto field = [x](const QString& var, const QString& value) {
        TXMLTag* f = x->AddTag(QStringLiteral("field"));
        f->SetAttribute(QStringLiteral("var"), var);
        f->AddBasicTag(QStringLiteral("value"), value);
    };
    // The room only takes a form that names its type; the standard fields
    // carry the password and the members-only switch.
    field(QStringLiteral("FORM_TYPE"), QStringLiteral("http://jabber.org/protocol/muc#roomconfig"));
    field(QStringLiteral("leave"), QStringLiteral("离开了这个会议"));
    field(QStringLiteral("join"), QStringLiteral("加入了这个会议"));
    field(QStringLiteral("将名字改为"), QStringLiteral("1"));
    field(QStringLiteral("subject"), QStringLiteral("1"));
    // The restrictions are sent only when wanted; with neither set the form says nothing about
    // members or a password.
    if (InviteOnly) {
        field(QStringLiteral("invitation"), QStringLiteral("1"));
        field(QStringLiteral("muc#roomconfig_membersonly"), QStringLiteral("1"));
    }
    if (!Password.isEmpty()) {
        field(QStringLiteral("password"), QStringLiteral("1"));
        field(QStringLiteral("secret"), Password);
        field(QStringLiteral("muc#roomconfig_passwordprotectedroom"), QStringLiteral("1"));
        field(QStringLiteral("muc#roomconfig_roomsecret"), Password);
    }
    iq->Send();
}

// Takes the new nick at once and keeps the old one in PrevNick until the room answers:
// PresenceEvent clears it on code 303, JoinError restores it on 409. An empty or unchanged nick is
// ignored, because it would leave PrevNick set with no change to wait for.
void TfrmRoom::ChangeNick(const QString& nick)
{
    if (nick.isEmpty() || nick == MyNick)
        return;
    PrevNick = MyNick;
    MyNick = nick;
    auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    presence->SetAttribute(QStringLiteral("to"), RoomJID + u'/' + nick);
    m_session.SendTag(std::move(presence));
}

// Only sends the request. Subject, label and title change when MessageEvent receives a message
// with the new subject.
void TfrmRoom::ChangeSubject(const QString& subject)
{
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    message->SetAttribute(QStringLiteral("to"), RoomJID);
    message->SetAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
    message->AddBasicTag(QStringLiteral("subject"), subject);
    message->AddBasicTag(QStringLiteral("body"), QStringLiteral("/me 把会议主题更改为: ") + subject);
    m_session.SendTag(std::move(message));
}

// Returns true when the text was a command. False makes SendInput send it as an ordinary message,
// which is how "/me waves" reaches the room; "/nick" without a name goes the same way.
bool TfrmRoom::TryCommand(const QString& text)
{
    static const QRegularExpression separator(QStringLiteral("[ \t\r\n]"));
    // Only the first blank splits the text: "/Kick ann bob" gives the command "/kick" and the
    // argument "ann bob", which selects two nicks. The argument keeps its case, as nicks are
    // compared exactly.
    const qsizetype end = text.indexOf(separator);
    const QString command = (end < 0 ? text : text.left(end)).toLower();
    const QString argument = end < 0 ? QString() : text.mid(end + 1);
    if (command == u"/clear") {
        MsgList()->clear();
    } else if (command == u"/help") {
        ShowSystemLine(QStringLiteral("/ commands: \r\n/clear\r\n/config\r\n/subject <subject>\r\n/invite <jid>\r\n/block <nick>\r\n"
                                      "/kick <nick>\r\n/ban <nick>\r\n/nick <nick>\r\n/voice <nick>"));
    } else if (command == u"/nick" && !argument.trimmed().isEmpty()) {
        ChangeNick(argument.trimmed());
    } else if (command == u"/config") {
        ConfigClick();
    } else if (command == u"/subject") {
        ChangeSubject(argument);
    } else if (command == u"/invite") {
        InviteClick(argument.split(separator, Qt::SkipEmptyParts));
    } else if (command == u"/kick" || command == u"/ban" || command == u"/voice" || command == u"/block") {
        // The commands work through the roster's selection, so the typed nicks are selected first
        // and the same handlers as in the menu do the rest.
        SelectNicks(argument.split(separator, Qt::SkipEmptyParts));
        if (command == u"/kick")
            KickClick();
        else if (command == u"/ban")
            BanClick();
        else if (command == u"/voice")
            VoiceClick();
        else
            BlockClick();
    } else {
        return false;
    }
    return true;
}

void TfrmRoom::SendInput()
{
    QString text = PlainBody(MsgOut());
    if (m_chat)
        CallChatPlugins([&] { m_chat->FireBeforeMessage(text); });
    // Tested after FireBeforeMessage, so it judges the text as the plugins leave it.
    if (text.isEmpty())
        return;
    if (text.startsWith(u'/') && TryCommand(text)) {
        // A command never reaches the base class's SendInput below, so the input is cleared here.
        MsgOut()->clear();
        return;
    }
    auto message = TJabberMessage::CreateMsg(RoomJID, QString(), text, QStringLiteral("groupchat"));
    message->ID = m_session.GenerateID();
    message->Nick = MyNick;
    message->Mine = true;
    message->SetRTF(MsgOut()->RTF());
    std::unique_ptr<TXMLTag> tag = message->GetTag();
    if (m_chat) {
        QString extra;
        // The extra XML must be added before the tag is moved into SendTag.
        CallChatPlugins([&] { extra = m_chat->FireAfterMessage(text); });
        if (!extra.isEmpty())
            tag->AddInsertedXML(extra);
    }
    // The room's echo shows the message.
    m_session.SendTag(std::move(tag));
    TfrmBaseChat::SendInput();
}

// Sends a text that does not come from the input box. Slash commands are not interpreted, so
// "/clear" would go out as plain text, and the input box is left alone.
void TfrmRoom::SendText(const QString& input, const QByteArray& rtf)
{
    if (input.isEmpty())
        return;
    QString text = input;
    if (m_chat)
        CallChatPlugins([&] { m_chat->FireBeforeMessage(text); });
    auto message = TJabberMessage::CreateMsg(RoomJID, QString(), text.trimmed(), QStringLiteral("groupchat"));
    message->ID = m_session.GenerateID();
    if (!rtf.isEmpty())
        message->SetRTF(rtf);
    std::unique_ptr<TXMLTag> tag = message->GetTag();
    TXMLTag* x = tag->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
    x->AddTag(QStringLiteral("composing"));
    m_session.SendTag(std::move(tag));
}

// Returns false only for Tab, which CompleteNick has handled. Any other key ends the completion,
// so the next Tab starts from the word as it then stands.
bool TfrmRoom::KeyTyped(QChar key)
{
    if (m_chat)
        CallChatPlugins([&] { m_chat->FireKeyPress(key); });
    if (key == u'\t') {
        CompleteNick();
        return false;
    }
    m_completing = false;
    m_completePrefix.clear();
    m_completeNext = 0;
    return true;
}

// Replaces the word at the end of the input with a matching nick; further Tabs step through the
// other matches. With ann and andy in the room, "hi an" has its word at position 3 and becomes "hi
// ann " with m_completeLength 4. The next Tab removes those 4 characters and inserts "andy ", and
// a third wraps round to ann.
void TfrmRoom::CompleteNick()
{
    QTextCursor cursor(MsgOut()->document());
    if (m_completing) {
        cursor.setPosition(m_completeStart);
        cursor.setPosition(m_completeStart + m_completeLength, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        const QString text = GetRichEditPlainText(MsgOut());
        const qsizetype blank = text.lastIndexOf(u' ');
        // Without a blank lastIndexOf gives -1, so the word starts at 0.
        m_completeStart = int(blank + 1);
        cursor.setPosition(m_completeStart);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        // The prefix is read before the removal, which also clears the selection. An empty prefix
        // matches everyone, so Tab after a blank offers all nicks in turn.
        m_completePrefix = cursor.selectedText().toLower().trimmed();
        cursor.removeSelectedText();
        m_completeNext = 0;
        m_completing = true;
    }
    // Drops one leading "@" and then one leading "+", so "@+Ann" is compared as "ann". The nick is
    // still inserted with its marks.
    const auto bare = [](QString nick) {
        if (nick.startsWith(u'@'))
            nick.remove(0, 1);
        if (nick.startsWith(u'+'))
            nick.remove(0, 1);
        return nick.toLower();
    };
    // The first pass runs from the last match to the end of the list, the second from the
    // beginning. A first pass that started at 0 has seen everyone, so the second is skipped.
    for (int pass = 0; pass < 2; ++pass) {
        const int from = m_completeNext;
        for (int i = from; i < int(m_members.size()); ++i) {
            const QString& nick = m_members[size_t(i)].second->Nick;
            if (!bare(nick).startsWith(m_completePrefix))
                continue;
            // At the start of the input the nick addresses someone and gets ": "; elsewhere a
            // blank follows.
            const QString inserted = nick + (m_completeStart == 0 ? QStringLiteral(": ") : QStringLiteral(" "));
            cursor.setPosition(m_completeStart);
            cursor.insertText(inserted);
            m_completeLength = int(inserted.size());
            m_completeNext = i + 1;
            MsgOut()->setTextCursor(cursor);
            return;
        }
        if (from == 0)
            break;
        m_completeNext = 0;
    }
    // Nothing matches: the word comes back in lower case.
    cursor.setPosition(m_completeStart);
    cursor.insertText(m_completePrefix);
    MsgOut()->setTextCursor(cursor);
    m_completing = false;
    m_completePrefix.clear();
    m_completeNext = 0;
}

// Rows are resolved by JID, so a row whose member no longer exists is skipped. The pointers hold
// only until the member list changes.
QList<TRoomMember*> TfrmRoom::SelectedMembers() const
{
    QList<TRoomMember*> members;
    for (const QListWidgetItem* item : m_lstRoster->selectedItems())
        if (TRoomMember* member = FindMember(item->data(Qt::UserRole).toString()))
            members << member;
    return members;
}

void TfrmRoom::SelectNicks(const QStringList& nicks)
{
    for (const QString& nick : nicks)
        for (int i = 0; i < m_lstRoster->count(); ++i)
            if (m_lstRoster->item(i)->data(Qt::UserRole).toString() == RoomJID + u'/' + nick)
                m_lstRoster->item(i)->setSelected(true);
}

// Collects the changes for several members in one request. fill writes a member's item and returns
// false to leave that member out; if all are left out, the request is dropped unsent.
void TfrmRoom::SendAdminItems(const QList<TRoomMember*>& members, const std::function<bool(const TRoomMember&, TXMLTag&)>& fill)
{
    TXMLTag* query = nullptr;
    std::unique_ptr<TXMLTag> iq = RoomSetRequest(m_session, RoomJID, kMucAdminNS, query);
    bool any = false;
    for (const TRoomMember* member : members) {
        TXMLTag item(QStringLiteral("item"));
        if (!fill(*member, item))
            continue;
        // item lives only for one round of the loop, so the request gets its own copy.
        query->AppendTag(TXMLTag::CreateCopy(item));
        any = true;
    }
    if (any)
        m_session.SendTag(std::move(iq));
}

void TfrmRoom::KickOrBan(bool ban)
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(QStringLiteral("请先选择要进行操作的用户"));
        return;
    }
    // Goes into the dialog as the suggestion and comes back as the user's text. If AskText returns
    // false, nothing is sent.
    QString reason = ban ? QStringLiteral("您被禁止加入该会议.") : QStringLiteral("您被请出会议.");
    const QString prompt = ban ? QStringLiteral("加入黑名单理由") : QStringLiteral("请出会议理由");
    if (!AskText(prompt, prompt, reason))
        return;
    SendAdminItems(members, [&](const TRoomMember& member, TXMLTag& item) {
        item.SetAttribute(QStringLiteral("nick"), member.Nick);
        // In the protocol, role "none" ends only the present visit, while affiliation "outcast"
        // also keeps the person from returning.
        if (ban)
            item.SetAttribute(QStringLiteral("affiliation"), QStringLiteral("outcast"));
        else
            item.SetAttribute(QStringLiteral("role"), QStringLiteral("none"));
        item.AddBasicTag(QStringLiteral("reason"), reason);
        return true;
    });
}

void TfrmRoom::KickClick()
{
    KickOrBan(false);
}

void TfrmRoom::BanClick()
{
    KickOrBan(true);
}

// Switches each selected member between participant and visitor, that is, grants or takes the
// right to speak. Other roles, such as moderator, are passed over; if only those are selected, no
// request goes out.
void TfrmRoom::VoiceClick()
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(QStringLiteral("请先选择要进行操作的用户"));
        return;
    }
    SendAdminItems(members, [](const TRoomMember& member, TXMLTag& item) {
        if (member.Role != u"participant" && member.Role != u"visitor")
            return false;
        item.SetAttribute(QStringLiteral("nick"), member.Nick);
        item.SetAttribute(QStringLiteral("role"), member.Role == u"participant" ? QStringLiteral("visitor") : QStringLiteral("participant"));
        return true;
    });
}

// Blocking is local and switches each selected member on its own; the room is not told. The real
// state waits in SavedShow, which PresenceEvent keeps up to date, so unblocking can put it back.
void TfrmRoom::BlockClick()
{
    const QList<TRoomMember*> members = SelectedMembers();
    if (members.isEmpty()) {
        ShowRoomToast(QStringLiteral("请先选择要进行操作的用户"));
        return;
    }
    for (TRoomMember* member : members) {
        if (member->Show == kBlocked) {
            member->Show = member->SavedShow;
        } else {
            member->SavedShow = member->Show;
            member->Show = kBlocked;
        }
    }
    RefreshList();
}

void TfrmRoom::PluginMenuClick(QAction* item)
{
    if (m_chat)
        CallChatPlugins([&] { m_chat->FireMenu(item); });
}

// Emptying the queue after writing keeps a second call from storing the same messages again.
void TfrmRoom::WriteLog()
{
    if (!LogQueue.isEmpty()) {
        WriteXMLLog(m_session, RoomJID, LogQueue);
        LogQueue.clear();
    }
}

void TfrmRoom::closeEvent(QCloseEvent* event)
{
    WriteLog();
    // The log is now written up to this moment, so older messages that the room replays are
    // skipped by MessageEvent.
    LastLogTime = StampOf(QDateTime::currentDateTime()).toLongLong();
    // A fixed room stays as a hidden window while connected.
    if (FixedRoom && m_session.Active() && FindRoomWindow(RoomJID) == this && !m_closing) {
        // An ignored event also stops the deletion on close. The destructor does not run, no leave
        // is sent, and the hidden window goes on receiving messages. Only the window registered
        // for the room may do this; a duplicate closes normally.
        event->ignore();
        hide();
        return;
    }
    TfrmBaseChat::closeEvent(event);
}
