#pragma once

// XML message logs written the way the chat and room windows write them,
// for the history windows to read.
#include "JabberUtils.h"
#include "TJabberMessage.h"
#include "TJabberSession.h"
#include "TMessageLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

struct LogLine
{
    QString from;  // empty: the user
    QString to;
    QString body;
    QDateTime time;
};

inline QString LogEntry(const TJabberSession& session, const LogLine& line)
{
    auto message = TJabberMessage::CreateMsg(line.to, QString(), line.body, QStringLiteral("chat"));
    message->FromJID = line.from;
    message->Time = line.time;
    return AddMessageToLog(session, *message);
}

// `count` messages from the contact to the user, one a minute from the start.
inline void WriteLogOf(const TJabberSession& session, const QString& jid, int count,
                       const QDateTime& start = QDateTime(QDate(2026, 3, 4), QTime(9, 0)))
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries << LogEntry(session, {jid + QStringLiteral("/r"), session.BareJID(), QStringLiteral("第%1条").arg(i + 1),
                                      start.addSecs(60 * i)});
    WriteXMLLog(session, jid, entries);
}

inline QString LogPathOf(const TJabberSession& session, const QString& jid)
{
    return LogFolder(session) + MungeName(jid) + QStringLiteral(".XML");
}
