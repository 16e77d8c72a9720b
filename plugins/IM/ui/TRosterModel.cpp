/*
 * Holds the contact list as one flat, sorted vector of rows and turns roster changes into the
 * matching insert, move, remove and data signals. The order puts a header, its placeholder and its
 * contacts side by side, so rows are found by binary search. That search needs the sort fields a
 * contact's rows were placed with, which m_items remembers. The group maps use GroupKey keys,
 * while rows carry the header's own spelling. Rebuild fills everything from the roster,
 * RefreshItem then follows single contacts, and a group needs its header before it can be
 * expanded.
 */
#include "TRosterModel.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "ImgLst24b.h"
#include "RosterStatusImage.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

#include <QMimeData>
#include <QUuid>
#include <algorithm>

namespace {

QString Lower(const QString& group)
{
    return GroupKey(group);
}

} // namespace

TRosterModel::TRosterModel(TJabberSession& session, QObject* parent) : QAbstractListModel(parent), m_session(session)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A random token per model: a drop target compares it with DragToken() to tell this model's
    // drags from others.
    m_dragToken = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

int TRosterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags TRosterModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Kind(index.row()) == RowKind::Contact)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TRosterModel::mimeTypes() const
{
    // The base type has to stay first, as the base mimeData encodes the rows under the first type
    // of this list.
    return QAbstractListModel::mimeTypes() << ContactsMimeType;
}

QMimeData* TRosterModel::mimeData(const QModelIndexList& indexes) const
{
    QMimeData* data = QAbstractListModel::mimeData(indexes);
    if (data)
        data->setData(ContactsMimeType, m_dragToken);
    return data;
}

QVariant TRosterModel::data(const QModelIndex& index, int role) const
{
    // Indexes out of range or of another model end here; Kind() and Text() use at(), which would
    // throw.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return Text(row);
    case Qt::DecorationRole: {
        const int image = ImageIndex(row);
        return image >= 0 ? QVariant(ImgLst24b::Icon(image)) : QVariant();
    }
    case Qt::ToolTipRole:
        if (const TJabberRosterItem* item = Item(row))
            return item->JabberID.Jid();
        return {};
    case KindRole:
        return int(Kind(row));
    case StateIndexRole:
        return StateIndex(row);
    case ImageIndexRole:
        return ImageIndex(row);
    case FirstSubItemRole:
        return FirstSubItem(row);
    case SecondSubItemRole:
        return SecondSubItem(row);
    case JidRole:
        if (const TJabberRosterItem* item = Item(row))
            return item->JabberID.Jid();
        if (const TJabberRoom* room = Room(row))
            return room->JID.Full();
        return {};
    default:
        return {};
    }
}

// --- Rows ------------------------------------------------------------------

TRosterModel::RowKind TRosterModel::Kind(int row) const
{
    return m_rows.at(size_t(row)).kind;
}

int TRosterModel::StateIndex(int row) const
{
    const RowKind kind = Kind(row);
    return kind == RowKind::Contact || kind == RowKind::Room ? 1 : 0;
}

QString TRosterModel::FirstSubItem(int row) const
{
    const Row& r = m_rows.at(size_t(row));
    switch (r.kind) {
    case RowKind::GroupHeader: return r.key;
    case RowKind::Contact:
    case RowKind::Room: return r.name;
    default: return QString();
    }
}

QString TRosterModel::SecondSubItem(int row) const
{
    const Row& r = m_rows.at(size_t(row));
    return r.kind == RowKind::GroupHeader ? QString() : r.key;
}

TJabberRosterItem* TRosterModel::Item(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].item : nullptr;
}

TJabberRoom* TRosterModel::Room(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].room : nullptr;
}

const TJabberPres* TRosterModel::Presence(const TJabberRosterItem& item) const
{
    return m_session.PPDB().FindPres(item.JabberID.Jid(), QString());
}

