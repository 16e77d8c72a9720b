/*
 * Passes each call on, either straight to a global window function or to an optional hook held by
 * TMivoWindows. The hooks are read anew at each call, and one that is not set turns its call into
 * a no-op.
 */
#include "MivoLater.h"

#include "TfrmChat.h"
#include "TfrmEntInfo.h"
#include "TfrmInvite.h"
#include "TfrmRoom.h"
#include "TfrmVCard.h"
#include "TMivoWindows.h"

// The leading :: selects the global function; without it the name would resolve to this one and
// recurse without end.
void MivoLater::CloseAllChats()
{
    ::CloseAllChats();
}
void MivoLater::CloseAllRooms()
{
    ::CloseAllRooms();
}
void MivoLater::GetHostList()
{
    if (const auto& hook = TMivoWindows::Install().MediaHooks().GetHostList)
        hook();
}
// The caption is ignored.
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
void MivoLater::BuildShareList()
{
    if (const auto& hook = TMivoWindows::Install().MediaHooks().BuildShareList)
        hook();
}
void MivoLater::ShowMyShare()
{
    if (const auto& hook = TMivoWindows::Install().MediaHooks().ShowMyShare)
        hook();
}
void MivoLater::StartSendFile(const QString& jid, const QString& file)
{
    if (const auto& hook = TMivoWindows::Install().MediaHooks().StartSendFile)
        hook(jid, file);
}
void MivoLater::OpenContactShareList(const QString& jid)
{
    if (const auto& hook = TMivoWindows::Install().MediaHooks().OpenContactShareList)
        hook(jid);
}
void MivoLater::ShowAVWizard()
{
    if (const auto& hook = TMivoWindows::Install().MediaHooks().ShowAVWizard)
        hook();
}
