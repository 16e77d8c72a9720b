#include "TRosterExport.h"

#include "GbkCodec.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

TRosterExport::TRosterExport(QString sectionName) : m_name(std::move(sectionName)) {}

bool TRosterExport::OpenRosterExport()
{
    if (!m_section.open(m_name, m_sectionSize))
        return false;
    // A section that another run left bigger keeps its size.
    m_sectionSize = m_section.size();
    return true;
}

void TRosterExport::CloseRosterExport()
{
    m_section.close();
    // The next session's roster and presences start afresh.
    m_cache.clear();
    m_byKey.clear();
    m_cachePPDB = nullptr;
}

quint8 TRosterExport::StatusOf(const TJabberPres* presence)
{
    // The codes other programs read; any other show (also "chat") is online.
    static constexpr std::pair<QStringView, quint8> kCodes[] = {{u"away", 2}, {u"xa", 3}, {u"dnd", 4}};
    if (!presence)
        return 0;
    for (const auto& [show, code] : kCodes)
        if (presence->Show() == show)
            return code;
    return 1;
}

namespace {

// The name a contact is listed under: its nickname, or the user part of its
// JID when the nickname is blank.
const QString& DisplayName(const TJabberRosterItem& item)
{
    const bool blank = std::all_of(item.RawNickname.cbegin(), item.RawNickname.cend(),
                                   [](QChar c) { return c.isSpace(); });
    return blank ? item.JabberID.User() : item.RawNickname;
}

// Calls fn(item, bare JID, presence or nullptr) for each contact the export
// lists, in roster order: never the session's own full JID, the own account
// only while it has a presence, no server or transport without a user part,
// no contact being removed. bareOf(item) gives the item's bare JID,
// presenceOf(bare) its best presence.
template <typename BareOf, typename PresenceOf, typename Fn>
void ForEachExported(const TJabberSession& session, BareOf bareOf, PresenceOf presenceOf, Fn fn)
{
    const TJabberRoster& roster = session.Roster();
    const QString ownFull = session.FullJID();
    const QString ownBare = session.BareJID();
    for (int i = 0; i < roster.Count(); ++i) {
        const TJabberRosterItem* item = roster.Items(i);
        const TJabberID& id = item->JabberID;
        if (id.User().isEmpty() || item->Subscription == u"remove")
            continue;
        // Only an item with a resource can be the session's full JID.
        if (!id.Resource().isEmpty() && id.Full().compare(ownFull, Qt::CaseInsensitive) == 0)
            continue;
        const QString& bare = bareOf(*item);
        const TJabberPres* presence = presenceOf(bare);
        if (!presence && bare.compare(ownBare, Qt::CaseInsensitive) == 0)
            continue;
        fn(*item, bare, presence);
    }
}

// The cached copies share their text with the roster's strings until
// those are assigned anew.
bool SameText(const QString& cached, const QString& now)
{
    return (cached.constData() == now.constData() && cached.size() == now.size()) || cached == now;
}

// The record text: bare JID, CR LF, display name, in GBK.
void AppendRecordText(QByteArray& out, const QString& bare, const QString& name)
{
    gbk::AppendEncoded(out, bare.constData(), bare.size(), gbk::Unmappable::Question);
    out.append("\r\n", 2);
    gbk::AppendEncoded(out, name.constData(), name.size(), gbk::Unmappable::Question);
}

// Where a record's status byte stands, after the marker and the length.
constexpr qint64 kStatusOffset = 4;

void WriteHeader(char* at, qint64 length, quint8 status)
{
    qToLittleEndian<quint16>(0xFFFF, at);
    qToLittleEndian<quint16>(quint16(length + 1), at + 2);
    at[kStatusOffset] = char(status);
}

// The length field holds 16 bits; a longer text is cut there.
constexpr qint64 kMaxText = 0xFFFE;

} // namespace

std::vector<TRosterExport::Record> TRosterExport::CollectRecords(const TJabberSession& session)
{
    std::vector<Record> records;
    ForEachExported(
        session, [](const TJabberRosterItem& item) { return item.JabberID.Jid(); },
        [&](const QString& bare) { return session.PPDB().FindPres(bare, QString()); },
        [&](const TJabberRosterItem& item, const QString& bare, const TJabberPres* presence) {
            records.push_back({gbk::Encode(bare + QStringLiteral("\r\n") + DisplayName(item)), StatusOf(presence)});
        });
    return records;
}

qint64 TRosterExport::PackRecords(const std::vector<Record>& records, qint64 startSize, QByteArray& buffer)
{
    buffer.resize(startSize);
    qint64 pos = 4;
    qint32 count = 0;
    for (const Record& record : records) {
        const qint64 length = qMin<qint64>(record.Text.size(), kMaxText);
        while (pos + 5 + length > buffer.size())
            buffer.resize(buffer.size() + BufferStep);
        char* at = buffer.data() + pos;
        WriteHeader(at, length, record.Status);
        std::memcpy(at + 5, record.Text.constData(), size_t(length));
        pos += 5 + length;
        ++count;
    }
    qToLittleEndian<qint32>(count, buffer.data());
    return pos;
}

