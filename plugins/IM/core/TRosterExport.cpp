#include "TRosterExport.h"

#include "GbkCodec.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

#include <QtEndian>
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
    if (!presence)
        return 0;
    const QString& show = presence->Show();
    if (show == u"away")
        return 2;
    if (show == u"xa")
        return 3;
    if (show == u"dnd")
        return 4;
    return 1;
}

std::vector<TRosterExport::Record> TRosterExport::CollectRecords(const TJabberSession& session)
{
    std::vector<Record> records;
    const TJabberRoster& roster = session.Roster();
    const QString ownFull = session.FullJID();
    const QString ownBare = session.BareJID();
    records.reserve(size_t(roster.Count()));
    for (int i = 0; i < roster.Count(); ++i) {
        const TJabberRosterItem* item = roster.Items(i);
        const QString bare = item->JabberID.Jid();
        const TJabberPres* presence = session.PPDB().FindPres(bare, QString());
        if (item->JabberID.Full().compare(ownFull, Qt::CaseInsensitive) == 0)
            continue;
        if (!presence && bare.compare(ownBare, Qt::CaseInsensitive) == 0)
            continue;
        if (item->JabberID.User().isEmpty() || item->Subscription == u"remove")
            continue;
        records.push_back({gbk::Encode(bare + QStringLiteral("\r\n") + item->Nickname()), StatusOf(presence)});
    }
    return records;
}

qint64 TRosterExport::PackRecords(const std::vector<Record>& records, qint64 startSize, QByteArray& buffer)
{
    buffer.resize(startSize);
    qint64 pos = 4;
    qint32 count = 0;
    for (const Record& record : records) {
        // The length field holds 16 bits; a longer text is cut there.
        const qint64 length = qMin<qint64>(record.Text.size(), 0xFFFE);
        while (pos + 5 + length > buffer.size())
            buffer.resize(buffer.size() + BufferStep);
        char* at = buffer.data() + pos;
        qToLittleEndian<quint16>(0xFFFF, at);
        qToLittleEndian<quint16>(quint16(length + 1), at + 2);
        at[4] = char(record.Status);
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
    QByteArray buffer;
    const qint64 used = PackRecords(CollectRecords(session), m_sectionSize, buffer);
    if (buffer.size() > m_sectionSize) {
        const qint64 size = buffer.size() + m_sectionSize;
        if (m_section.grow(size))
            m_sectionSize = m_section.size();
    }
    // Never past the mapped view, whatever could be grown.
    m_section.write(buffer.constData(), used);
}
