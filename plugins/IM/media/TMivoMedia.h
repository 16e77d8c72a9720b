#pragma once

#include "TMessagingMedia.h"

#include <QPointer>

class TMediaContext;

// The media part the program installs into the messaging core: the main
// session's media context, and the negotiation requests routed to it.
class TMivoMedia : public TMessagingMedia
{
public:
    static TMivoMedia& Install();

    void UDPRequestCallback(TXMLTag& packet) override;
    // The context of the main session, holding the controller on `port`.
    std::unique_ptr<QObject> CreateUDPController(int port) override;

    TMediaContext* MainContext() const;

private:
    QPointer<TMediaContext> m_main;
};
