/*
 * Keeps the contacts, groups, bookmarks and rooms of one session in step with the server. Fetch
 * asks for roster and rooms, and the answers, later pushes and presences arrive through callbacks
 * that update the lists and fire session events for the rest of the program. Group names are
 * compared without regard to case: Groups holds the spelling to show, while m_groupMembers is
 * keyed by the folded name and records who is in a group and online. Bookmarks change locally
 * first and are then sent to the server as a whole list.
 */
#include "TJabberRoster.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberIQ.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TXMLStream.h"
#include "TXMLTag.h"
#include "StanzaErrors.h"

#include <algorithm>

namespace {

template <typename T>
T* FindKeyed(const std::vector<std::pair<QString, std::unique_ptr<T>>>& list, const QString& key, Qt::CaseSensitivity cs)
{
    // A linear search in list order. The result is still owned by the list, and null means there
    // is no such key.
    for (const auto& [k, value] : list)
        if (k.compare(key, cs) == 0)
            return value.get();
    return nullptr;
}

} // namespace

QString GroupKey(const QString& name)
{
    // "Work" and "WORK" both give "work", so they share one entry in m_groupMembers. Lookups there
    // must go through this function.
    return name.toCaseFolded();
}

bool SameGroup(const QString& a, const QString& b)
{
    // Qt's case-insensitive comparison folds case as toCaseFolded does:
    // the same rule as the key, without making two strings.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

qsizetype IndexOfGroup(const QStringList& groups, const QString& name)
{
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (SameGroup(groups[i], name))
            return i;
    return -1;
}

bool RenameGroupIn(QStringList& groups, const QString& old, const QString& name)
{
    // Building a new list merges groups when the new name is already taken: in "Work", "Friends",
    // renaming "Friends" to "work" leaves only "Work", the spelling met first.
    QStringList renamed;
    for (const QString& group : groups) {
        const QString kept = SameGroup(group, old) ? name : group;
        if (IndexOfGroup(renamed, kept) < 0)
            renamed << kept;
    }
    // This comparison respects case, so a rename from "work" to "Work" still counts as a change.
    if (renamed == groups)
        return false;
    groups = renamed;
    return true;
}

void TRosterGroupMembers::Add(const QString& jid, bool online)
{
    // A JID already present keeps its online flag; the argument counts only for a new one.
    if (Contains(jid))
        return;
    Jids.append(jid);
    Online.insert(jid, online);
}

void TRosterGroupMembers::Remove(const QString& jid)
{
    // Jids keeps the order and Online the state of the same set of members, so both must change
    // together. The list is searched only when the map knew the JID.
    if (Online.remove(jid))
        Jids.removeOne(jid);
}

TJabberRoster::TJabberRoster(TJabberSession& session) : m_session(session)
{
    // Both callbacks capture this object, so the destructor must unregister them before it goes.
    m_pushListener = m_session.RegisterCallback(QStringLiteral("/packet/iq/query[@xmlns=\"%1\"]").arg(IMConst::RosterNS),
                                                [this](const QString&, TXMLTag* tag) { RosterPushCallback(tag); });
    m_presListener = m_session.RegisterPresenceCallback(
        TPresenceCallback([this](const QString& event, TXMLTag*, TJabberPres* presence) { PresCallback(event, presence); }));
}

TJabberRoster::~TJabberRoster()
{
    m_session.UnRegisterCallback(m_pushListener);
    m_session.UnRegisterCallback(m_presListener);
}

// --- Fetching --------------------------------------------------------------

void TJabberRoster::Fetch()
{
    // Starts over: answers are accepted again, the retry count begins at 0 and a retry still
    // waiting is dropped. Retries call SendFetch alone, so they neither reset the count nor ask
    // for the rooms again.
    m_fetched = false;
    m_failedFetches = 0;
    m_retryTicker.reset();
    SendFetch();
    FetchRooms();
}

void TJabberRoster::SendFetch()
{
    TJabberIQ::SendGet(m_session, IMConst::RosterNS, IMConst::RosterTimeoutSeconds,
                       [this](const QString& event, TXMLTag* tag) { RosterCallback(event, tag); });
}

void TJabberRoster::FetchRooms()
{
    TJabberIQ::SendGet(m_session, IMConst::RoomNS, IMConst::RosterTimeoutSeconds,
                       [this](const QString& event, TXMLTag* tag) { RoomsCallback(event, tag); });
}

void TJabberRoster::RetryOrEnd()
{
    // Asking again at once, for ever, would hammer a server that cannot
    // answer; a few tries with growing pauses, then an empty roster.
    if (m_failedFetches >= IMConst::RosterFetchRetries) {
        // Start and end are fired even without a roster, so that whoever waits for the end of the
        // fetch is not left waiting.
        m_session.FireEvent(IMConst::EvRosterStart, nullptr);
        m_session.FireEvent(IMConst::EvRosterEnd, nullptr);
        return;
    }
    // The pause doubles with each failure: 1 tick, then 2, then 4, each IQTickMs long. The shift
    // must use the count before it is raised, or the first pause would be 2 ticks.
    m_retryWait = 1 << m_failedFetches;
    ++m_failedFetches;
    m_retryTicker = m_session.CreateTicker();
    m_retryTicker->Start(IMConst::IQTickMs, [this] {
        if (--m_retryWait > 0)
            return;
        // Stopped but not destroyed, because this code is running from the ticker's own callback.
        m_retryTicker->Stop();
        // The session may have ended, or a late answer to an earlier query may have filled the
        // roster, while the ticker was running.
        if (m_session.Active() && !m_fetched)
            SendFetch();
    });
}

void TJabberRoster::RosterCallback(const QString& event, TXMLTag* tag)
{
    // A retry can leave two queries under way; once one has been taken, the other must not fill
    // the roster a second time.
    if (m_fetched)
        return;
    if (event == IMConst::IQTimeoutEvent || !tag) {
        // When the session is no longer active there is nobody to ask, so neither a retry nor the
        // closing events follow.
        if (m_session.Active())
            RetryOrEnd();
        return;
    }
    if (tag->GetAttribute(QStringLiteral("type")) == u"error") {
        // Only 404 is treated as passing and tried again; another error ends the fetch at once
        // with an empty roster.
        if (StanzaErrorCode(*tag) == 404) {
            RetryOrEnd();
        } else {
            m_session.FireEvent(IMConst::EvRosterStart, nullptr);
            m_session.FireEvent(IMConst::EvRosterEnd, nullptr);
        }
        return;
    }
    m_session.FireEvent(IMConst::EvRosterStart, tag);
    const QString ownBare = m_session.BareJID().toLower();
    for (TXMLTag* element : tag->QueryXPTags(QStringLiteral("/iq/query/item"))) {
        const QString jid = element->GetAttribute(QStringLiteral("jid")).trimmed();
        if (jid.isEmpty())
            continue;
        // The user's own account is added below, once.
        if (TJabberID(jid).Jid().toLower() == ownBare)
            continue;
        // A contact already known is parsed again in place, so pointers to it held elsewhere stay
        // good over a second fetch. Only a new one is held by "created" until StoreItem takes it.
        TJabberRosterItem* item = Find(jid);
        std::unique_ptr<TJabberRosterItem> created;
        if (!item) {
            created = std::make_unique<TJabberRosterItem>(&m_session);
            item = created.get();
        }
        item->Parse(*element);
        CheckGroups(*item);
        if (created)
            StoreItem(std::move(created));
        m_session.FireRosterEvent(IMConst::EvRosterItem, element, item);
    }
    // The own account is made up as a contact of its bare address, with no groups. GetGroupItems
    // therefore lists it among the other contacts, and only while another resource of the account
    // is online.
    TXMLTag own(QStringLiteral("item"));
    own.SetAttribute(QStringLiteral("jid"), TJabberID(m_session.FullJID()).Jid());
    own.SetAttribute(QStringLiteral("subscription"), QStringLiteral("both"));
    own.SetAttribute(QStringLiteral("name"), m_session.Username());
    auto ownItem = std::make_unique<TJabberRosterItem>(&m_session);
    ownItem->Parse(own);
    TJabberRosterItem* stored = StoreItem(std::move(ownItem));
    m_session.FireRosterEvent(IMConst::EvRosterItem, &own, stored);
    m_session.FireEvent(IMConst::EvRosterEnd, nullptr);
    // Set only on this path, so after a timeout or an error a late good answer is still taken.
    m_fetched = true;
}

// --- Pushes and presence ---------------------------------------------------

void TJabberRoster::RosterPushCallback(TXMLTag* tag)
{
    // The registered path has no type in it and also matches the answers to roster queries, which
    // RosterCallback handles; only "set" is a push.
    if (tag->GetAttribute(QStringLiteral("type")) != u"set")
        return;
    TXMLTag* query = tag->GetFirstTag(QStringLiteral("query"));
    if (!query)
        return;
    // Only the user's own server may change the roster (RFC 6121 2.1.6): a
    // push from anyone else is ignored.
    const QString from = tag->GetAttribute(QStringLiteral("from"));
    // A push without "from" counts as the own server's. The full address is compared with the own
    // bare one, so a sender with a resource is refused, even one of the same account.
    if (!from.isEmpty() && TJabberID(from).Full().toLower() != m_session.BareJID().toLower())
        return;
    for (const TXMLTag* element : query->QueryTags(QStringLiteral("item"))) {
        const QString jid = element->GetAttribute(QStringLiteral("jid")).trimmed();
        if (jid.isEmpty())
            continue;
        TJabberRosterItem* item = Find(jid);
        if (item) {
            // The contact leaves its old groups before Parse replaces the list that names them;
            // afterwards nothing would tell where to remove it. CheckGroups then files it under
            // the new ones, and since it was taken out, its online flag is set afresh.
            for (const QString& group : std::as_const(item->Groups))
                if (auto it = m_groupMembers.find(GroupKey(group)); it != m_groupMembers.end())
                    it->Remove(item->JabberID.Full());
        } else {
            auto created = std::make_unique<TJabberRosterItem>(&m_session);
            created->JabberID = TJabberID(jid);
            item = StoreItem(std::move(created));
        }
        item->Parse(*element);
        CheckGroups(*item);
        // Fired before the removal, so that listeners can still read the contact and see "remove"
        // as its subscription. They must not keep the pointer in that case.
        m_session.FireRosterEvent(IMConst::EvRosterItem, tag, item);
        if (item->Subscription == u"remove")
            m_items.Remove(item);
    }
    // One answer confirms the whole push, however many items it had, and repeats its id so that
    // the server can match the two. Pushes ignored above get none.
    auto result = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    result->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    result->SetAttribute(QStringLiteral("id"), tag->GetAttribute(QStringLiteral("id")));
    m_session.SendTag(std::move(result));
}

void TJabberRoster::PresCallback(const QString& event, TJabberPres* presence)
{
    const bool online = event == IMConst::EvPresOnline;
    if ((!online && event != IMConst::EvPresOffline) || !presence)
        return;
    const QString bare = presence->FromJID().Jid();
    // Roster entries are normally bare addresses; the second search finds one stored together with
    // its resource.
    TJabberRosterItem* item = Find(bare);
    if (!item)
        item = Find(presence->FromJID().Full());
    if (!item)
        return;
    // A contact stays online while any of its resources is: the one that
    // left has been removed from the database already.
    const bool nowOnline = online || m_session.PPDB().FindPres(bare, QString()) != nullptr;
    const QString member = item->JabberID.Full();
    for (const QString& group : std::as_const(item->Groups)) {
        const QString key = GroupKey(group);
        auto it = m_groupMembers.find(key);
        if (it == m_groupMembers.end()) {
            // Going offline creates neither a group entry nor a member; only an online presence
            // does.
            if (!online)
                continue;
            it = m_groupMembers.insert(key, {});
        }
        if (!it->Contains(member)) {
            if (!online)
                continue;
            it->Add(member, false);
        }
        // Uses nowOnline, not the event: when the phone of a contact signs off while the desktop
        // is still on, the flag stays true.
        it->Online[member] = nowOnline;
    }
}

// --- Contacts and groups ---------------------------------------------------


std::vector<TJabberRosterItem*> TJabberRoster::GetGroupItems(const QString& group, bool onlineOnly) const
{
    std::vector<TJabberRosterItem*> items;
    const QString full = m_session.FullJID();
    const QString bare = m_session.BareJID();
    const bool others = group == IMConst::OtherContactsGroup;
    for (int i = 0; i < Count(); ++i) {
        TJabberRosterItem* item = Items(i);
        const TJabberID& jid = item->JabberID;
        // Leaves out this very session. The own account under its bare address passes here and is
        // dropped below unless another resource is online.
        if (jid.Full() == full)
            continue;
        const bool online = IsItemOnline(*item);
        if (!online && jid.Jid() == bare)
            continue;
        // An address without a user part is a server or service, not a person. A contact marked
        // "remove" is on its way out.
        if (jid.User().isEmpty() || item->Subscription == u"remove")
            continue;
        // A contact may be in several groups and is then returned for each of them. One without a
        // group belongs to the other-contacts group, which must be asked for in its exact
        // spelling.
        const bool member = IndexOfGroup(item->Groups, group) >= 0 || (others && item->Groups.isEmpty());
        if (member && (!onlineOnly || online))
            items.push_back(item);
    }
    return items;
}

bool TJabberRoster::IsItemOnline(const TJabberRosterItem& item) const
{
    const QString bare = item.JabberID.Jid();
    if (bare.compare(m_session.BareJID(), Qt::CaseInsensitive) != 0)
        return item.IsOnline();
    const TJabberPPDB::PresList* list = m_session.PPDB().FindJIDList(bare);
    if (!list)
        return false;
    // For the own account, the presence of this session does not count: with only this resource in
    // the list the answer is false, with a second one it is true.
    return std::any_of(list->begin(), list->end(),
                       [&](const auto& pres) { return pres->FromJID().Resource() != m_session.Resource(); });
}

int TJabberRoster::GroupCount(const QString& group, bool onlineOnly) const
{
    return int(GetGroupItems(group, onlineOnly).size());
}

const TRosterGroupMembers* TJabberRoster::GetGroupMembers(const QString& group) const
{
    const auto it = m_groupMembers.constFind(GroupKey(group));
    // Null means that nobody was ever filed under the group. The pointer leads into
    // m_groupMembers, so use it at once and do not keep it across changes to the roster.
    return it == m_groupMembers.constEnd() ? nullptr : &*it;
}

void TJabberRoster::AddGroup(const QString& name)
{
    // Every other spelling of the name goes (a list from an older profile
    // may hold more than one); the name stays or comes in as given.
    Groups.removeIf([&](const QString& g) { return g != name && SameGroup(g, name); });
    // The binary search needs Groups to be sorted by plain string order, where capitals come
    // before small letters, and inserting at its result keeps it so. With "Family" and "work"
    // present, adding "Work" first drops "work" and leaves "Family", "Work".
    if (!Groups.contains(name))
        Groups.insert(std::lower_bound(Groups.begin(), Groups.end(), name), name);
}

void TJabberRoster::SetGroups(const QStringList& names)
{
    Groups.clear();
    // The first spelling in the list wins here, whereas AddGroup alone would let the last one
    // replace it.
    for (const QString& name : names)
        if (IndexOfGroup(Groups, name) < 0)
            AddGroup(name);
}

QString TJabberRoster::GroupName(const QString& name) const
{
    const qsizetype at = IndexOfGroup(Groups, name);
    // Gives the spelling already in use, or the name as passed when the group is not known.
    return at < 0 ? name : Groups[at];
}

void TJabberRoster::CheckGroups(const TJabberRosterItem& item)
{
    // A contact re-filed by a push is as online as before: the presence
    // database knows.
    const bool online = item.IsOnline();
    for (const QString& group : item.Groups) {
        AddGroup(group);
        // The index operator creates the entry for a new group. Add leaves a member that is
        // already there untouched.
        m_groupMembers[GroupKey(group)].Add(item.JabberID.Full(), online);
    }
}

void TJabberRoster::AddItem(const QString& jid, const QString& nickname, const QString& mobile, bool subscribe,
                            const QString& group, AddItemAnswer answered)
{
    // The answer arrives later, so the callback takes copies of its values and refers to the
    // session, not to this roster.
    TJabberSession& session = m_session;
    auto* iq = new TJabberIQ(
        session, IMConst::AddItemTimeoutSeconds,
        [&session, jid, subscribe, answered = std::move(answered)](const QString& event, TXMLTag* tag) {
            if (event == IMConst::IQTimeoutEvent || !tag) {
                if (answered)
                    answered(IMConst::AddItemNoAnswerText);
                return;
            }
            const QString type = tag->GetAttribute(QStringLiteral("type"));
            const bool taken = type == u"result" || type == u"set";
            // The subscription request waits until the server has accepted the entry; a refused or
            // unanswered one asks the contact for nothing.
            if (taken && subscribe)
                SendSubscribe(jid, session);
            if (!answered)
                return;
            if (taken) {
                // An empty string tells the caller that it worked; a refusal or a timeout passes a
                // text to show.
                answered(QString());
                return;
            }
            const TXMLTag* error = tag->GetFirstTag(QStringLiteral("error"));
            const QString why = error ? StanzaErrorText(*error) : QString();
            // Without a readable reason the type of the answer, such as "error", stands in for it.
            answered(IMConst::AddItemRefusedText.arg(why.isEmpty() ? type : why));
        },
        session.GenerateID());
    iq->SetType(QStringLiteral("set"));
    iq->SetNamespace(IMConst::RosterNS);
    TXMLTag* item = iq->Query()->AddTag(QStringLiteral("item"));
    item->SetAttribute(QStringLiteral("jid"), jid);
    item->SetAttribute(QStringLiteral("name"), nickname);
    if (!mobile.isEmpty())
        item->SetAttribute(QStringLiteral("mobile"), mobile);
    if (!group.isEmpty())
        item->AddBasicTag(QStringLiteral("group"), group);
    iq->Send();
}

// --- Bookmarks -------------------------------------------------------------

TJabberBookmark* TJabberRoster::FindBookmark(const QString& key) const
{
    return FindKeyed(m_bookmarks, key, Qt::CaseInsensitive);
}

void TJabberRoster::AddBookmark(const QString& key, std::unique_ptr<TJabberBookmark> bookmark)
{
    TJabberBookmark* stored = FindBookmark(key);
    if (stored) {
        // A known key keeps its object and only takes over the values, so pointers from
        // FindBookmark stay good. Keys differing only in case are the same bookmark.
        stored->Assign(*bookmark);
    } else {
        stored = bookmark.get();
        m_bookmarks.emplace_back(key, std::move(bookmark));
    }
    SaveBookmarks();
    FireBookmark(*stored);
}

void TJabberRoster::RemoveBookmark(const QString& key)
{
    const auto it = std::find_if(m_bookmarks.begin(), m_bookmarks.end(),
                                 [&](const auto& p) { return p.first.compare(key, Qt::CaseInsensitive) == 0; });
    if (it != m_bookmarks.end()) {
        // The event needs the data of the bookmark, so it is built and fired before the entry is
        // erased.
        TXMLTag element(QStringLiteral("bm-delete"));
        it->second->AddToTag(element);
        m_session.FireEvent(IMConst::EvDelBookmark, &element);
        m_bookmarks.erase(it);
    }
    SaveBookmarks();
}

void TJabberRoster::UpdateBookmark(const TJabberBookmark& bookmark)
{
    // The list is what gets saved, so the argument should be a bookmark already in it and changed
    // in place; any other would be announced but not stored.
    SaveBookmarks();
    FireBookmark(bookmark);
}

void TJabberRoster::FireBookmark(const TJabberBookmark& bookmark)
{
    TXMLTag element(QStringLiteral("bm"));
    bookmark.AddToTag(element);
    m_session.FireEvent(IMConst::EvRosterBookmark, &element);
}

void TJabberRoster::TakeStoredBookmarks(const TXMLTag& storage)
{
    for (const TXMLTag* element : storage.ChildTags()) {
        auto bookmark = std::make_unique<TJabberBookmark>(*element);
        const QString key = bookmark->JID.Jid();
        // Entries without a JID are skipped, and a bookmark already in the list wins over the
        // stored one. This neither fires events nor writes back to the server.
        if (key.isEmpty() || FindBookmark(key))
            continue;
        m_bookmarks.emplace_back(key, std::move(bookmark));
    }
}

void TJabberRoster::SaveBookmarks()
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), m_session.GenerateID());
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::PrivateNS);
    TXMLTag* storage = query->AddTag(QStringLiteral("storage"));
    storage->SetAttribute(QStringLiteral("xmlns"), IMConst::BookmarksNS);
    // A "set" in private storage replaces the stored element as a whole, so each save must carry
    // the full list; sending only the changed bookmark would lose the rest.
    for (const auto& [key, bookmark] : m_bookmarks)
        bookmark->AddToTag(*storage);
    m_session.SendTag(std::move(iq));
}

