#include "RosterLater.h"

namespace RosterLater {
void ShowListTabs() {}
void HideSearchResults() {}
void InstallDropTarget(QObject*) {}
void RemoveDropTarget(QObject*) {}
void MailCommand() {}
void JoinRoomHidden(const QString&, const QString&) {}
} // namespace RosterLater
