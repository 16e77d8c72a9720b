#pragma once

#include <QStringList>

#include <memory>

class QObject;
class TXMLTag;
class TUDPTransferTask;

// What the messaging core needs of the media and file-transfer part, which
// lives in a higher target and installs its implementation at start-up.
// Until then a plain implementation answers: handlers take nothing and
// nothing is created.
class TMessagingMedia
{
public:
    virtual ~TMessagingMedia() = default;

    // Packet handlers the factory responders register.
    // iq "set" in "Mivo:iq:browseweb" (co-browsing).
    virtual void CoBrowseCallback(TXMLTag& packet);
    // Every iq in the in-band bytestream namespace (XEP-0047).
    virtual void IBBPacketCallback(TXMLTag& packet);
    // iq "set" in "jabber:iq:oob": share requests, media offers, HTTP file offers.
    virtual void OOBRequestCallback(TXMLTag& packet);
    // iq "set" in "Mivo:iq:ppt" (presentation page sync).
    virtual void PresentationSyncCallback(TXMLTag& packet);
    // iq "set" in "Mivo:iq:udp" (peer-to-peer transfer negotiation).
    virtual void UDPRequestCallback(TXMLTag& packet);

    // The one-shot HTTP file server, and the peer-to-peer UDP transport on a
    // port; the client's start-up creates them and its shut-down frees them.
    virtual std::unique_ptr<QObject> CreateFileServer();
    virtual std::unique_ptr<QObject> CreateUDPController(int port);

    // A UDP transfer task under the GUID (braced form) and the own
    // candidate addresses ("ip:port"); nullptr and none while no UDP
    // transport is installed, so transfers go in-band.
    virtual std::unique_ptr<TUDPTransferTask> CreateUDPTask(const QString& guid, QObject* parent);
    virtual QStringList UDPHostList() const;

    // The user logs out or quits while the session still runs: the media
    // windows of the session end now and tell their peers.
    virtual void EndSessionMedia();

    static TMessagingMedia& Current();
    // Does not take ownership; nullptr returns to the plain implementation.
    static void Install(TMessagingMedia* media);
};
