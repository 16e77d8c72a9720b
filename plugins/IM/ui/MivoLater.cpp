#include "MivoLater.h"

void MivoLater::CloseAllChats() {}
void MivoLater::CloseAllRooms() {}
void MivoLater::GetHostList() {}
void MivoLater::ShowEnterpriseInfo(const QString&) {}
void MivoLater::ShowOwnProfile(const QString&) {}
void MivoLater::ShowInviteContacts(const QString&, const QStringList&) {}