QString TRosterModel::Text(int row) const
{
    const Row& r = m_rows.at(size_t(row));
    switch (r.kind) {
    // With 5 contacts counted and 2 of them online, "Work" reads "Work(2/5)". Contacts without a
    // name are counted too, though they get no row.
    case RowKind::GroupHeader:
        // A right-to-left group name would take the count to its left.
        return QStringLiteral("%1(%2/%3)").arg(IsolateRightToLeft(r.key)).arg(GroupCount(r.key, true)).arg(GroupCount(r.key, false));
    case RowKind::Placeholder:
        return PlaceholderText;
    case RowKind::RoomsHeader: {
        const size_t rooms = m_session.Roster().Rooms().size();
        return rooms ? QStringLiteral("%1(%2)").arg(RoomsCaption).arg(rooms) : RoomsCaption;
    }
    case RowKind::Room:
        return r.name;
    case RowKind::Contact:
        break;
    }
    const TJabberRosterItem& item = *r.item;
    QString text = item.Nickname();
    const bool msn = item.JabberID.Domain().startsWith(QLatin1String("msn."), Qt::CaseInsensitive);
    // When the nickname is merely the user part, the last '%' is shown as '@': "ann%host" becomes
    // "ann@host". Other nicknames stay as they are.
    if (msn && text == item.JabberID.User()) {
        const qsizetype at = text.lastIndexOf(u'%');
        if (at >= 0)
            text[at] = u'@';
    }
    if (m_inlineStatus) {
        const TJabberPres* presence = Presence(item);
        // A status replaces the name of an msn contact; others read "Ann(away)", both parts
        // isolated so that right-to-left text in one does not reorder the brackets. An empty
        // status leaves the plain name.
        if (presence && !presence->Status().isEmpty())
            text = msn ? presence->Status() : IsolateRightToLeft(text) + u'(' + IsolateRightToLeft(presence->Status()) + u')';
    }
    return text;
}

int TRosterModel::ImageIndex(int row) const
{
    const Row& r = m_rows.at(size_t(row));
    switch (r.kind) {
    case RowKind::GroupHeader:
    case RowKind::RoomsHeader: return r.expanded ? ImgLst24b::GroupExpanded : ImgLst24b::GroupCollapsed;
    case RowKind::Placeholder: return -1;
    case RowKind::Room: return ImgLst24b::Room;
    case RowKind::Contact: return RosterStatusImage::ContactImage(m_session, *r.item, Presence(*r.item));
    }
    return -1;
}

void TRosterModel::SetInlineStatus(bool inlineStatus)
{
    m_inlineStatus = inlineStatus;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

// --- Order -----------------------------------------------------------------

int TRosterModel::Rank(const Row& row) const
{
    // The rooms stay on top; "其他联系人" sorts after every other group.
    if (row.kind == RowKind::RoomsHeader || row.kind == RowKind::Room)
        return 0;
    return row.key == IMConst::OtherContactsGroup ? 2 : 1;
}

// Sorting and the binary searches rest on this being a strict order: rank, group, headers before
// contacts, online before offline, then name. Offline "Ann" thus comes after online "Zoe".
bool TRosterModel::Less(const Row& a, const Row& b) const
{
    const int ra = Rank(a), rb = Rank(b);
    if (ra != rb)
        return ra < rb;
    // Rows of one group share its name: most comparisons of a search meet
    // an equal key, which needs no collation.
    if (a.key != b.key) {
        int c = m_collator.compare(a.key, b.key);
        // "Work" and "work" collate as equal but may both have headers; the exact comparison keeps
        // their rows from mixing.
        if (c == 0)
            c = a.key.compare(b.key);
        if (c != 0)
            return c < 0;
    }
    // Headers and placeholders have presence false, so without this step online contacts would
    // sort above their own header.
    const int sa = a.kind == RowKind::Contact || a.kind == RowKind::Room;
    const int sb = b.kind == RowKind::Contact || b.kind == RowKind::Room;
    if (sa != sb)
        return sa < sb;
    if (a.presence != b.presence)
        return a.presence;
    // A header and its placeholder both have an empty name, so this gives 0 and the order of
    // RowKind decides between them: GroupHeader has to stay declared before Placeholder.
    int c = m_collator.compare(a.name, b.name);
    if (c != 0)
        return c < 0;
    // Equal in the list's own order: a header before its placeholder, then
    // exact names and addresses, so that every row has one place.
    if (a.kind != b.kind)
        return int(a.kind) < int(b.kind);
    c = a.name.compare(b.name);
    if (c != 0)
        return c < 0;
    return a.jid < b.jid;
}

int TRosterModel::LowerBound(const Row& row) const
{
    return int(std::lower_bound(m_rows.begin(), m_rows.end(), row, [this](const Row& a, const Row& b) { return Less(a, b); })
               - m_rows.begin());
}

void TRosterModel::InsertRow(const Row& row)
{
    const int at = LowerBound(row);
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, row);
    endInsertRows();
}

