/*
 * Creates the main session's media context, which the caller owns, and passes negotiation packets
 * to it through a QPointer, so that packets arriving before it exists or after it goes are
 * dropped.
 */
#include "TMivoMedia.h"

#include "TJabberSession.h"
#include "TMediaContext.h"

TMivoMedia& TMivoMedia::Install()
{
    static TMivoMedia media;
    TMessagingMedia::Install(&media);
    return media;
}

void TMivoMedia::UDPRequestCallback(TXMLTag& packet)
{
    if (m_main)
        m_main->UDPRequestCallback(packet);
}

std::unique_ptr<QObject> TMivoMedia::CreateUDPController(int port)
{
    if (!MainSession)
        return nullptr;
    TMediaContext::Options options;
    options.Port = port;
    auto context = std::make_unique<TMediaContext>(*MainSession, std::move(options));
    m_main = context.get();
    return context;
}

TMediaContext* TMivoMedia::MainContext() const
{
    return m_main.data();
}
