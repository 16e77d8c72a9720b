#pragma once

#include "TJabberBookmark.h"
#include "TJabberRoom.h"
#include "TJabberRosterItem.h"
#include "TRosterItemList.h"
#include "TTicker.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TJabberPres;
class TJabberSession;
class TXMLTag;

// Group names are one rule everywhere: letter case does not tell groups
// apart ("Team" and "team" are one group), and the group takes the spelling
// it was last given. Every comparison, lookup and key of a group name goes
// through these.
QString GroupKey(const QString& name);
bool SameGroup(const QString& a, const QString& b);
// The position of the group in the list, -1 when none.
qsizetype IndexOfGroup(const QStringList& groups, const QString& name);
// Every spelling of `old` in the list becomes `name`, kept once; true when
// the list changed.
bool RenameGroupIn(QStringList& groups, const QString& old, const QString& name);

// The members of one group, in the order they joined it, each marked
// online while any resource of the contact is.
struct TRosterGroupMembers
{
    QStringList Jids;
    QHash<QString, bool> Online;

    bool Contains(const QString& jid) const { return Online.contains(jid); }
    void Add(const QString& jid, bool online);
    void Remove(const QString& jid);
};

// The user's contact list as the server keeps it (RFC 6121), the groups with
// who of each is online, the conference bookmarks kept on the server, and
// the rooms the server lists through "zarn:iq:room". Every change is told
// through "/roster" events. GUI thread only.
class TJabberRoster
{
public:
    // Listens for roster pushes and presence events of the session.
    explicit TJabberRoster(TJabberSession& session);
    ~TJabberRoster();
    TJabberRoster(const TJabberRoster&) = delete;
    TJabberRoster& operator=(const TJabberRoster&) = delete;

    // Asks the server for the roster (180 s), then for the rooms.
    void Fetch();
    void FetchRooms();
    bool Fetched() const { return m_fetched; }

    // The contact of that JID text (any case), nullptr when none.
    TJabberRosterItem* Find(const QString& jid) const { return m_items.Find(jid); }
    // By position, nullptr out of range.
    TJabberRosterItem* Items(int index) const { return m_items.Items(index); }
    int Count() const { return m_items.Count(); }
    // Stores a contact under its JID (replacing one stored there) and returns it.
    TJabberRosterItem* StoreItem(std::unique_ptr<TJabberRosterItem> item) { return m_items.Store(std::move(item)); }

    // The contacts the group lists, in roster order: never the user, servers
    // or contacts being removed; "其他联系人" also takes contacts without a group.
    std::vector<TJabberRosterItem*> GetGroupItems(const QString& group, bool onlineOnly) const;
    int GroupCount(const QString& group, bool onlineOnly) const;
    // Whether the contact counts as online in its groups: some resource is
    // present; for the user's own account a resource other than this
    // session's, as the server echoes the session's own presence.
    bool IsItemOnline(const TJabberRosterItem& item) const;
    const TRosterGroupMembers* GetGroupMembers(const QString& group) const;
    // Adds the group, or gives a group of that name in another spelling
    // this one: a push that changes a group's case leaves one group.
    void AddGroup(const QString& name);
    // The list as the profile kept it, one entry a group.
    void SetGroups(const QStringList& names);
    // The spelling the list holds for the group, else the name as given.
    QString GroupName(const QString& name) const;
    void CheckGroups(const TJabberRosterItem& item);

    // Adds a contact on the server (15 s) and, with `subscribe`, asks for its
    // presence. `answered`, when given, learns the outcome once: an empty
    // text when the server took the contact, else why not.
    using AddItemAnswer = std::function<void(const QString& refusal)>;
    void AddItem(const QString& jid, const QString& nickname, const QString& mobile, bool subscribe, const QString& group,
                 AddItemAnswer answered = {});

    // Bookmarks: stored on the server in full after every change.
    void AddBookmark(const QString& key, std::unique_ptr<TJabberBookmark> bookmark);
    void RemoveBookmark(const QString& key);
    void UpdateBookmark(const TJabberBookmark& bookmark);
    void SaveBookmarks();
    void FireBookmark(const TJabberBookmark& bookmark);
    TJabberBookmark* FindBookmark(const QString& key) const;
    const std::vector<std::pair<QString, std::unique_ptr<TJabberBookmark>>>& Bookmarks() const { return m_bookmarks; }
    // Takes the bookmarks of the server's storage element that the list
    // lacks, keyed by bare JID, without storing them again: saving writes
    // the whole list, so the stored ones must be known before the first
    // change of a session or they would be lost.
    void TakeStoredBookmarks(const TXMLTag& storage);

    TJabberRoom* FindRoom(const QString& jid) const;
    const std::vector<std::pair<QString, std::unique_ptr<TJabberRoom>>>& Rooms() const { return m_rooms; }

    void Clear();

    // Group names, sorted, without duplicates: the contact list keeps them
    // between sessions through the profile, so empty groups survive.
    QStringList Groups;

private:
    void SendFetch();
    void RosterCallback(const QString& event, TXMLTag* tag);
    void RetryOrEnd();
    void RosterPushCallback(TXMLTag* tag);
    void PresCallback(const QString& event, TJabberPres* presence);
    void RoomsCallback(const QString& event, TXMLTag* tag);

    TJabberSession& m_session;
    TRosterItemList m_items;
    QHash<QString, TRosterGroupMembers> m_groupMembers;
    std::vector<std::pair<QString, std::unique_ptr<TJabberBookmark>>> m_bookmarks;
    std::vector<std::pair<QString, std::unique_ptr<TJabberRoom>>> m_rooms;
    bool m_fetched = false;
    int m_failedFetches = 0;
    std::unique_ptr<TTicker> m_retryTicker;
    int m_retryWait = 0;
    int m_pushListener = -1;
    int m_presListener = -1;
};