void TRosterModel::RemoveRows(int first, int count)
{
    // Callers pass 0 for a group without rows, and Qt takes no range whose last row lies before
    // its first.
    if (count <= 0)
        return;
    beginRemoveRows({}, first, first + count - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    endRemoveRows();
}

int TRosterModel::HeaderRow(const QString& group) const
{
    if (group.isEmpty())
        return -1;
    Row probe;
    probe.kind = RowKind::GroupHeader;
    probe.key = group;
    const int at = LowerBound(probe);
    // For a missing header the search lands on the next row or past the end, hence the full check.
    // The match is by exact spelling: "work" does not find "Work".
    if (at < rowCount() && m_rows[size_t(at)].kind == RowKind::GroupHeader && m_rows[size_t(at)].key == group)
        return at;
    return -1;
}

int TRosterModel::RoomsHeaderRow() const
{
    return !m_rows.empty() && m_rows.front().kind == RowKind::RoomsHeader ? 0 : -1;
}

bool TRosterModel::IsExpanded(const QString& group) const
{
    const int h = HeaderRow(group);
    return h >= 0 && m_rows[size_t(h)].expanded;
}

bool TRosterModel::RoomsExpanded() const
{
    return RoomsHeaderRow() == 0 && m_rows.front().expanded;
}

int TRosterModel::GroupEnd(int headerRow) const
{
    // Ends up one past the group's last row, so at headerRow + 1 for a collapsed group. headerRow
    // must be valid.
    int end = headerRow + 1;
    const QString& key = m_rows[size_t(headerRow)].key;
    while (end < rowCount() && m_rows[size_t(end)].key == key
           && (m_rows[size_t(end)].kind == RowKind::Contact || m_rows[size_t(end)].kind == RowKind::Placeholder))
        ++end;
    return end;
}

int TRosterModel::FindContactRow(const QString& group, const TJabberRosterItem* item) const
{
    const auto info = m_items.constFind(const_cast<TJabberRosterItem*>(item));
    if (info == m_items.constEnd())
        return -1;
    Row probe;
    probe.kind = RowKind::Contact;
    probe.key = group;
    // The stored name and presence are those the row was sorted by. The item's live values may
    // have changed already and would send the search to the wrong place.
    probe.name = info->name;
    probe.presence = info->presence;
    probe.jid = item->JabberID.Full();
    const int at = LowerBound(probe);
    return at < rowCount() && m_rows[size_t(at)].item == item ? at : -1;
}

// --- Counting --------------------------------------------------------------

bool TRosterModel::Eligible(const TJabberRosterItem& item, bool online) const
{
    // As TJabberRoster::GetGroupItems: never the user's own resource, the
    // own account while offline, servers, or contacts being removed.
    const TJabberID& jid = item.JabberID;
    if (jid.Full() == m_session.FullJID())
        return false;
    if (!online && jid.Jid() == m_session.BareJID())
        return false;
    return !jid.User().isEmpty() && item.Subscription != u"remove";
}

QStringList TRosterModel::MemberGroups(const TJabberRosterItem& item)
{
    QStringList groups;
    for (const QString& group : item.Groups) {
        // Compared after folding: a contact listed in both "Work" and "work" would otherwise be
        // counted twice in one group.
        const QString key = Lower(group);
        if (!groups.contains(key))
            groups << key;
    }
    if (item.Groups.isEmpty())
        groups << Lower(IMConst::OtherContactsGroup);
    return groups;
}

int TRosterModel::GroupCount(const QString& group, bool onlineOnly) const
{
    const Counts counts = m_counts.value(Lower(group));
    return onlineOnly ? counts.online : counts.all;
}

void TRosterModel::HeaderChanged(const QString& lowerGroup)
{
    for (const QString& name : m_headerNames.value(lowerGroup)) {
        const int h = HeaderRow(name);
        if (h >= 0)
            emit dataChanged(index(h), index(h), {Qt::DisplayRole});
    }
}

// Takes the contact out of the counts it was last entered in and enters it anew, so info must
// still hold the earlier state. A contact coming online leaves with -1 and -0, returns with +1 and
// +1, and 1/5 becomes 2/5.
void TRosterModel::Recount(TJabberRosterItem* item, ItemInfo& info, bool eligible, bool online)
{
    const QStringList groups = eligible ? MemberGroups(*item) : QStringList();
    // Counted as before: taking it out and in again would change nothing.
    if (info.counted == groups && info.online == online)
        return;
    // A contact is in a few groups: a list holds them without a hash.
    QStringList touched;
    const auto touch = [&touched](const QString& g) {
        if (!touched.contains(g))
            touched << g;
    };
    for (const QString& g : std::as_const(info.counted)) {
        Counts& c = m_counts[g];
        --c.all;
        // The old online flag is taken off, not the new one, or the online count would drift when
        // presence changes.
        c.online -= info.online;
        m_members[g].remove(item);
        touch(g);
    }
    for (const QString& g : groups) {
        Counts& c = m_counts[g];
        ++c.all;
        c.online += online;
        m_members[g].insert(item);
        touch(g);
    }
    info.counted = groups;
    info.online = online;
    // Signalled last, since a view may read the counts from within dataChanged. A group both left
    // and entered is told of once.
    for (const QString& g : std::as_const(touched))
        HeaderChanged(g);
}

void TRosterModel::RecountAll()
{
    // Everything is counted from nothing and no signal is sent, so this belongs inside a model
    // reset. Dropping m_items also drops rowGroups, which GroupRows fills again.
    m_items.clear();
    m_counts.clear();
    m_members.clear();
    TJabberRoster& roster = m_session.Roster();
    for (int i = 0; i < roster.Count(); ++i) {
        TJabberRosterItem* item = roster.Items(i);
        const bool online = m_session.Roster().IsItemOnline(*item);
        ItemInfo& info = m_items[item];
        info.name = item->Nickname();
        info.presence = online;
        const bool eligible = Eligible(*item, online);
        const QStringList groups = eligible ? MemberGroups(*item) : QStringList();
        for (const QString& g : groups) {
            Counts& c = m_counts[g];
            ++c.all;
            c.online += online;
            m_members[g].insert(item);
        }
        info.counted = groups;
        info.online = online;
        info.groups = MemberGroups(*item);
    }
}

// --- Group rows ------------------------------------------------------------

TRosterModel::Row TRosterModel::ContactRow(const QString& group, TJabberRosterItem* item) const
{
    Row row;
    row.kind = RowKind::Contact;
    row.key = group;
    row.item = item;
    row.jid = item->JabberID.Full();
    // Name and presence come from m_items where known, so that FindContactRow, which probes from
    // the same record, finds the row again.
    const auto info = m_items.constFind(item);
    row.name = info != m_items.constEnd() ? info->name : item->Nickname();
    row.presence = info != m_items.constEnd() ? info->online : m_session.Roster().IsItemOnline(*item);
    return row;
}

std::vector<TRosterModel::Row> TRosterModel::GroupRows(const QString& group)
{
    // The rows come out unsorted, as the members are a set. Each contact's rowGroups notes the
    // header here, so the caller has to insert the rows as well.
    std::vector<Row> rows;
    for (TJabberRosterItem* item : m_members.value(Lower(group))) {
        ItemInfo& info = m_items[item];
        if (m_onlyOnline && !info.online)
            continue;
        if (info.name.isEmpty())
            continue;
        if (!info.rowGroups.contains(group))
            info.rowGroups << group;
        rows.push_back(ContactRow(group, item));
    }
    // The result thus holds at least one row, on which InsertGroupRows relies for its range.
    if (rows.empty()) {
        Row placeholder;
        placeholder.kind = RowKind::Placeholder;
        placeholder.key = group;
        rows.push_back(placeholder);
    }
    return rows;
}

void TRosterModel::InsertGroupRows(const QString& group)
{
    std::vector<Row> rows = GroupRows(group);
    // Rows of one group share the key, so once sorted among themselves they fit as a block right
    // below the header. The header must exist and have no rows yet.
    std::sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) { return Less(a, b); });
    const int h = HeaderRow(group);
    beginInsertRows({}, h + 1, h + int(rows.size()));
    m_rows.insert(m_rows.begin() + h + 1, rows.begin(), rows.end());
    endInsertRows();
}

