#pragma once

#include <QString>

#include <functional>
#include <memory>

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

    // The base behaviour: OnData, then the end of the task on a "set" with
    // `close` or on an "error".
    virtual void Receive(TXMLTag& packet);
    // Sends the close to the peer and removes the task (which frees it).
    virtual void Close();

    // The iq to the peer with its `query` (namespace and sid set); `id`
    // empty takes a new one.
    std::unique_ptr<TXMLTag> NewPacket(const QString& type, const QString& id, TXMLTag** query) const;
    // One data piece: seq, totalseq, the Base64 data and, on the last, `close`.
    void SendPiece(int seq, int total, const QByteArray& data, bool last);

protected:
    void Send(std::unique_ptr<TXMLTag> packet) const;

private:
    TJabberIBBController& m_controller;
    QString m_sid;
    QString m_peer;
};