TRosterExport::CachedContact& TRosterExport::Cached(const TJabberRosterItem& item)
{
    CachedContact& entry = m_cache[&item];
    entry.Export = m_exports;
    entry.StatusAt = -1;
    const TJabberID& id = item.JabberID;
    // Compared by content, so an entry left by a freed item whose address
    // came back is made anew like any changed one.
    if (!entry.Text.isNull() && SameText(entry.User, id.User()) && SameText(entry.Domain, id.Domain())
        && SameText(entry.Nickname, item.RawNickname))
        return entry;
    if (!entry.Text.isNull())
        m_byKey.remove(entry.Key, &item);
    entry.User = id.User();
    entry.Domain = id.Domain();
    entry.Nickname = item.RawNickname;
    entry.Bare = id.Jid();
    entry.Key = entry.Bare.toLower();
    m_byKey.insert(entry.Key, &item);
    entry.PresenceKnown = false;
    entry.Text = QByteArray("");
    AppendRecordText(entry.Text, entry.Bare, DisplayName(item));
    if (entry.Text.size() > kMaxText)
        entry.Text.truncate(kMaxText);
    return entry;
}

void TRosterExport::ExportRoster(const TJabberSession& session)
{
    if (!m_section.isOpen())
        return;
    ++m_exports;
    // The records go straight into one reused buffer; `length` is the
    // buffer length the growth rule sees (the section size, grown in steps).
    QByteArray& out = m_buffer;
    out.resize(4);
    out.reserve(m_sectionSize);
    qint64 length = m_sectionSize;
    qint32 count = 0;
    const TJabberPPDB& ppdb = session.PPDB();
    if (m_cachePPDB != &ppdb) {
        m_cache.clear();
        m_byKey.clear();
        m_cachePPDB = &ppdb;
    }
    const QString noResource;
    CachedContact* current = nullptr;
    const auto bareOf = [&](const TJabberRosterItem& item) -> const QString& {
        current = &Cached(item);
        return current->Bare;
    };
    const auto presenceOf = [&](const QString& bare) {
        if (!current->PresenceKnown || current->PresenceChanges != ppdb.Changes()) {
            current->Presence = ppdb.FindPres(bare, noResource);
            current->PresenceChanges = ppdb.Changes();
            current->PresenceKnown = true;
        }
        return current->Presence;
    };
    ForEachExported(session, bareOf, presenceOf, [&](const TJabberRosterItem&, const QString&, const TJabberPres* presence) {
        const qsizetype at = out.size();
        const qint64 text = current->Text.size();
        out.resize(at + 5 + text);
        WriteHeader(out.data() + at, text, StatusOf(presence));
        current->StatusAt = at + kStatusOffset;
        std::memcpy(out.data() + at + 5, current->Text.constData(), size_t(text));
        while (at + 5 + text > length)
            length += BufferStep;
        ++count;
    });
    // Contacts gone from the roster leave the cache.
    if (m_cache.size() > qsizetype(session.Roster().Count()))
        m_cache.removeIf([&](const auto& it) {
            if (it.value().Export == m_exports)
                return false;
            m_byKey.remove(it.value().Key, it.key());
            return true;
        });
    qToLittleEndian<qint32>(count, out.data());
    if (length > m_sectionSize && m_section.grow(length + m_sectionSize))
        m_sectionSize = m_section.size();
    // Never past the mapped view, whatever could be grown.
    m_section.write(out.constData(), out.size());
}

bool TRosterExport::ExportStatus(const TJabberSession& session, const QStringList& bares)
{
    if (!m_section.isOpen())
        return true;
    // Another client of the user may have written its own roster since, even
    // one that begins as this one does: a status byte put where this
    // client's last export had it would then land in that roster, and the
    // section would keep that roster until this client's next whole export.
    // So the section must still read, byte for byte, as this client last
    // left it (the buffer mirrors that), else only a whole export stands.
    // The caller gathers a burst of presences into one call, so the compare
    // is made once per burst, not once per presence.
    const qint64 used = m_buffer.size();
    if (used < 4 || used > m_section.size()
        || std::memcmp(m_section.data(), m_buffer.constData(), size_t(used)) != 0)
        return false;
    const QString& own = session.BareJID();
    for (const QString& bare : bares)
        if (bare.compare(own, Qt::CaseInsensitive) == 0)
            return false;
    for (const QString& bare : bares) {
        // Whether any other contact is listed does not depend on its
        // presence: one the last export left out stays out.
        const char statusByte = char(StatusOf(session.PPDB().FindPres(bare, QString())));
        const QString key = bare.toLower();
        for (auto it = m_byKey.constFind(key); it != m_byKey.cend() && it.key() == key; ++it) {
            const auto entry = m_cache.constFind(it.value());
            if (entry == m_cache.cend() || entry->Export != m_exports || entry->StatusAt < 0)
                continue;
            m_section.write(&statusByte, 1, entry->StatusAt);
            m_buffer[entry->StatusAt] = statusByte;
        }
    }
    return true;
}