void TRosterModel::ForgetRows(const QString& group)
{
    const int h = HeaderRow(group);
    const int end = GroupEnd(h);
    // The records are cleared first, while the rows still tell which contacts they belong to. A
    // placeholder has no item to clear.
    for (int i = h + 1; i < end; ++i)
        if (TJabberRosterItem* item = m_rows[size_t(i)].item)
            m_items[item].rowGroups.removeOne(group);
    RemoveRows(h + 1, end - h - 1);
}

void TRosterModel::AddGroupHeader(const QString& group)
{
    // An exact duplicate is ignored, while another spelling gets a header of its own. New headers
    // start collapsed.
    if (group.isEmpty() || HeaderRow(group) >= 0)
        return;
    Row header;
    header.kind = RowKind::GroupHeader;
    header.key = group;
    InsertRow(header);
    QStringList& names = m_headerNames[Lower(group)];
    if (!names.contains(group))
        names << group;
}

void TRosterModel::ExpandGroup(const QString& group)
{
    const int h = HeaderRow(group);
    if (h < 0)
        return;
    // Expanding an expanded group builds its rows anew, which UpdateGroup uses. The old rows go
    // first or they would appear twice; h stays right, since they lie below it.
    if (m_rows[size_t(h)].expanded)
        ForgetRows(group);
    m_rows[size_t(h)].expanded = true;
    emit dataChanged(index(h), index(h));
    InsertGroupRows(group);
}

