/*
 * Three hooks are empty; JoinRoomHidden passes straight to StartRoomEx with false as third
 * argument.
 */
#include "RosterLater.h"

#include "TfrmRoom.h"

namespace RosterLater {
void InstallDropTarget(QObject*) {}
void RemoveDropTarget(QObject*) {}
void MailCommand() {}
void JoinRoomHidden(const QString& roomJid, const QString& nickname)
{
    StartRoomEx(roomJid, nickname, false, QString());
}
} // namespace RosterLater