// --- Rooms -----------------------------------------------------------------

TJabberRoom* TJabberRoster::FindRoom(const QString& jid) const
{
    // RoomsCallback stores its keys in lower case, so lowering the argument once makes an exact
    // comparison enough.
    return FindKeyed(m_rooms, jid.toLower(), Qt::CaseSensitive);
}

void TJabberRoster::RoomsCallback(const QString& event, TXMLTag* tag)
{
    if (event == IMConst::IQTimeoutEvent || !tag || tag->GetAttribute(QStringLiteral("type")) != u"result")
        return;
    const TXMLTag* query = tag->QueryXPTag(QStringLiteral("/iq/query"));
    if (!query)
        return;
    for (const TXMLTag* element : query->ChildTags()) {
        const QString key = element->GetAttribute(QStringLiteral("jid")).trimmed().toLower();
        if (key.isEmpty())
            continue;
        auto room = std::make_unique<TJabberRoom>(*element);
        const auto it = std::find_if(m_rooms.begin(), m_rooms.end(), [&](const auto& p) { return p.first == key; });
        // A room listed again is replaced by a new object in the same place; pointers to the old
        // one and to its members end here.
        if (it != m_rooms.end())
            it->second = std::move(room);
        else
            m_rooms.emplace_back(key, std::move(room));
    }
    // One event stands for the whole list and carries no tag, so listeners read the rooms from the
    // roster.
    if (!m_rooms.empty())
        m_session.FireEvent(IMConst::EvRosterRoom, nullptr);
}

void TJabberRoster::Clear()
{
    m_items.Clear();
    m_groupMembers.clear();
    m_bookmarks.clear();
    m_rooms.clear();
    Groups.clear();
    // Drops a waiting retry as well, which could otherwise ask for the roster again after it was
    // emptied.
    m_retryTicker.reset();
}
