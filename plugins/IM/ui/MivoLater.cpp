#include "MivoLater.h"

#include "TfrmChat.h"
#include "TfrmRoom.h"
#include "TfrmVCard.h"

void MivoLater::CloseAllChats()
{
    ::CloseAllChats();
}
void MivoLater::CloseAllRooms()
{
    ::CloseAllRooms();
}
void MivoLater::GetHostList() {}
void MivoLater::ShowEnterpriseInfo(const QString&) {}
void MivoLater::ShowOwnProfile(const QString&)
{
    ShowVCardRegistration();
}
void MivoLater::ShowInviteContacts(const QString&, const QStringList&) {}
