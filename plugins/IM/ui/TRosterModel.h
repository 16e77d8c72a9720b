#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class TJabberPres;
class TJabberRoom;
class TJabberRosterItem;
class TJabberSession;

// The rows of the contact list over the session's roster and presences: a
// header per group ("name(online/all)"), under an expanded header one row
// per contact shown in it or the grey placeholder, and the rooms header
// "我的群组" with its rooms, always first. The rows are kept in the list's
// order at every change; a contact's change moves only its own rows, and
// the group counts are kept as contacts change, so a flood of presences
// costs no more per presence than a binary search. GUI thread only.
class TRosterModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class RowKind { GroupHeader, Placeholder, RoomsHeader, Contact, Room };
    enum Role {
        KindRole = Qt::UserRole + 1,  // RowKind as int
        StateIndexRole,               // 0 headers and placeholders, 1 contacts and rooms
        ImageIndexRole,               // index into ImgLst24b, -1 none
        FirstSubItemRole,             // group name of a header, display name or room title
        SecondSubItemRole,            // group of a contact or placeholder, "rooms"
        JidRole,                      // bare JID of a contact, room JID
    };
    static inline const QString RoomsKey = QStringLiteral("rooms");
    static inline const QString PlaceholderText = QStringLiteral("将联系人拖到该组中");
    static inline const QString RoomsCaption = QStringLiteral("我的群组");
    // Drags of contacts carry the model's token under this format: a drop
    // target of this process tells them by it from drags of other lists or
    // programs.
    static inline const QString ContactsMimeType = QStringLiteral("application/x-zarn-contacts");

    explicit TRosterModel(TJabberSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    const QByteArray& DragToken() const { return m_dragToken; }

    // Rows.
    RowKind Kind(int row) const;
    int StateIndex(int row) const;
    QString FirstSubItem(int row) const;
    QString SecondSubItem(int row) const;
    // The contact of a contact row, the room of a room row; nullptr otherwise.
    TJabberRosterItem* Item(int row) const;
    TJabberRoom* Room(int row) const;
    // What the row shows and its picture.
    QString Text(int row) const;
    int ImageIndex(int row) const;
    // Row of the header of that group (-1 none), of the rooms header (-1 none).
    int HeaderRow(const QString& group) const;
    int RoomsHeaderRow() const;
    bool IsExpanded(const QString& group) const;
    bool RoomsExpanded() const;

    // Group rows.
    void AddGroupHeader(const QString& group);
    void ExpandGroup(const QString& group);
    void CollapseGroup(const QString& group);
    void UpdateGroup(const QString& group);
    void DeleteGroup(const QString& group);
    // The rooms header at row 0 (once) and the rooms under it.
    void AddRoomsHeader();
    void ExpandRooms();
    void CollapseRooms();
    // A contact changed (roster push, presence, card): its counts and rows
    // follow. A contact the roster is about to drop loses its rows. Gives
    // the groups (GroupKey) the contact has left since the last change.
    QStringList RefreshItem(TJabberRosterItem* item);
    // Whether a header shows the group, or another spelling of it (headers
    // list the contacts of a group without regard to case), and their names.
    bool HasHeaderFor(const QString& group) const;
    QStringList HeadersFor(const QString& group) const;
    // Deletes every row and forgets every contact.
    void Clear();
    // Many changes at once: one reset at the end instead of a signal each.
    // Builds every row anew from the roster: the rooms header first when
    // asked (expanded as it was), a header per group name, and the rows of
    // the expanded groups: all, or all but the first header row.
    enum class Expand { None, All, AllButFirst };
    void Rebuild(const QStringList& groups, bool roomsHeader, Expand expand);

    // Contacts of the group in the way TJabberRoster::GroupCount counts them,
    // kept as contacts change.
    int GroupCount(const QString& group, bool onlineOnly) const;

    // Preferences the rows depend on.
    void SetOnlyOnline(bool onlyOnline) { m_onlyOnline = onlyOnline; }
    bool OnlyOnline() const { return m_onlyOnline; }
    void SetInlineStatus(bool inlineStatus);
    bool InlineStatus() const { return m_inlineStatus; }

    TJabberSession& Session() const { return m_session; }

private:
    struct Row
    {
        RowKind kind = RowKind::GroupHeader;
        QString key;   // second sub-item; a header's group name
        QString name;  // first sub-item of contacts and rooms
        QString jid;   // ties between equal names
        bool presence = false;
        bool expanded = false;  // headers
        TJabberRosterItem* item = nullptr;
        TJabberRoom* room = nullptr;
    };
    struct Counts
    {
        int all = 0;
        int online = 0;
    };
    // What the model last knew of a contact: the groups it was counted in
    // and the sort fields of its rows.
    struct ItemInfo
    {
        QStringList counted;  // group keys (GroupKey)
        QStringList groups;   // keys of its groups, counted or not
        bool online = false;
        QString name;
        bool presence = false;
        QStringList rowGroups;  // header names it has a row under
    };

    bool Less(const Row& a, const Row& b) const;
    int Rank(const Row& row) const;
    int LowerBound(const Row& row) const;
    void InsertRow(const Row& row);
    void RemoveRows(int first, int count);
    int FindContactRow(const QString& group, const TJabberRosterItem* item) const;
    int GroupEnd(int headerRow) const;
    // The rows a group shows: its contacts, or the placeholder.
    std::vector<Row> GroupRows(const QString& group);
    void InsertGroupRows(const QString& group);
    void ForgetRows(const QString& group);
    void MoveContactRow(int row, const Row& updated);
    void PlaceholderCheck(const QString& group);
    void RecountAll();
    bool Eligible(const TJabberRosterItem& item, bool online) const;
    bool ShownIn(const TJabberRosterItem& item, bool online, const QString& lowerGroup) const;
    static QStringList MemberGroups(const TJabberRosterItem& item);
    void Recount(TJabberRosterItem* item, ItemInfo& info, bool eligible, bool online);
    void HeaderChanged(const QString& lowerGroup);
    Row ContactRow(const QString& group, TJabberRosterItem* item) const;
    const TJabberPres* Presence(const TJabberRosterItem& item) const;

    TJabberSession& m_session;
    std::vector<Row> m_rows;
    QHash<TJabberRosterItem*, ItemInfo> m_items;
    QHash<QString, Counts> m_counts;                      // group key
    QHash<QString, QSet<TJabberRosterItem*>> m_members;  // group key
    QHash<QString, QStringList> m_headerNames;           // group key -> headers
    QCollator m_collator;
    QByteArray m_dragToken;
    bool m_onlyOnline = false;
    bool m_inlineStatus = false;
};
