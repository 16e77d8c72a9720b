#include "TMessagingMedia.h"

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

TMessagingMedia& TMessagingMedia::Current()
{
    static TMessagingMedia plain;
    return g_installed ? *g_installed : plain;
}

void TMessagingMedia::Install(TMessagingMedia* media)
{
    g_installed = media;
}
