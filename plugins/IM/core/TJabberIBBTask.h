#pragma once

#include <QString>

#include <functional>
#include <memory>

class QTimer;
class TJabberIBBController;
class TXMLTag;

// One in-band exchange (XEP-0047 namespace, the client's own iq form): its
// stream id, the peer's full JID and the owner's packet handler. Tasks
// belong to the controller; a close or an error packet ends them after
// OnData has seen it.
class TJabberIBBTask
{
public:
    TJabberIBBTask(TJabberIBBController& controller, const QString& sid, const QString& peer);
    virtual ~TJabberIBBTask();
    TJabberIBBTask(const TJabberIBBTask&) = delete;
    TJabberIBBTask& operator=(const TJabberIBBTask&) = delete;

    const QString& Sid() const { return m_sid; }
    const QString& Peer() const { return m_peer; }
    TJabberIBBController& Controller() const { return m_controller; }

    // Every packet of this stream id, also the closing one.
    std::function<void(TXMLTag& packet)> OnData;
    // Fired when the task is freed.
    std::function<void()> OnDestroy;
    // Fired when the idle limit passed without a packet; the task is freed
    // right after.
    std::function<void()> OnTimeout;
    // Fired when the peer's presence went away (the controller's PeerGone);
    // the task is freed right after, and nothing goes to the peer.
    std::function<void()> OnPeerGone;

    // The base behaviour: OnData, then the end of the task on a "set" with
    // `close` or on an "error".
    virtual void Receive(TXMLTag& packet);
    // Sends the close to the peer and removes the task (which frees it).
    virtual void Close();
    // The peer went offline: OnPeerGone, then the task is removed.
    // Streaming tasks end as failed.
    virtual void PeerGone();

    // Starts (or restarts) the idle time-out with the controller's limit:
    // every packet received or sent restarts the count.
    void StartIdleTimer();
    void StopIdleTimer();
    bool IdleTimerActive() const;

    // The iq to the peer with its `query` (namespace and sid set); `id`
    // empty takes a new one.
    std::unique_ptr<TXMLTag> NewPacket(const QString& type, const QString& id, TXMLTag** query) const;
    // One data piece: seq, totalseq, the Base64 data and, on the last, `close`.
    void SendPiece(int seq, int total, const QByteArray& data, bool last);

protected:
    void Send(std::unique_ptr<TXMLTag> packet) const;
    // Restarts the idle count and hands the packet to OnData; false for a
    // "set" without `query`, which carries nothing of this exchange.
    bool Deliver(TXMLTag& packet);
    // Runs `step` from the event loop, under a hold of the controller, unless
    // the task is gone by then. Senders step this way instead of running a
    // nested event loop, which could free the task under its own loop.
    void Post(std::function<void()> step);
    // The idle limit passed: OnTimeout, then the task is removed. Streaming
    // tasks report a failure first.
    virtual void Expire();
    void Touch() const;

private:
    TJabberIBBController& m_controller;
    QString m_sid;
    QString m_peer;
    std::unique_ptr<QTimer> m_idle;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
