#pragma once

#include "TMivoMedia.h"

#include <QPointer>

class TMediaContext;

// The media part the program installs into the messaging core: the main
// session's media context, and the negotiation requests routed to it. It
// extends the in-band part, so in-band transfers keep working.
class TMivoPeerMedia : public TMivoMedia
{
public:
    static TMivoPeerMedia& Install();

    void UDPRequestCallback(TXMLTag& packet) override;
    void OOBRequestCallback(TXMLTag& packet) override;
    // Page sync of the main context's presentation consoles.
    void PresentationSyncCallback(TXMLTag& packet) override;
    // The context of the main session, holding the controller on `port`.
    std::unique_ptr<QObject> CreateUDPController(int port) override;
    // Tasks and candidates of the main session's context.
    std::unique_ptr<TUDPTransferTask> CreateUDPTask(const QString& guid, QObject* parent) override;
    QStringList UDPHostList() const override;

    TMediaContext* MainContext() const;
    void EndSessionMedia() override;

protected:
    // In-band share requests are served by the main context; file offers
    // open its transfer windows.
    void InstallMediaHandlers(TJabberIBBController& controller) override;

private:
    QPointer<TMediaContext> m_main;
};
