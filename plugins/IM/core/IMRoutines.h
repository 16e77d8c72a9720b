#pragma once

// Shared routines of the messaging core that the models call: presence
// requests, notifications, the text history and small text helpers.

#include <QString>
#include <QStringList>

class QObject;
class TJabberMessage;
class TJabberSession;

// Sends a presence of type "subscribe" to the JID.
void SendSubscribe(const QString& jid, TJabberSession& session);
// A notification chosen by the bits of the integer preference of that name;
// the messaging windows carry it out.
void DoNotify(TJabberSession& session, QObject* window, const QString& prefName, const QString& text, int image);
// Appends the message to its peer's text history.
void LogMessage(const TJabberMessage& message);
// Removes "地址簿", "其他联系人", "脱机" and the gateways' group from the names.
void RemoveReservedGroups(QStringList& groups, const TJabberSession& session);
// Seconds as " 1 day 2 hours 3 minutes 4 seconds"; " 0 seconds"; or
// " unknown last result: " and the text when it is no count.
QString SecsToDurationText(const QString& seconds);
