#include "MivoLater.h"

#include "TfrmChat.h"
#include "TfrmEntInfo.h"
#include "TfrmInvite.h"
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
void MivoLater::ShowEnterpriseInfo(const QString&)
{
    ShowRegisterEnt();
}
void MivoLater::ShowOwnProfile(const QString&)
{
    ShowVCardRegistration();
}
void MivoLater::ShowInviteContacts(const QString& roomJid, const QStringList& jids)
{
    ShowInvite(roomJid, jids);
}
