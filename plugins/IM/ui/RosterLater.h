#pragma once

#include <QString>

class QObject;

// Calls of the contact list into what comes later (the roster export for
// other programs, the contact search bar and the recent-contacts tab, the
// text drop target, the mail command). Each does nothing until its part
// exists; the call sites stay where the contact list makes them.
namespace RosterLater {
void InstallDropTarget(QObject* list);
void RemoveDropTarget(QObject* list);
void MailCommand();
void JoinRoomHidden(const QString& roomJid, const QString& nickname);
} // namespace RosterLater