void TRosterModel::CollapseGroup(const QString& group)
{
    const int h = HeaderRow(group);
    if (h < 0)
        return;
    ForgetRows(group);
    m_rows[size_t(h)].expanded = false;
    emit dataChanged(index(h), index(h));
}

void TRosterModel::UpdateGroup(const QString& group)
{
    if (IsExpanded(group))
        ExpandGroup(group);
}

void TRosterModel::DeleteGroup(const QString& group)
{
    const int h = HeaderRow(group);
    if (h < 0)
        return;
    // The rows go before the header, because ForgetRows finds them through it. Counts and members
    // stay for a header added later.
    ForgetRows(group);
    RemoveRows(h, 1);
    m_headerNames[Lower(group)].removeOne(group);
}

void TRosterModel::AddRoomsHeader()
{
    if (RoomsHeaderRow() == 0)
        return;
    Row header;
    header.kind = RowKind::RoomsHeader;
    header.key = RoomsKey;
    beginInsertRows({}, 0, 0);
    m_rows.insert(m_rows.begin(), header);
    endInsertRows();
}

void TRosterModel::ExpandRooms()
{
    if (RoomsHeaderRow() != 0)
        return;
    if (m_rows.front().expanded)
        CollapseRooms();
    std::vector<Row> rows;
    for (const auto& [key, room] : m_session.Roster().Rooms()) {
        if (room->Title.isEmpty())
            continue;
        Row row;
        row.kind = RowKind::Room;
        row.key = RoomsKey;
        row.name = room->Title;
        row.jid = room->JID.Full();
        // A borrowed pointer: the roster's room map keeps the owner, and the row must not outlive
        // the room.
        row.room = room.get();
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) { return Less(a, b); });
    m_rows.front().expanded = true;
    emit dataChanged(index(0), index(0));
    // Rooms have no placeholder: the header is marked expanded even with nothing below it, and an
    // empty range cannot be announced.
    if (rows.empty())
        return;
    beginInsertRows({}, 1, int(rows.size()));
    m_rows.insert(m_rows.begin() + 1, rows.begin(), rows.end());
    endInsertRows();
}

