#pragma once

#include "TMessagingMedia.h"

#include <memory>

class TJabberIBBController;
class TJabberSession;

// The media part as far as this client has it: the in-band controller of
// the main session, which takes every in-band packet. The file-transfer and
// UDP part derives from this class, so in-band transfers keep working when
// it installs itself.
class TMivoMedia : public TMessagingMedia
{
public:
    // The process's implementation, installed on first use; an installed
    // subclass (the peer-to-peer part) is kept.
    static TMivoMedia& Install();

    // The in-band controller of MainSession, made anew when the main session
    // changed. Its "sendinstantmail" offers open receiving mail windows.
    TJabberIBBController& IBBController();
    // Puts the window entry points of in-band offers on a controller
    // (the main one, or a test's second session).
    static void InstallOfferHandlers(TJabberIBBController& controller);
    // A contact went offline: the in-band tasks with it end at once.
    void PeerGone(const QString& jid);

    void IBBPacketCallback(TXMLTag& packet) override;
    // Co-browsing requests go to the windows installed for them.
    void CoBrowseCallback(TXMLTag& packet) override;

protected:
    // The handlers of the media part on a newly made controller (in-band
    // share requests); nothing here.
    virtual void InstallMediaHandlers(TJabberIBBController&) {}

private:
    std::unique_ptr<TJabberIBBController> m_ibb;
    TJabberSession* m_ibbSession = nullptr;
};
