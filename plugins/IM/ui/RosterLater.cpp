#include "RosterLater.h"

namespace RosterLater {
void InstallDropTarget(QObject*) {}
void RemoveDropTarget(QObject*) {}
void MailCommand() {}
void JoinRoomHidden(const QString&, const QString&) {}
} // namespace RosterLater
