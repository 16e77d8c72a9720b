/*
 * Keeps two histories per contact under the user's own log folder. For the XML log,
 * AddMessageToLog turns a message into element text, and WriteXMLLog later parses a batch of such
 * texts, appends them to the existing root and rewrites the whole file. The text log is only
 * appended to, one line a message, by LogMessage, and ReadTextLog splits it back into lines.
 * Writers get their folder from EnsureLogFolder, which creates it and reports failure, while the
 * path functions and readers use LogFolder and create nothing.
 */
#include "TMessageLog.h"

#include "IMConstants.h"
#include "JabberUtils.h"
#include "SafeFileWriter.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRootName = QStringLiteral("Log");
const QString kSessionId = QStringLiteral("SessionID");

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// The lookup uses the bare JID, so the resource does not matter; someone outside the roster is
// named by the user part of the JID.
QString NickOf(const TJabberSession& session, const QString& jid)
{
    const TJabberID id(jid);
    const TJabberRosterItem* item = session.Roster().Find(id.Jid());
    return item ? item->Nickname() : id.User();
}

QString LocalText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The root of an existing log, or nullptr when the file does not hold one.
std::unique_ptr<TXMLTag> ReadLogRoot(const QString& fileName)
{
    QFile file(fileName);
    // The size is checked before reading, so that an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > IMLog::MaxLogBytes)
        return nullptr;
    TXMLTagParser::Limits limits;
    // The whole log is a single element, so the parser's limit for one stanza has to be raised to
    // the limit for the file.
    limits.MaxStanzaBytes = IMLog::MaxLogBytes;
    TXMLTagParser parser(limits);
    parser.ParseString(QString::fromUtf8(file.readAll()), QString());
    std::unique_ptr<TXMLTag> root = parser.PopTag();
    // A root that was delivered is still refused if its name is wrong or the parser reported an
    // error, for WriteXMLLog would otherwise build on it and rewrite the file.
    if (!root || root->GetName() != kRootName || !parser.ErrorCondition().isEmpty())
        return nullptr;
    return root;
}

bool WriteStyleSheet(const QString& folder)
{
    const QString target = folder + IMLog::StyleSheetName;
    // An existing style sheet is kept as it is, so a changed resource does not reach folders that
    // already have one.
    if (QFile::exists(target))
        return true;
    QFile source(QStringLiteral(":/zarn/im/MivoMsgLog.xsl"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    SafeFileWriter out(target);
    return out.open(QIODevice::WriteOnly) && out.write(source.readAll()) >= 0 && out.commit();
}

} // namespace

QString LogFolder(const TJabberSession& session)
{
    const QString bare = session.BareJID();
    // The JID names one folder: nothing that would climb out of log_path.
    if (bare.isEmpty() || bare == u"." || bare == u".." || bare.contains(u'/') || bare.contains(u'\\'))
        return {};
    QString folder = session.Prefs().GetString(IMConst::PrefLogPath);
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // With log_path "logs" and the bare JID "ann", the result is "logs/ann/". Callers append file
    // names directly and rely on the final slash.
    return folder + bare + u'/';
}

QString EnsureLogFolder(const TJabberSession& session)
{
    const QString folder = LogFolder(session);
    // The empty check must come first, as there is no path to create then. Failure has already
    // been shown to the user here, so callers just return on an empty text.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        Toast(IMLog::InvalidFolderText);
        return {};
    }
    return folder;
}

// The JID is used as given, resource included, unlike in TextLogFile, which reduces it to the bare
// JID. Callers must therefore pass the same form that was given to WriteXMLLog.
QString XMLLogFile(const TJabberSession& session, const QString& jid)
{
    const QString folder = LogFolder(session);
    return folder.isEmpty() ? QString() : folder + MungeName(jid) + QStringLiteral(".XML");
}

QString TextLogFile(const TJabberSession& session, const QString& jid)
{
    const QString folder = LogFolder(session);
    return folder.isEmpty() ? QString() : folder + MungeName(TJabberID(jid).Jid()) + QStringLiteral(".his");
}

