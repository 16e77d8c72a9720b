#pragma once

#include <QString>
#include <QStringList>

// Calls of the main window into windows that come later (chat and room
// windows, the message and enterprise windows, the media transport). Each
// does nothing until its window exists; the call sites stay where the
// main window makes them.
namespace MivoLater {
void CloseAllChats();
void CloseAllRooms();
void GetHostList();
void ShowEnterpriseInfo(const QString& caption);
void ShowOwnProfile(const QString& caption);
void ShowInviteContacts(const QString& roomJid, const QStringList& jids);
// The share list builds in the background; "我的共享" shows the shared folders.
void BuildShareList();
void ShowMyShare();
// The send window of one file to the JID; empty file: the user picks one.
void StartSendFile(const QString& jid, const QString& file = {});
// "获取共享列表": browses a contact's shares.
void OpenContactShareList(const QString& jid);
// "音视频向导": chooses and tests the camera, microphone and speaker.
void ShowAVWizard();
} // namespace MivoLater
