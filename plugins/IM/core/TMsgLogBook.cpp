/*
 * Reads XML message logs into tag trees and lists their messages in one common order. LoadFolder
 * passes each file name through LoadFile to LoadBytes, where ParseMsgLog either yields a tree to
 * keep or the name goes to the failed list. Messages and Search then build TLogMessage values from
 * the kept trees on each call. Those values point into the trees, so they must not be used after
 * Clear, a reload of the same name or the end of the book.
 */
#include "TMsgLogBook.h"

#include "JabberUtils.h"
#include "TJabberID.h"
#include "TMessageLog.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

const QString kMessage = QStringLiteral("message");
const QString kMe = QStringLiteral("/me ");

} // namespace

QByteArray ReadMsgLogFile(const QString& fileName)
{
    QFile file(fileName);
    // The size is checked before reading, so an oversized file is never loaded in part. The empty
    // result is then rejected by ParseMsgLog as no log.
    if (!file.open(QIODevice::ReadOnly) || file.size() > IMLog::MaxLogBytes)
        return {};
    return file.read(IMLog::MaxLogBytes);
}

QByteArray MsgLogUtf8(const QByteArray& bytes)
{
    // Most logs are UTF-8 and skip the round trip.
    return bytes.isValidUtf8() ? bytes : QString::fromUtf8(bytes).toUtf8();
}

TLogOrderKey LogOrderKeyOf(QStringView sessionId, QStringView stamp)
{
    // A number as XPath reads one: blanks around, an optional minus, digits
    // with at most one point; anything else is NaN, which sorts first.
    TLogOrderKey key;
    key.Stamp = stamp.toString();
    const QStringView text = sessionId.trimmed();
    qsizetype at = text.startsWith(u'-') ? 1 : 0;
    int digits = 0;
    bool point = false;
    bool number = at < text.size();
    for (; number && at < text.size(); ++at) {
        if (text[at].isDigit() && text[at].unicode() < 128)
            ++digits;
        else if (text[at] == u'.' && !point)
            point = true;
        else
            number = false;
    }
    // The digit count rejects "." and "-.", which pass the loop without holding a number.
    key.Session = number && digits > 0 ? text.toDouble() : std::numeric_limits<double>::quiet_NaN();
    return key;
}

TLogOrderKey LogOrderKeyOf(const TXMLTag& message)
{
    return LogOrderKeyOf(message.GetAttribute(QStringLiteral("SessionID")), message.GetAttribute(QStringLiteral("stamp")));
}

bool LogOrderBefore(const TLogOrderKey& a, const TLogOrderKey& b)
{
    // NaN compares false with everything, so it is sorted out before the numbers are compared;
    // otherwise the order would not be consistent enough for std::stable_sort. Sessions 10, NaN
    // and 2 come out as NaN, 2, 10, and two NaN entries fall through to their stamps.
    const bool aNumber = !std::isnan(a.Session);
    const bool bNumber = !std::isnan(b.Session);
    if (aNumber != bNumber)
        return bNumber;
    if (aNumber && a.Session != b.Session)
        return a.Session < b.Session;
    // The style sheet compares the texts' UTF-8 bytes; for stamps (ASCII)
    // that is the order of their code units.
    return a.Stamp.compare(b.Stamp, Qt::CaseSensitive) < 0;
}

std::vector<int> LogOrder(const std::vector<TLogOrderKey>& keys)
{
    // Sorts positions instead of keys, so callers can index their own lists with the result.
    // Sessions 2, 1, 2 with equal stamps give 1, 0, 2: the stable sort keeps the first and third
    // in log order.
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return LogOrderBefore(keys[size_t(a)], keys[size_t(b)]); });
    return order;
}

// Removes one prefix only: "/ME waves" becomes "waves", and a "/me" without the blank stays.
QString StripMeCommand(const QString& body)
{
    return body.startsWith(kMe, Qt::CaseInsensitive) ? body.mid(kMe.size()) : body;
}

TLogMessage LogMessageOf(const TXMLTag& message)
{
    TLogMessage out;
    // Borrowed, not copied: the result is valid only as long as the message tag lives.
    out.Tag = &message;
    out.FromNick = message.GetAttribute(QStringLiteral("fromnick"));
    out.Date = message.GetAttribute(QStringLiteral("Date"));
    out.Time = message.GetAttribute(QStringLiteral("Time"));
    out.Body = StripMeCommand(message.GetBasicText(QStringLiteral("body")));
    return out;
}

