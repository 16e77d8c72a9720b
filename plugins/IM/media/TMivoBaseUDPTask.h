#pragma once

#include "TMivoUDPHeader.h"
#include "TTicker.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>

class TMivoUDPController;

// One transfer or call between two peers, named by a GUID both share: whole
// messages in order, one datagram in flight (stop-and-wait), or in media
// mode the newest message only. Users watch it through a QPointer: a task
// that receives the closing datagram frees itself after telling them.
class TMivoBaseUDPTask : public QObject
{
    Q_OBJECT

public:
    using TNotify = std::function<void(TMivoBaseUDPTask*)>;
    using TData = std::function<void(TMivoBaseUDPTask*, const QByteArray&)>;

    TMivoBaseUDPTask(TMivoUDPController& controller, const QUuid& guid);
    ~TMivoBaseUDPTask() override;

    void ConnectTo(const QStringList& candidates);
    void Connect();
    // Queues one message; an empty one is not sent (it would read as the end).
    void Send(const QByteArray& message);
    void SendEnd();
    void Disconnect();
    // For engine packets: no header, no keeping, no timing; any thread.
    void SendDirect(const char* data, qsizetype length);

    // The datagram's bytes are borrowed for the call.
    virtual void DatagramReceived(QByteArrayView datagram, quint32 senderIPv4, quint16 senderPort);
    virtual void RawPacketReceived(const QByteArray& packet, quint32 senderIPv4, quint16 senderPort);

    TData OnReceived;
    TNotify OnStatus;
    // The peer's presence went away (the controller's PeerGone); the
    // datagrams themselves never fire it.
    TNotify OnConnectionLost;
    TNotify OnError;
    TData OnRawData;

    const QUuid& Guid() const { return m_guid; }
    const QString& Status() const { return m_status; }
    bool MediaMode() const { return m_mediaMode; }
    void SetMediaMode(bool on) { m_mediaMode = on; }
    // For users that hold a connected task open while nothing may flow (a
    // board, a receive waiting for the next block): a peer quiet for a while
    // is asked whether it is still there, and one that leaves the question
    // unanswered is given up on (OnError) as an unacknowledged message is.
    void SetKeepAlive(bool on);
    // The peer left our question unanswered: its side is gone.
    bool PeerSilent() const;
    bool Busy() const { return m_busy; }
    // Messages queued or under way.
    qsizetype Pending() const { return qsizetype(m_queue.size()) + (m_busy ? 1 : 0); }
    // The full JID the task was negotiated with; candidates and closing
    // requests count only from there.
    const QString& PeerJID() const { return m_peerJID; }
    void SetPeerJID(const QString& jid) { m_peerJID = jid; }
    const QStringList& Candidates() const { return m_candidates; }
    int CandidateIndex() const { return m_candidateIndex; }
    void SetCandidates(const QStringList& candidates);
    QHostAddress PeerIP() const { return m_peerIP; }
    quint16 PeerPort() const { return m_peerPort; }
    quint32 SendSequence() const { return m_sendSequence; }
    void SetSendSequence(quint32 sequence) { m_sendSequence = sequence; }
    quint32 LastReceived() const { return m_lastReceived; }
    int ResendCount() const { return m_resendCount; }
    TMivoUDPController& Controller() const { return m_controller; }
    // Released itself on the closing datagram and about to go.
    bool Released() const { return m_released; }
    // Media mode: our messages given up on unacknowledged, and breaks in
    // the peer's stream (a message lost whole or in part). A video stream
    // predicted frame from frame needs a key frame after either.
    int GivenUp() const { return m_givenUp; }
    int Missed() const { return m_missed; }

    void TimerTick();

private:
    // The next datagram is built in place of the last one (kept only for a
    // resend, which the new one replaces), so no datagram allocates.
    char* NewDatagram(qsizetype size);
    void SendLast();
    void SendHeader(const TMivoUDPHeader& header);
    void SendBytes(const char* data, qsizetype length);
    void SetStatus(const QString& status);
    void Resend();
    void SendChunk();
    void SendNext();
    // False when the task was freed by its users meanwhile.
    // `follows`: the datagram's sequence comes right after the last one's.
    bool ReceiveChunk(const TMivoUDPHeader& header, const char* payload, bool follows);
    void ReleaseSelf();
    void NextSequence();
    // Media mode: the message in flight is dropped for the next one.
    void Abandon();
    void FireError();
    void FireStatus();
    void SetPeer(quint32 ipv4, quint16 port);
    // Whether a datagram from the address may speak for the peer: once
    // connected only the peer's own address, while connecting only the
    // candidates' hosts; before either, anyone (an offerer learns its
    // peer's address from the first handshake).
    bool FromPeer(quint32 ipv4, quint16 port) const;
    void StartRetryTimer();
    void StopRetryTimer();
    void KeepRetrying();
    // Connected, keeping alive, and neither ending nor left: the peer is
    // expected to answer.
    bool Watching() const;
    // The handshake request again, as the question.
    void Ask();

    TMivoUDPController& m_controller;
    std::unique_ptr<TTicker> m_retryTimer;
    bool m_retryRunning = false;
    bool m_retryEnabled = false;
    quint32 m_lastSendTick = 0;
    // When the datagram of our message now in flight went.
    quint32 m_chunkSendTick = 0;
    QStringList m_candidates;
    int m_candidateIndex = 0;
    // The message being sent, how much of it left, and those behind it.
    QByteArray m_current;
    qsizetype m_position = 0;
    std::deque<QByteArray> m_queue;
    bool m_startPending = false;
    QByteArray m_received;
    quint32 m_expectedTotal = 0;
    QByteArray m_lastDatagram;
    int m_resendCount = 0;
    bool m_busy = false;
    bool m_receiving = false;
    quint32 m_sendSequence = 0;
    quint32 m_lastReceived = 0;
    QHostAddress m_peerIP;
    // The peer's address as the socket takes it; only IPv4 is reachable.
    quint32 m_peerIPv4 = 0;
    bool m_peerReachable = false;
    quint16 m_peerPort = 0;
    // The peer's address is settled: a stranger who learns the GUID can
    // neither divert nor stall the task.
    bool m_peerFixed = false;
    QUuid m_guid;
    QString m_status;
    bool m_mediaMode = false;
    int m_givenUp = 0;
    int m_missed = 0;
    QString m_peerJID;
    bool m_released = false;
    bool m_keepAlive = false;
    // Our question is out and nothing came since.
    bool m_asking = false;
    // When the peer's last datagram came.
    quint32 m_lastHeardTick = 0;
};
