#include "TDatagramSocket.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Datagrams taken per system call, and room for the largest one there is.
constexpr int BatchSize = 8;
constexpr int SlotBytes = 65536;

} // namespace

struct TDatagramSocket::TBatch
{
    char Data[BatchSize][SlotBytes];
    iovec Vectors[BatchSize];
    sockaddr_in Senders[BatchSize];
    mmsghdr Headers[BatchSize];
};

TDatagramSocket::TDatagramSocket(QObject* parent) : QObject(parent)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // Qt's sockets allow broadcast targets; so does this one.
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

TDatagramSocket::~TDatagramSocket()
{
    if (m_destroyed)
        *m_destroyed = true;
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TDatagramSocket::Bind(quint16 port)
{
    if (m_fd < 0 || m_port != 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    socklen_t length = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_batch = std::make_unique<TBatch>();
    for (int i = 0; i < BatchSize; ++i) {
        m_batch->Vectors[i] = {m_batch->Data[i], SlotBytes};
        msghdr& header = m_batch->Headers[i].msg_hdr;
        header = {};
        header.msg_name = &m_batch->Senders[i];
        header.msg_iov = &m_batch->Vectors[i];
        header.msg_iovlen = 1;
    }
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TDatagramSocket::ReadAll);
    return true;
}

void TDatagramSocket::SendTo(quint32 ipv4, quint16 port, const char* data, qsizetype length) const
{
    if (m_fd < 0)
        return;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(ipv4);
    target.sin_port = htons(port);
    ssize_t sent;
    do
        sent = ::sendto(m_fd, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    while (sent < 0 && errno == EINTR);
}

void TDatagramSocket::ReadAll()
{
    TBatch& batch = *m_batch;
    // A handler may free this socket (with its controller) in the middle.
    bool destroyed = false;
    m_destroyed = &destroyed;
    for (;;) {
        for (int i = 0; i < BatchSize; ++i)
            batch.Headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        // Whatever is waiting, up to a batch, without blocking: a lone
        // datagram costs one call, not a read and an empty second one.
        const int count = ::recvmmsg(m_fd, batch.Headers, BatchSize, MSG_DONTWAIT, nullptr);
        if (count < 0 && errno == EINTR)
            continue;
        // On an error the notifier fires again while anything is left.
        if (count <= 0)
            break;
        for (int i = 0; i < count && OnDatagram; ++i) {
            const sockaddr_in& sender = batch.Senders[i];
            OnDatagram(batch.Data[i], qsizetype(batch.Headers[i].msg_len), ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port));
            if (destroyed)
                return;
        }
        if (count < BatchSize)
            break;
    }
    m_destroyed = nullptr;
}
