/*
 * Supplies do-nothing defaults for the media features: callbacks ignore their tag, factories
 * return null and the host list is empty. Callers reach the active object through Current, which
 * needs no prior Install, but must check what the factories return.
 */
#include "TMessagingMedia.h"

#include "TUDPTransferTask.h"

#include <QObject>

namespace {
TMessagingMedia* g_installed = nullptr;
}

void TMessagingMedia::CoBrowseCallback(TXMLTag&) {}
void TMessagingMedia::IBBPacketCallback(TXMLTag&) {}
void TMessagingMedia::OOBRequestCallback(TXMLTag&) {}
void TMessagingMedia::PresentationSyncCallback(TXMLTag&) {}
void TMessagingMedia::UDPRequestCallback(TXMLTag&) {}

std::unique_ptr<QObject> TMessagingMedia::CreateFileServer()
{
    return nullptr;
}

std::unique_ptr<QObject> TMessagingMedia::CreateUDPController(int)
{
    return nullptr;
}

std::unique_ptr<TUDPTransferTask> TMessagingMedia::CreateUDPTask(const QString&, QObject*)
{
    return nullptr;
}

QStringList TMessagingMedia::UDPHostList() const
{
    return {};
}

void TMessagingMedia::EndSessionMedia() {}

TMessagingMedia& TMessagingMedia::Current()
{
    static TMessagingMedia plain;
    return g_installed ? *g_installed : plain;
}

// Ownership is not taken: the object must outlive its installation, and a null pointer brings the
// defaults back.
void TMessagingMedia::Install(TMessagingMedia* media)
{
    g_installed = media;
}
