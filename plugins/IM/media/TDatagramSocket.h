#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>

class QSocketNotifier;

// A bare non-blocking IPv4 UDP socket watched by a socket notifier. Each
// read event drains every waiting datagram with one system call, and a send
// is one system call; nothing is allocated per datagram. The transport sends
// one datagram per round trip, so this per-datagram cost is its speed.
class TDatagramSocket : public QObject
{
    Q_OBJECT

public:
    explicit TDatagramSocket(QObject* parent = nullptr);
    ~TDatagramSocket() override;

    // Binds all IPv4 interfaces at `port` (0: the system chooses), without
    // sharing the address. False when taken; the socket may try another port.
    bool Bind(quint16 port);
    bool IsBound() const { return m_port != 0; }
    quint16 LocalPort() const { return m_port; }

    // Errors are swallowed, as datagrams may be lost anyway; any thread.
    void SendTo(quint32 ipv4, quint16 port, const char* data, qsizetype length) const;

    // Reads what is waiting now, as a read event would; nothing when called
    // from inside a read.
    void ReadWaiting()
    {
        if (!m_destroyed)
            ReadAll();
    }

    // Called for every datagram read; the bytes live until it returns.
    std::function<void(const char* data, qsizetype size, quint32 senderIPv4, quint16 senderPort)> OnDatagram;

private:
    void ReadAll();

    int m_fd = -1;
    quint16 m_port = 0;
    QSocketNotifier* m_notifier = nullptr;
    struct TBatch;
    std::unique_ptr<TBatch> m_batch;
    // Set while ReadAll runs, so that it stops when a handler frees the socket.
    bool* m_destroyed = nullptr;
};
