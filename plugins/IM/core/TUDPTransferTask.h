#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// What a peer-to-peer UDP transfer offers the windows that carry data over
// it (instant mail, files): one task per transfer, named by a GUID, that
// connects to the peer's candidate addresses, carries whole messages and a
// closing datagram, and reports what happens. The transport lives in a
// higher target and hands tasks out through TMessagingMedia; tests use a
// loopback pair.
class TUDPTransferTask : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The task's GUID in braced form.
    virtual QString TaskId() const = 0;
    // "connecting" until a candidate answered, then "connected"; "sended"
    // after each acknowledged message.
    virtual QString Status() const = 0;
    // One message to the peer; "sended" follows when it arrived.
    virtual void Send(const QByteArray& message) = 0;
    // The closing datagram: the peer receives an empty message.
    virtual void SendEnd() = 0;
    // Tries the peer's candidates ("ip:port").
    virtual void ConnectTo(const QStringList& hosts) = 0;
    // The full JID the transfer is offered to: the peer's own candidates
    // count only from there.
    virtual void SetPeerJID(const QString&) {}
    // Tells the peer that this side ends the transfer (the close request
    // of the negotiation), e.g. when a received block cannot be written.
    virtual void Close() {}

signals:
    void OnReceived(const QByteArray& message);
    void OnStatus(const QString& status);
    void OnError(const QString& text);
    // The peer sent the close request for this transfer.
    void OnPeerClosed();
    // The peer's presence went away: no datagram of it will come.
    void OnConnectionLost();
};
