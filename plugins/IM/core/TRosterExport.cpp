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

// Calls fn(bare JID, display name, presence or nullptr) for each contact the
// export lists, in roster order: never the session's own full JID, the own
// account only while it has a presence, no server or transport without a
// user part, no contact being removed.
template <typename Fn>
void ForEachExported(const TJabberSession& session, Fn fn)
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
        const QString bare = id.Jid();
        const TJabberPres* presence = session.PPDB().FindPres(bare, QString());
        if (!presence && bare.compare(ownBare, Qt::CaseInsensitive) == 0)
            continue;
        const bool blankName = std::all_of(item->RawNickname.cbegin(), item->RawNickname.cend(),
                                           [](QChar c) { return c.isSpace(); });
        fn(bare, blankName ? id.User() : item->RawNickname, presence);
    }
}

void WriteHeader(char* at, qint64 length, quint8 status)
{
    qToLittleEndian<quint16>(0xFFFF, at);
    qToLittleEndian<quint16>(quint16(length + 1), at + 2);
    at[4] = char(status);
}

// The length field holds 16 bits; a longer text is cut there.
constexpr qint64 kMaxText = 0xFFFE;

} // namespace

std::vector<TRosterExport::Record> TRosterExport::CollectRecords(const TJabberSession& session)
{
    std::vector<Record> records;
    ForEachExported(session, [&](const QString& bare, const QString& name, const TJabberPres* presence) {
        records.push_back({gbk::Encode(bare + QStringLiteral("\r\n") + name), StatusOf(presence)});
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

void TRosterExport::ExportRoster(const TJabberSession& session)
{
    if (!m_section.isOpen())
        return;
    // The records go straight into one reused buffer; `length` is the
    // buffer length the growth rule sees (the section size, grown in steps).
    QByteArray& out = m_buffer;
    out.resize(4);
    out.reserve(m_sectionSize);
    qint64 length = m_sectionSize;
    qint32 count = 0;
    ForEachExported(session, [&](const QString& bare, const QString& name, const TJabberPres* presence) {
        const qsizetype at = out.size();
        out.append(5, '\0');
        gbk::AppendEncoded(out, bare.constData(), bare.size(), gbk::Unmappable::Question);
        out.append("\r\n", 2);
        gbk::AppendEncoded(out, name.constData(), name.size(), gbk::Unmappable::Question);
        qint64 text = out.size() - at - 5;
        if (text > kMaxText) {
            out.truncate(at + 5 + kMaxText);
            text = kMaxText;
        }
        while (at + 5 + text > length)
            length += BufferStep;
        WriteHeader(out.data() + at, text, StatusOf(presence));
        ++count;
    });
    qToLittleEndian<qint32>(count, out.data());
    if (length > m_sectionSize && m_section.grow(length + m_sectionSize))
        m_sectionSize = m_section.size();
    // Never past the mapped view, whatever could be grown.
    m_section.write(out.constData(), out.size());
}
