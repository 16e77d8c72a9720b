#include "MivoLater.h"

#include "TfrmChat.h"

void MivoLater::CloseAllChats()
{
    ::CloseAllChats();
}
void MivoLater::CloseAllRooms() {}
void MivoLater::GetHostList() {}
void MivoLater::ShowEnterpriseInfo(const QString&) {}
void MivoLater::ShowOwnProfile(const QString&) {}
void MivoLater::ShowInviteContacts(const QString&, const QStringList&) {}