void TRosterModel::CollapseRooms()
{
    if (RoomsHeaderRow() != 0)
        return;
    int end = 1;
    while (end < rowCount() && m_rows[size_t(end)].kind == RowKind::Room)
        ++end;
    RemoveRows(1, end - 1);
    m_rows.front().expanded = false;
    emit dataChanged(index(0), index(0));
}

// --- Contacts --------------------------------------------------------------

void TRosterModel::MoveContactRow(int row, const Row& updated)
{
    // The other rows are still in order, so a look at both neighbours tells which way the changed
    // row has to go. The search covers that side alone, leaving the outdated row out.
    const int n = rowCount();
    // Where the row belongs among the others: before it or after it.
    int to;
    if (row > 0 && Less(updated, m_rows[size_t(row - 1)]))
        to = int(std::lower_bound(m_rows.begin(), m_rows.begin() + row, updated,
                                  [this](const Row& a, const Row& b) { return Less(a, b); })
                 - m_rows.begin());
    else if (row + 1 < n && Less(m_rows[size_t(row + 1)], updated))
        to = int(std::lower_bound(m_rows.begin() + row + 1, m_rows.end(), updated,
                                  [this](const Row& a, const Row& b) { return Less(a, b); })
                 - m_rows.begin());
    else
        to = row;
    // Qt counts the target before the move, so row and row + 1 both mean staying in place, and
    // beginMoveRows refuses them.
    if (to == row || to == row + 1) {
        m_rows[size_t(row)] = updated;
        emit dataChanged(index(row), index(row));
        return;
    }
    beginMoveRows({}, row, row, {}, to);
    m_rows[size_t(row)] = updated;
    // Moving row 2 below rows 3 and 4 gives to = 5: the rotation brings those two up and puts the
    // row at 4. Upwards, from 4 to 1, rows 1 to 3 shift down by one.
    if (to < row)
        std::rotate(m_rows.begin() + to, m_rows.begin() + row, m_rows.begin() + row + 1);
    else
        std::rotate(m_rows.begin() + row, m_rows.begin() + row + 1, m_rows.begin() + to);
    endMoveRows();
}

void TRosterModel::PlaceholderCheck(const QString& group)
{
    const int h = HeaderRow(group);
    if (h < 0 || !m_rows[size_t(h)].expanded)
        return;
    const int end = GroupEnd(h);
    // With the header at 3, an end of 4 means no rows and adds a placeholder. 5 means one row,
    // contact or placeholder, which is left. 6 or more with a placeholder at 4 means contacts have
    // joined it, so it goes.
    if (end == h + 1) {
        Row placeholder;
        placeholder.kind = RowKind::Placeholder;
        placeholder.key = group;
        InsertRow(placeholder);
    } else if (end > h + 2 && m_rows[size_t(h + 1)].kind == RowKind::Placeholder) {
        RemoveRows(h + 1, 1);
    }
}

bool TRosterModel::HasHeaderFor(const QString& group) const
{
    return !m_headerNames.value(Lower(group)).isEmpty();
}

QStringList TRosterModel::HeadersFor(const QString& group) const
{
    return m_headerNames.value(Lower(group));
}

