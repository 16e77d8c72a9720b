/*
 * Opens a log by scanning it once for message positions, dates and sort keys, and parses single
 * messages later on request. Open fills the entries, their order and the bytes together;
 * MessageBytes cuts a message out of those bytes, and Message parses and caches it. Indexes are
 * positions in the file, not in Order(), and must lie below Count().
 */
#include "TMsgLogReader.h"

#include "TMessageLog.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "XMLChildSpans.h"

TMsgLogReader::TMsgLogReader() = default;
TMsgLogReader::~TMsgLogReader() = default;

bool TMsgLogReader::Open(const QByteArray& bytes)
{
    m_bytes.clear();
    m_entries.clear();
    m_order.clear();
    if (bytes.isEmpty() || bytes.size() > IMLog::MaxLogBytes)
        return false;
    QByteArray utf8 = MsgLogUtf8(bytes);
    auto spans = ScanChildSpans(utf8, "message", {"Date", "SessionID", "stamp"});
    if (!spans)
        return false;
    m_entries.reserve(spans->size());
    std::vector<TLogOrderKey> keys;
    keys.reserve(spans->size());
    for (TXMLChildSpan& span : *spans) {
        // Values follow the order of the attribute names passed to the scan: 0 is Date, 1
        // SessionID, 2 stamp.
        keys.push_back(LogOrderKeyOf(span.Values[1], span.Values[2]));
        m_entries.push_back(Entry{span.Begin, span.End, std::move(span.Values[0]), nullptr});
    }
    m_order = LogOrder(keys);
    // The spans are offsets into the converted text, so that is what must be kept, not the
    // caller's bytes.
    m_bytes = std::move(utf8);
    return true;
}

bool TMsgLogReader::OpenFile(const QString& fileName)
{
    return Open(ReadMsgLogFile(fileName));
}

QByteArrayView TMsgLogReader::MessageBytes(int index) const
{
    const Entry& entry = m_entries[size_t(index)];
    return QByteArrayView(m_bytes).sliced(entry.begin, entry.end - entry.begin);
}

TLogMessage TMsgLogReader::Message(int index) const
{
    const Entry& entry = m_entries[size_t(index)];
    if (!entry.tag) {
        // The pass checked the whole log, so the message's bytes parse on
        // their own into the element the whole log would have given.
        TXMLTagParser parser;
        parser.ParseUtf8(MessageBytes(index), QString());
        entry.tag = parser.PopTag();
        // A bare message with the date stands in, so LogMessageOf has a tag to read and the row
        // keeps its place.
        if (!entry.tag) {
            entry.tag = std::make_unique<TXMLTag>(QStringLiteral("message"));
            entry.tag->SetAttribute(QStringLiteral("Date"), entry.date);
        }
    }
    return LogMessageOf(*entry.tag);
}
