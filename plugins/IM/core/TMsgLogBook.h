#pragma once

// The user's XML message logs as the history windows read them: the logs
// of one folder parsed and kept under their file names, the messages of a
// log, a keyword search over all of them, and who a log not belonging to a
// contact is with.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TXMLTag;

// One stored message as the page views show it. The tag stays its log's.
struct TLogMessage
{
    const TXMLTag* Tag = nullptr;
    QString FromNick;
    QString Date;  // the log's own "yyyy-MM-dd" text
    QString Time;
    QString Body;  // without a leading "/me " in any case
};

// The order every history view shows a log in: conversation by
// conversation ("SessionID" as a number, entries without one first), and
// within one by the time each message carries ("stamp", year first, so its
// text sorts as the time does), so that messages delivered late with a delay
// stamp stand where they were sent. Equal keys keep the log's order. The
// style sheet of the history page sorts by the same key.
struct TLogOrderKey
{
    double Session = 0;  // NaN without a number
    QString Stamp;
};
TLogOrderKey LogOrderKeyOf(QStringView sessionId, QStringView stamp);
TLogOrderKey LogOrderKeyOf(const TXMLTag& message);
bool LogOrderBefore(const TLogOrderKey& a, const TLogOrderKey& b);
// The positions of the keys in log order.
std::vector<int> LogOrder(const std::vector<TLogOrderKey>& keys);

// The body as listed: a leading "/me " (any case) removed.
QString StripMeCommand(const QString& body);
TLogMessage LogMessageOf(const TXMLTag& message);

// The root of an XML log, nullptr when the bytes are not one (or exceed
// the log size limit). No entity of the text is expanded beyond XML's own.
std::unique_ptr<TXMLTag> ParseMsgLog(const QByteArray& bytes);
// A log file's bytes; empty when it cannot be read or exceeds the limit.
QByteArray ReadMsgLogFile(const QString& fileName);
// The bytes as the log readers parse them: unchanged when they are UTF-8,
// else as QString reads them (with replacement characters).
QByteArray MsgLogUtf8(const QByteArray& bytes);

// The file names (not folders) in the folder ending in ".xml" in any case,
// sorted without regard to case; empty when the folder is missing.
QStringList XmlLogFileNames(const QString& folder);
// The file of the folder whose name equals MungeName(jid) + ".xml" without
// regard to case (the writer uses ".XML"), as a full path; empty when none.
QString FindXmlLog(const QString& folder, const QString& jid);

// Who a log is with, from its first message: "from"/"fromnick", or
// "to"/"tonick" when the user sent it.
struct TLogPeer
{
    QString Jid;
    QString Nick;
};
std::optional<TLogPeer> LogPeerOf(const TXMLTag& root, const QString& ownBareJid);

class TMsgLogBook
{
public:
    TMsgLogBook();
    ~TMsgLogBook();
    TMsgLogBook(const TMsgLogBook&) = delete;
    TMsgLogBook& operator=(const TMsgLogBook&) = delete;

    // Drops what was kept and parses every log of the folder; logs that do
    // not parse are kept as missing.
    void LoadFolder(const QString& folder);
    // Parses one file of the folder and keeps it; false when it is no log.
    bool LoadFile(const QString& folder, const QString& fileName);
    // Keeps the bytes' log under the name; false when they are no log.
    bool LoadBytes(const QString& fileName, const QByteArray& bytes);
    void Clear();

    // The names kept, in load order, and the ones that did not parse.
    const QStringList& FileNames() const { return m_names; }
    const QStringList& Failed() const { return m_failed; }
    // The log kept under the name, matched without regard to case.
    const TXMLTag* Find(const QString& fileName) const;
    // The messages of that log in log order; none when it is not kept.
    QList<TLogMessage> Messages(const QString& fileName) const;
    // Every message, log by log, whose nickname or listed body contains the
    // keyword (case-sensitive).
    QList<TLogMessage> Search(const QString& keyword) const;

private:
    QStringList m_names;
    QStringList m_failed;
    std::map<QString, std::unique_ptr<TXMLTag>> m_logs;  // by lower-cased name
};