// Works in a fixed order: counts, groups left, rows the contact has, rows it lacks. If it goes
// offline while m_onlyOnline is set, it has no targets: its rows go, a group left empty gets its
// placeholder, and the header falls from 2/5 to 1/5.
QStringList TRosterModel::RefreshItem(TJabberRosterItem* item)
{
    if (!item)
        return {};
    const bool online = m_session.Roster().IsItemOnline(*item);
    ItemInfo& stored = m_items[item];
    Recount(item, stored, Eligible(*item, online), online);
    ItemInfo& info = m_items[item];
    const QStringList groups = item->Subscription == u"remove" ? QStringList() : MemberGroups(*item);
    QStringList left;
    for (const QString& g : std::as_const(info.groups))
        if (!groups.contains(g))
            left << g;
    info.groups = groups;
    const QString name = item->Nickname();

    // Headers the contact is to be shown under now.
    QStringList targets;
    // Recount has just set counted, so a contact that is not eligible gets no targets and loses
    // its rows below.
    if (!name.isEmpty() && (!m_onlyOnline || online))
        for (const QString& g : std::as_const(info.counted))
            for (const QString& header : m_headerNames.value(g))
                if (IsExpanded(header))
                    targets << header;

    const QStringList before = info.rowGroups;
    for (const QString& header : before) {
        const int row = FindContactRow(header, item);
        if (row < 0) {
            info.rowGroups.removeOne(header);
            continue;
        }
        if (!targets.contains(header)) {
            RemoveRows(row, 1);
            info.rowGroups.removeOne(header);
            PlaceholderCheck(header);
            continue;
        }
        Row updated = m_rows[size_t(row)];
        updated.name = name;
        updated.presence = online;
        MoveContactRow(row, updated);
    }
    // Not set earlier, because FindContactRow in the loop above needs the old name and presence.
    // The rows inserted below need the new name.
    info.name = name;
    info.presence = online;
    for (const QString& header : std::as_const(targets)) {
        if (info.rowGroups.contains(header))
            continue;
        info.rowGroups << header;
        InsertRow(ContactRow(header, item));
        // Called after the insertion: before it, the placeholder would still be the group's one
        // row and would stay.
        PlaceholderCheck(header);
    }
    // The roster frees a removed contact after telling of it.
    if (item->Subscription == u"remove")
        m_items.remove(item);
    return left;
}

void TRosterModel::Clear()
{
    // Rows and hashes hold plain pointers to the roster's contacts, so they are dropped together.
    // The preferences stay.
    beginResetModel();
    m_rows.clear();
    m_items.clear();
    m_counts.clear();
    m_members.clear();
    m_headerNames.clear();
    endResetModel();
}

void TRosterModel::Rebuild(const QStringList& groups, bool roomsHeader, Expand expand)
{
    const bool roomsWereExpanded = RoomsExpanded();
    beginResetModel();
    m_rows.clear();
    m_headerNames.clear();
    RecountAll();
    const auto less = [this](const Row& a, const Row& b) { return Less(a, b); };
    for (const QString& group : groups) {
        if (group.isEmpty())
            continue;
        QStringList& names = m_headerNames[Lower(group)];
        if (names.contains(group))
            continue;
        names << group;
        Row header;
        header.kind = RowKind::GroupHeader;
        header.key = group;
        m_rows.push_back(header);
    }
    // Sorted with the headers alone, so that index 0 is the first header as shown: for "C", "a",
    // "B" AllButFirst leaves "a" collapsed.
    std::sort(m_rows.begin(), m_rows.end(), less);
    const size_t headers = m_rows.size();
    // Contact rows are appended while the loop runs, so it goes by index, as iterators would not
    // survive the growth, and stops at the header count.
    for (size_t i = 0; i < headers; ++i) {
        if (expand == Expand::None || (expand == Expand::AllButFirst && i == 0))
            continue;
        m_rows[i].expanded = true;
        std::vector<Row> rows = GroupRows(m_rows[i].key);
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    }
    if (roomsHeader) {
        Row header;
        header.kind = RowKind::RoomsHeader;
        header.key = RoomsKey;
        m_rows.push_back(header);
    }
    // The second sort brings the appended rows under their headers and the rooms header to the
    // top.
    std::sort(m_rows.begin(), m_rows.end(), less);
    endResetModel();
    // This waits for endResetModel, because ExpandRooms signals its own insertion, which must not
    // fall inside a reset.
    if (roomsHeader && roomsWereExpanded)
        ExpandRooms();
}
