#pragma once

#include "TMediaLink.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

class TDatagramSocket;
class TMivoBaseUDPTask;

// This client's UDP socket for peer-to-peer tasks: binds, routes the
// datagrams to the tasks by GUID, and learns the external address through
// the messaging server's probe. GUI thread, except SendTo.
class TMivoUDPController : public QObject
{
    Q_OBJECT

public:
    // Binds `port` or the next higher free one, up to 65535; port 0 lets the
    // system choose. Without any port the controller stays unbound and its
    // tasks fail at once.
    TMivoUDPController(TMediaLink link, int port, QObject* parent = nullptr);
    ~TMivoUDPController() override;

    bool Bound() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    const TMediaLink& Link() const { return m_link; }

    void AddTask(TMivoBaseUDPTask* task);
    void RemoveTask(TMivoBaseUDPTask* task);
    TMivoBaseUDPTask* FindTask(const QUuid& guid) const;
    // Tasks in the list, those about to free themselves included.
    int TaskCount() const { return int(m_tasks.size()); }
    // The presence of `jid` went away (a bare JID: every resource): each
    // task negotiated with it reports the lost connection to its users at
    // once, instead of resending into silence until its timers give up.
    void PeerGone(const QString& jid);

    // Fills `list` (when given) with the candidates "ip:port" and starts a
    // probe when the external address is unknown.
    void GetHostList(QStringList* list);
    // Errors are swallowed; any thread. Only IPv4 hosts are reached.
    void SendTo(const QHostAddress& host, quint16 port, const char* data, qsizetype length);
    void SendToIPv4(quint32 ipv4, quint16 port, const char* data, qsizetype length);
    // Hands the datagrams waiting in the socket to their tasks now. A task
    // calls it before it gives anything up: a process held off the
    // processor past a limit finds the peer's answers waiting there.
    void ReadWaiting();
    // One datagram as if from the socket.
    void UDPRead(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);
    static bool IsFilePacket(QByteArrayView datagram, QUuid* guid);

    bool ExternalKnown() const { return m_externalKnown; }
    bool ProbeOutstanding() const { return m_probeOutstanding; }
    QString ExternalIP() const { return m_externalIP; }
    int ExternalPort() const { return m_externalPort; }
    // Runs after 30 s without any datagram.
    void ProbeTimer();

private:
    // One datagram from the socket, its bytes borrowed for the call.
    void Route(QByteArrayView datagram, quint32 senderIPv4, quint16 senderPort);
    void SendProbe();
    void ProbeCheck();
    static constexpr int ProbeCheckMs = 1000;
    void TakeProbeAnswer(QByteArrayView datagram, quint32 senderIPv4);

    TMediaLink m_link;
    TDatagramSocket* m_socket = nullptr;
    quint16 m_port = 0;
    std::vector<TMivoBaseUDPTask*> m_tasks;
    QString m_externalIP;
    int m_externalPort = 0;
    bool m_externalKnown = false;
    bool m_probeOutstanding = false;
    QHostAddress m_probeHost;
    std::unique_ptr<TTicker> m_probeTimer;
    // When the last datagram came (or the last probe went).
    quint32 m_lastActivity = 0;
};