QString AddMessageToLog(const TJabberSession& session, const TJabberMessage& message, const QString& ownName)
{
    std::unique_ptr<TXMLTag> tag = message.GetTag();
    const QString own = session.BareJID();
    // Each side gets its nickname in "fromnick" or "tonick". A missing address is taken to be the
    // user's own and filled in first, so that the nickname is looked up for the completed address.
    for (const QString& name : {QStringLiteral("from"), QStringLiteral("to")}) {
        QString jid = tag->GetAttribute(name);
        if (jid.isEmpty()) {
            jid = own;
            tag->SetAttribute(name, jid);
        }
        // Without an ownName neither side is treated as the user's, and both names come from
        // NickOf.
        const bool mine = !ownName.isEmpty() && TJabberID(jid).Jid().compare(own, Qt::CaseInsensitive) == 0;
        tag->SetAttribute(name + QStringLiteral("nick"), mine ? ownName : NickOf(session, jid));
    }
    // The user's own messages carry the name the conversation shows for the
    // user (the platform user's display name), which the roster does not know.
    if (message.Mine && !message.Nick.isEmpty())
        tag->SetAttribute(QStringLiteral("fromnick"), message.Nick);
    // One time value feeds all the attributes below, so they cannot disagree; a message without a
    // valid time gets the current one.
    const QDateTime time = message.Time.isValid() ? message.Time : QDateTime::currentDateTime();
    tag->SetAttribute(QStringLiteral("Date"), time.toString(QStringLiteral("yyyy-MM-dd")));
    tag->SetAttribute(QStringLiteral("Time"), time.toString(QStringLiteral("HH:mm:ss")));
    tag->SetAttribute(QStringLiteral("stamp"), time.toString(QStringLiteral("yyyy-MM-dd'Y'HH:mm:ss.zzz")));
    // The style sheets already in users' log folders (never replaced) sort a
    // conversation by this attribute.
    tag->SetAttribute(QStringLiteral("DateTime"), time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    return tag->XML();
}

void WriteXMLLog(const TJabberSession& session, const QString& jid, const QStringList& entries)
{
    const QString folder = EnsureLogFolder(session);
    if (folder.isEmpty())
        return;
    // The result is ignored on purpose of order: the log is written even if the style sheet could
    // not be.
    WriteStyleSheet(folder);
    const QString fileName = folder + MungeName(jid) + QStringLiteral(".XML");
    std::unique_ptr<TXMLTag> root;
    int number = 1;
    if (QFile::exists(fileName)) {
        root = ReadLogRoot(fileName);
        if (!root) {
            // Never overwrite what may still be someone's only history.
            QFile::rename(fileName, fileName + QStringLiteral(".damaged-") +
                                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
        } else {
            const TXMLTagList children = root->ChildTags();
            if (!children.IsEmpty()) {
                bool ok = false;
                // Entries are appended in order, so the last child carries the latest number.
                // After a 7 this conversation gets 8; a missing or unreadable number starts again
                // at 1.
                const int last = children.Get(children.Count() - 1)->GetAttribute(kSessionId).toInt(&ok);
                number = ok ? last + 1 : 1;
            }
        }
    }
    if (!root) {
        root = std::make_unique<TXMLTag>(kRootName);
        root->SetAttribute(QStringLiteral("LogonName"), jid);
    }
    // Local time down to the millisecond, written as 17 digits, which fit the qint64 that
    // GetLastLogTime returns.
    root->SetAttribute(QStringLiteral("LastLogTime"), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    TXMLTagParser parser;
    for (const QString& entry : entries) {
        parser.ParseString(entry, QString());
        std::unique_ptr<TXMLTag> tag = parser.PopTag();
        // Clearing after each entry keeps the remains of a broken one from spoiling the next.
        parser.Clear();
        if (!tag)
            continue;
        // All entries of one call share the number, which is what groups them as one conversation.
        tag->SetAttribute(kSessionId, QString::number(number));
        root->AppendTag(std::move(tag));
    }
    SafeFileWriter out(fileName);
    const QByteArray text = (QStringLiteral("<?xml version=\"1.0\"?>") + kCrLf +
                             QStringLiteral("<?xml-stylesheet type='text/xsl' href='%1'?>").arg(IMLog::StyleSheetName) + kCrLf +
                             root->XML() + kCrLf)
                                .toUtf8();
    // The size is compared in UTF-8 bytes, so a short write counts as failure and commit is not
    // reached.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        Toast(IMLog::InvalidFolderText);
}

// The value is a date and time read as one number: a later time gives a larger one, but
// differences are not durations. A log that cannot be read, or an attribute that is no number,
// gives 0 too.
qint64 GetLastLogTime(const TJabberSession& session, const QString& jid)
{
    const QString fileName = XMLLogFile(session, jid);
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return 0;
    const std::unique_ptr<TXMLTag> root = ReadLogRoot(fileName);
    return root ? root->GetAttribute(QStringLiteral("LastLogTime")).toLongLong() : 0;
}

// Only the XML log goes; the contact's text log stays.
void ClearLogOfJID(const TJabberSession& session, const QString& jid)
{
    if (!TMessagingWindows::Current().Confirm(QStringLiteral("您真的要删除与%1的对话记录吗?").arg(jid), QStringLiteral("确认"), true))
        return;
    const QString fileName = XMLLogFile(session, jid);
    if (fileName.isEmpty() || !QFile::exists(fileName))
        Toast(QStringLiteral("没有与这个用户的对话记录."));
    else if (QFile::remove(fileName))
        Toast(QStringLiteral("对话记录已被删除."));
    else
        Toast(QStringLiteral("无法删除对话记录文件."));
}

void LogMessage(const TJabberSession& session, const TJabberMessage& message)
{
    const QString folder = EnsureLogFolder(session);
    if (folder.isEmpty())
        return;
    std::unique_ptr<TXMLTag> tag = message.GetTag();
    tag->SetAttribute(QStringLiteral("nick"), message.Nick);
    tag->SetAttribute(QStringLiteral("stamp"), LocalText(message.Time.isValid() ? message.Time : QDateTime::currentDateTime()));
    QString line = tag->XML();
    // One line a message, whatever the body holds.
    line.replace(u'\r', QStringLiteral("&#13;")).replace(u'\n', QStringLiteral("&#10;"));
    // The file belongs to the other party: the addressee of the user's own message, the sender of
    // a received one.
    const QString peer = message.Mine ? message.ToJID : message.FromJID;
    if (!SafeFileWriter::Append(folder + MungeName(TJabberID(peer).Jid()) + QStringLiteral(".his"), (line + kCrLf).toUtf8()))
        Toast(IMLog::InvalidFolderText);
}

void ClearAllLogs(const TJabberSession& session)
{
    if (!TMessagingWindows::Current().Confirm(QStringLiteral("您真的要删除所有的历史对话记录吗？"), QStringLiteral("确认"), true))
        return;
    const QString folder = LogFolder(session);
    // The filter leaves the XML logs and the style sheet in the folder.
    const QStringList files = folder.isEmpty() ? QStringList() : QDir(folder).entryList({QStringLiteral("*.his")}, QDir::Files);
    for (const QString& name : files)
        QFile::remove(folder + name);
    Toast(QStringLiteral("%1 个对话记录已被删除.").arg(files.size()));
}

QStringList ReadTextLog(const QString& fileName)
{
    QFile file(fileName);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QStringDecoder gbk("GBK");
    // Splitting at the line feed leaves a carriage return on each line and an empty piece after
    // the last one: "a", CR, LF, "b", CR, LF gives "a" and "b" once both are dropped.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A new decoder for each line keeps an error in one line from marking the following ones
        // as GBK.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(line);
        // The bytes D6 D0 are invalid UTF-8 and are decoded as GBK. Where Qt offers no GBK codec,
        // the UTF-8 result is kept, with its replacement characters.
        if (utf8.hasError() && gbk.isValid())
            text = gbk.decode(line);
        lines << text;
    }
    return lines;
}
