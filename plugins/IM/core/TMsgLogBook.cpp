#include "TMsgLogBook.h"

#include "JabberUtils.h"
#include "TJabberID.h"
#include "TMessageLog.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QDir>
#include <QFile>

namespace {

const QString kMessage = QStringLiteral("message");
const QString kMe = QStringLiteral("/me ");

} // namespace

QByteArray ReadMsgLogFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > IMLog::MaxLogBytes)
        return {};
    return file.read(IMLog::MaxLogBytes);
}

QByteArray MsgLogUtf8(const QByteArray& bytes)
{
    // Most logs are UTF-8 and skip the round trip.
    return bytes.isValidUtf8() ? bytes : QString::fromUtf8(bytes).toUtf8();
}

QString StripMeCommand(const QString& body)
{
    return body.startsWith(kMe, Qt::CaseInsensitive) ? body.mid(kMe.size()) : body;
}

TLogMessage LogMessageOf(const TXMLTag& message)
{
    TLogMessage out;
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
    limits.MaxStanzaBytes = IMLog::MaxLogBytes;
    TXMLTagParser parser(limits);
    parser.ParseUtf8(MsgLogUtf8(bytes), QString());
    std::unique_ptr<TXMLTag> root = parser.PopTag();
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
    for (const QString& name : XmlLogFileNames(folder))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(name);
    return {};
}

std::optional<TLogPeer> LogPeerOf(const TXMLTag& root, const QString& ownBareJid)
{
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
        m_failed << fileName;
        return false;
    }
    const QString key = fileName.toLower();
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
        for (int i = 0; i < messages.Count(); ++i)
            out << LogMessageOf(*messages.Get(i));
    }
    return out;
}

QList<TLogMessage> TMsgLogBook::Search(const QString& keyword) const
{
    QList<TLogMessage> out;
    for (const QString& name : m_names)
        for (const TLogMessage& message : Messages(name))
            if (message.FromNick.contains(keyword) || message.Body.contains(keyword))
                out << message;
    return out;
}
