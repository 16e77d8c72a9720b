#pragma once

#include "SharedSection.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TJabberPres;
class TJabberRosterItem;
class TJabberSession;

// The copy of the roster with each contact's status that other programs of
// the user read from the shared section "Mivo_ROSTER". Layout, little-endian:
// a signed 32-bit record count, then the records without padding, each
// FF FF, the text length + 1 (16 bits), the status byte (0 offline, 1 online,
// 2 away, 3 xa, 4 dnd) and the text: bare JID, CR LF, display name, in GBK,
// no terminating zero. Bytes after the last record are left as an earlier,
// longer export wrote them.
class TRosterExport
{
public:
    static constexpr qint64 InitialSize = 65536;
    static constexpr qint64 BufferStep = 32768;

    explicit TRosterExport(QString sectionName = QStringLiteral("Mivo_ROSTER"));

    // Opens (or creates) the section with the current size; without it the
    // export writes nothing.
    bool OpenRosterExport();
    void CloseRosterExport();
    bool IsOpen() const { return m_section.isOpen(); }
    // Rewrites the section from the session's roster and presences.
    void ExportRoster(const TJabberSession& session);
    // The presences of these bare JIDs changed: their records' status bytes
    // are rewritten where the last export put them, which leaves the section
    // as a whole export would. False, with nothing written, when that cannot
    // stand for one: the user's own account is listed only while it has a
    // presence, so its record comes or goes; and another client of the user
    // may have written its own roster over this one's since.
    bool ExportStatus(const TJabberSession& session, const QStringList& bares);

    // The size the section has (or will have when opened next); it only
    // grows and survives disconnections.
    qint64 SectionSize() const { return m_sectionSize; }
    const QString& SectionName() const { return m_name; }
    // Another name for the next opening (tests run side by side).
    void SetSectionName(const QString& name) { m_name = name; }

    struct Record
    {
        QByteArray Text;  // GBK: bare JID, CR LF, display name
        quint8 Status = 0;
    };
    // Packs the records into `buffer`, which starts at `startSize` bytes and
    // grows in steps of BufferStep while a record does not fit; the number
    // of bytes used (count and records).
    static qint64 PackRecords(const std::vector<Record>& records, qint64 startSize, QByteArray& buffer);
    // The records the session's roster gives, in roster order.
    static std::vector<Record> CollectRecords(const TJabberSession& session);
    static quint8 StatusOf(const TJabberPres* presence);

private:
    // A contact's record text as last encoded, with what it was made from:
    // the export runs at every roster change, and most contacts have not
    // changed since the one before.
    struct CachedContact
    {
        QString User;
        QString Domain;
        QString Nickname;
        QString Bare;
        QString Key;      // Bare lower-cased, as the presence database keys it
        QByteArray Text;  // capped at the length field's limit
        quint64 Export = 0;
        // Where export number Export put the contact's status byte; -1
        // when that export left the contact out.
        qint64 StatusAt = -1;
        // The contact's best presence, found while the presence database
        // stood at PresenceChanges.
        const TJabberPres* Presence = nullptr;
        quint64 PresenceChanges = 0;
        bool PresenceKnown = false;
    };
    CachedContact& Cached(const TJabberRosterItem& item);

    QString m_name;
    qint64 m_sectionSize = InitialSize;
    ipc::SharedSection m_section;
    QByteArray m_buffer;
    QHash<const TJabberRosterItem*, CachedContact> m_cache;
    // The cached contacts by Key (two items may share one), for a presence
    // to find its records' status bytes. Kept with the cache rather than
    // made at each export: an export of an unchanged roster touches it not.
    QMultiHash<QString, const TJabberRosterItem*> m_byKey;
    // The presence database the cached presences come from.
    const void* m_cachePPDB = nullptr;
    quint64 m_exports = 0;
};
