// The chat window's entries to co-browsing, whose windows live in a target
// above and come in through the media hooks.
#include "TfrmChat.h"

#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TXMLStream.h"

void TfrmChat::W1Click()
{
    const auto& open = TMivoWindows::Install().MediaHooks().OpenCoBrowse;
    if (!open)
        return;
    TMessagingWindows& windows = TMessagingWindows::Current();
    if (!m_session.Stream() || !m_session.Stream()->Active()) {
        windows.ShowToast(QStringLiteral("网络不能连接，请检查网络设置."), 22);
        return;
    }
    // The window's full JID, or the contact's current resource.
    QString target = JabberId->Full();
    if (JabberId->Resource().isEmpty()) {
        const TJabberPres* pres = m_session.PPDB().FindPres(JabberId->Jid(), QString());
        if (!pres) {
            windows.ShowToast(QStringLiteral("只能与联机用户共同浏览网页"), 22);
            return;
        }
        target = pres->FromJID().Full();
    }
    open(this, target);
}

TfrmChat* StartCoBrowseView(const QString& jid, const QString& /*requestId*/, const QString& guid)
{
    const TJabberID id(jid);
    TfrmChat* chat = StartChat(id.Jid(), id.Resource(), true);
    if (!chat)
        return nullptr;
    if (const auto& open = TMivoWindows::Install().MediaHooks().OpenCoBrowseViewer)
        open(guid, chat, jid);
    return chat;
}
