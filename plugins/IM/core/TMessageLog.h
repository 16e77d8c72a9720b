#pragma once

// The message histories the history windows read: per contact an XML log
// (written when a chat or room window closes, shown through the style
// sheet beside it) and a text log of one line a normal message.

#include <QString>
#include <QStringList>

class TJabberMessage;
class TJabberSession;

namespace IMLog {
// The style sheet's file, as the logs' processing instruction names it.
inline const QString StyleSheetName = QStringLiteral("MivoMsgLog.xsl");
inline const QString InvalidFolderText =
    QStringLiteral("The log directory you specified is invalid. Either turn off logging, or specify a valid path.");
// A log larger than this is not read back: it is kept aside and a new one begun.
inline constexpr qsizetype MaxLogBytes = qsizetype(256) * 1024 * 1024;
} // namespace IMLog

// The user's log folder (log_path, then the user's bare JID), ending in
// "/"; empty when the user's JID cannot name a folder.
QString LogFolder(const TJabberSession& session);
// The folder, made when missing; on failure the toast and an empty text.
QString EnsureLogFolder(const TJabberSession& session);
QString XMLLogFile(const TJabberSession& session, const QString& jid);
QString TextLogFile(const TJabberSession& session, const QString& jid);

// The message's element as the XML log keeps it: "from"/"to" completed with
// the user's bare JID, the nicknames of both, "Date", "Time" and "stamp".
// A non-empty `ownName` is the user's nickname on whichever side the user
// is, so that both columns of the history name the user alike.
QString AddMessageToLog(const TJabberSession& session, const TJabberMessage& message, const QString& ownName = QString());
// Adds the entries to the contact's XML log, numbered one more than the
// last conversation in it. Entries that do not parse are skipped; a log that
// does not parse is renamed aside (".damaged-<time>") and a new one begun.
void WriteXMLLog(const TJabberSession& session, const QString& jid, const QStringList& entries);
// "LastLogTime" of the contact's XML log; 0 without one.
qint64 GetLastLogTime(const TJabberSession& session, const QString& jid);
// Asks, then deletes the contact's XML log, with a toast saying how it went.
void ClearLogOfJID(const TJabberSession& session, const QString& jid);
// Appends the message to the text log of its peer, as one UTF-8 line.
void LogMessage(const TJabberSession& session, const TJabberMessage& message);
// Asks, then deletes every text log of the user, and tells how many.
void ClearAllLogs(const TJabberSession& session);
// The lines of a text log: UTF-8, and older lines that are not valid UTF-8 as GBK.
QStringList ReadTextLog(const QString& fileName);