std::unique_ptr<TXMLTag> ParseMsgLog(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > IMLog::MaxLogBytes)
        return nullptr;
    // The tag parser reads XML's own entities only and never fetches
    // anything: a log holds other people's text.
    TXMLTagParser::Limits limits;
    // The whole log is a single element to the parser, so the limit for one stanza has to cover
    // the full log size.
    limits.MaxStanzaBytes = IMLog::MaxLogBytes;
    TXMLTagParser parser(limits);
    parser.ParseUtf8(MsgLogUtf8(bytes), QString());
    std::unique_ptr<TXMLTag> root = parser.PopTag();
    // A root alone is not enough: an error recorded by the parser rejects the log as well.
    if (!root || !parser.ErrorCondition().isEmpty())
        return nullptr;
    return root;
}

QStringList XmlLogFileNames(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    dir.setFilter(QDir::Files | QDir::Hidden);
    dir.setNameFilters({QStringLiteral("*.xml")});
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    // Name filters of QDir are case-insensitive by default: ".XML" and ".xml" both match.
    return dir.entryList();
}

QString FindXmlLog(const QString& folder, const QString& jid)
{
    const QString wanted = MungeName(jid) + QStringLiteral(".xml");
    // Where the file system holds names differing only in case, the first in the sorted list wins.
    for (const QString& name : XmlLogFileNames(folder))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(name);
    return {};
}

std::optional<TLogPeer> LogPeerOf(const TXMLTag& root, const QString& ownBareJid)
{
    // Only the first message decides, and a log without messages has no peer. The JID returned is
    // the attribute's text as stored.
    const TXMLTag* first = root.GetFirstTag(kMessage);
    if (!first)
        return std::nullopt;
    const QString from = first->GetAttribute(QStringLiteral("from"));
    if (TJabberID(from).Jid().compare(ownBareJid, Qt::CaseInsensitive) == 0)
        return TLogPeer{first->GetAttribute(QStringLiteral("to")), first->GetAttribute(QStringLiteral("tonick"))};
    return TLogPeer{from, first->GetAttribute(QStringLiteral("fromnick"))};
}

TMsgLogBook::TMsgLogBook() = default;
TMsgLogBook::~TMsgLogBook() = default;

void TMsgLogBook::LoadFolder(const QString& folder)
{
    Clear();
    for (const QString& name : XmlLogFileNames(folder))
        LoadFile(folder, name);
}

bool TMsgLogBook::LoadFile(const QString& folder, const QString& fileName)
{
    return LoadBytes(fileName, ReadMsgLogFile(QDir(folder).filePath(fileName)));
}

bool TMsgLogBook::LoadBytes(const QString& fileName, const QByteArray& bytes)
{
    std::unique_ptr<TXMLTag> root = ParseMsgLog(bytes);
    if (!root) {
        // A log kept earlier under this name stays in place when the new bytes do not parse.
        m_failed << fileName;
        return false;
    }
    const QString key = fileName.toLower();
    // Loading "A.XML" and then "a.xml" keeps one entry: the second tree replaces the first, but
    // the listed name and its position stay those of "A.XML".
    if (!m_logs.count(key))
        m_names << fileName;
    m_logs[key] = std::move(root);
    return true;
}

void TMsgLogBook::Clear()
{
    m_names.clear();
    m_failed.clear();
    m_logs.clear();
}

const TXMLTag* TMsgLogBook::Find(const QString& fileName) const
{
    const auto it = m_logs.find(fileName.toLower());
    return it == m_logs.end() ? nullptr : it->second.get();
}

QList<TLogMessage> TMsgLogBook::Messages(const QString& fileName) const
{
    QList<TLogMessage> out;
    if (const TXMLTag* root = Find(fileName)) {
        const TXMLTagList messages = root->QueryTags(kMessage);
        std::vector<TLogOrderKey> keys;
        keys.reserve(size_t(messages.Count()));
        // Keys are gathered in the order of the tag list, so the positions LogOrder returns index
        // that list directly.
        for (int i = 0; i < messages.Count(); ++i)
            keys.push_back(LogOrderKeyOf(*messages.Get(i)));
        for (const int i : LogOrder(keys))
            out << LogMessageOf(*messages.Get(i));
    }
    return out;
}

// Results are in log order within each file, and files follow in load order; they are not merged
// by time. An empty keyword matches every message.
QList<TLogMessage> TMsgLogBook::Search(const QString& keyword) const
{
    QList<TLogMessage> out;
    for (const QString& name : m_names)
        for (const TLogMessage& message : Messages(name))
            if (message.FromNick.contains(keyword) || message.Body.contains(keyword))
                out << message;
    return out;
}
