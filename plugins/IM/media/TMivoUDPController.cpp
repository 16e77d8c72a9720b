/*
 * Owns the one UDP socket that tasks share and sorts what arrives on it. Route tells engine file
 * packets, probe answers and task datagrams apart by size and leading bytes, then finds the task
 * by GUID. Beside that it learns the address the server sees us under: SendProbe asks,
 * TakeProbeAnswer stores the reply, and GetHostList offers it as a candidate next to the local
 * one. A ticker repeats the probe after a silence. Tasks in the list are deleted with the
 * controller, before the socket.
 */
#include "TMivoUDPController.h"

#include "MediaConstants.h"
#include "TDatagramSocket.h"
#include "TJabberIBBController.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPHeader.h"

#include <QHostInfo>
#include <QPointer>
#include <algorithm>
#include <cstring>

namespace {

// The receiver's engine packets begin with one of these commands.
bool IsFileReplyCommand(QByteArrayView datagram)
{
    // Seven bytes are compared, the six letters and the closing zero, so a longer word with the
    // same start does not match. The datagram must hold at least seven bytes; IsFilePacket checks
    // the size first.
    static const char* const Commands[] = {"FRName", "FRFile", "FRRepa", "FRStop"};
    return std::any_of(std::begin(Commands), std::end(Commands),
                       [&](const char* command) { return std::memcmp(datagram.constData(), command, 7) == 0; });
}

// A literal address needs no lookup. For a name, the lookup blocks the calling thread until it is
// answered or fails; a null address means no IPv4 was found.
QHostAddress ResolveIPv4(const QString& host)
{
    QHostAddress address(host);
    if (!address.isNull())
        return address;
    for (const QHostAddress& found : QHostInfo::fromName(host).addresses())
        if (found.protocol() == QAbstractSocket::IPv4Protocol)
            return found;
    return {};
}

} // namespace

TMivoUDPController::TMivoUDPController(TMediaLink link, int port, QObject* parent) : QObject(parent), m_link(std::move(link))
{
    if (!m_link.Clock)
        m_link.Clock = &TMediaLink::SystemTick;
    if (!m_link.Tickers)
        m_link.Tickers = [] { return TTicker::CreateTimer(); };
    // The search for a free port ends at the last port there is.
    auto socket = std::make_unique<TDatagramSocket>(this);
    // If 5000 is taken, 5001 is tried next, and so on. Port 0 gets a single try, as the system
    // picks a free port itself, and LocalPort tells which. When no port can be had m_socket stays
    // null, and sending and reading do nothing.
    for (int candidate = std::max(port, 0); candidate <= 65535; ++candidate) {
        if (socket->Bind(quint16(candidate))) {
            m_socket = socket.release();
            m_port = m_socket->LocalPort();
            break;
        }
        if (candidate == 0)
            break;
    }
    if (m_socket)
        m_socket->OnDatagram = [this](const char* data, qsizetype size, quint32 senderIPv4, quint16 senderPort) {
            Route(QByteArrayView(data, size), senderIPv4, senderPort);
        };
    m_lastActivity = m_link.Clock();
    m_probeTimer = m_link.Tickers();
    m_probeTimer->Start(ProbeCheckMs, [this] { ProbeCheck(); });
}

TMivoUDPController::~TMivoUDPController()
{
    m_probeTimer->Stop();
    // The tasks go first: their users stop whatever sends through them
    // (engine threads included) when they go, and a send already under way
    // still finds the socket.
    while (!m_tasks.empty()) {
        // Taken off the list before the delete, so a lookup made while the task goes cannot find
        // it. The list is read afresh each round, as one task's end may remove others.
        TMivoBaseUDPTask* task = m_tasks.back();
        m_tasks.pop_back();
        try {
            delete task;
        } catch (...) {
        }
    }
    delete m_socket;
    m_socket = nullptr;
}

void TMivoUDPController::AddTask(TMivoBaseUDPTask* task)
{
    m_tasks.push_back(task);
}

void TMivoUDPController::RemoveTask(TMivoBaseUDPTask* task)
{
    m_tasks.erase(std::remove(m_tasks.begin(), m_tasks.end(), task), m_tasks.end());
}

void TMivoUDPController::PeerGone(const QString& jid)
{
    // Users may free their task, or others, from inside the report.
    std::vector<QPointer<TMivoBaseUDPTask>> gone;
    // Collected first and reported afterwards, because a report that frees a task would change
    // m_tasks under the loop. The QPointers turn null for tasks freed meanwhile.
    for (TMivoBaseUDPTask* task : m_tasks)
        if (!task->PeerJID().isEmpty() && SamePeerJID(jid, task->PeerJID()))
            gone.emplace_back(task);
    for (const QPointer<TMivoBaseUDPTask>& task : gone) {
        if (!task || task->Released() || !task->OnConnectionLost)
            continue;
        // A copy: the user may clear the slot or free the task in the report.
        const TMivoBaseUDPTask::TNotify report = task->OnConnectionLost;
        report(task.data());
    }
}

void TMivoUDPController::ReadWaiting()
{
    if (m_socket)
        m_socket->ReadWaiting();
}

TMivoBaseUDPTask* TMivoUDPController::FindTask(const QUuid& guid) const
{
    // A released task is passed over, so late datagrams for its GUID are dropped.
    for (TMivoBaseUDPTask* task : m_tasks)
        if (task->Guid() == guid && !task->Released())
            return task;
    return nullptr;
}

// The local address comes first, then the external one if known. While it is unknown the call
// sends a probe and returns without waiting, so the external address can appear in a later call at
// the earliest.
void TMivoUDPController::GetHostList(QStringList* list)
{
    if (list) {
        list->clear();
        list->append(m_link.LocalIP() + u':' + QString::number(m_port));
    }
    if (!m_externalKnown) {
        if (m_link.Connected())
            SendProbe();
        return;
    }
    if (list) {
        const QString external = m_externalIP + u':' + QString::number(m_externalPort);
        // Without address translation on the way both are equal, and one candidate is enough.
        if (external != list->first())
            list->append(external);
    }
}

void TMivoUDPController::SendTo(const QHostAddress& host, quint16 port, const char* data, qsizetype length)
{
    // The socket is IPv4 only, as the candidates are.
    if (host.protocol() == QAbstractSocket::IPv4Protocol)
        SendToIPv4(host.toIPv4Address(), port, data, length);
}

void TMivoUDPController::SendToIPv4(quint32 ipv4, quint16 port, const char* data, qsizetype length)
{
    if (m_socket)
        m_socket->SendTo(ipv4, port, data, length);
}

void TMivoUDPController::SendProbe()
{
    m_probeHost = ResolveIPv4(m_link.Server());
    if (m_probeHost.isNull() || !m_socket)
        return;
    // Marked before sending, since TakeProbeAnswer ignores answers to which no probe is
    // outstanding.
    m_probeOutstanding = true;
    SendTo(m_probeHost, m_link.ProbePort, MediaConst::ProbeText.constData(), MediaConst::ProbeText.size());
}

void TMivoUDPController::ProbeCheck()
{
    // Restarting a timer for every datagram would cost more than the
    // datagram; the silence is measured on the clock instead.
    if (m_link.Clock() - m_lastActivity >= quint32(MediaConst::ProbeIntervalMs))
        ProbeTimer();
}

void TMivoUDPController::ProbeTimer()
{
    // The last probe went unanswered through a whole silence, so the external address may no
    // longer hold; GetHostList leaves it out until a new answer comes.
    if (m_probeOutstanding)
        m_externalKnown = false;
    if (m_link.Connected())
        SendProbe();
    // Counted as activity, so the next probe waits a full interval even if nothing comes back.
    m_lastActivity = m_link.Clock();
}

// A send packet is known by its size alone, a reply by size and command. Both carry the GUID at
// the same offset.
bool TMivoUDPController::IsFilePacket(QByteArrayView datagram, QUuid* guid)
{
    const bool send = datagram.size() == MediaConst::FileSendPacketSize;
    // A task datagram with 13 payload bytes is 40 bytes as well.
    const bool reply = datagram.size() == MediaConst::FileReplyPacketSize && IsFileReplyCommand(datagram);
    if (!send && !reply)
        return false;
    if (guid)
        *guid = ReadGuidBytes(datagram.constData() + MediaConst::FilePacketGuidOffset);
    return true;
}

void TMivoUDPController::TakeProbeAnswer(QByteArrayView datagram, quint32 senderIPv4)
{
    // Only the server's answer to our own probe may set a candidate.
    if (!m_probeOutstanding || senderIPv4 != m_probeHost.toIPv4Address())
        return;
    const QString text = QString::fromLatin1(datagram);
    const qsizetype colon = text.indexOf(u':');
    // An answer reads host:port. An empty host or a port outside 1 to 65535 is refused, and the
    // probe then stays outstanding as if nothing had come.
    if (colon <= 0)
        return;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return;
    m_externalIP = text.left(colon);
    m_externalPort = port;
    m_externalKnown = true;
    m_probeOutstanding = false;
}

void TMivoUDPController::UDPRead(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort)
{
    Route(datagram, sender.toIPv4Address(), senderPort);
}

// The order matters: file packets have no task header, so they are picked out before one is read,
// and what is shorter than a header can just be a probe answer. A 40-byte datagram starting with
// "FRStop" and a zero goes to RawPacketReceived; any other of that size is read as a 27-byte
// header with 13 bytes of payload, unless it has the size of a send packet.
void TMivoUDPController::Route(QByteArrayView datagram, quint32 senderIPv4, quint16 senderPort)
{
    if (!m_link.Connected())
        return;
    // Our own datagrams coming back are dropped before they count as activity, or they would put
    // off the next probe.
    if (senderPort == m_port && QHostAddress(senderIPv4).toString() == m_link.LocalIP())
        return;
    m_lastActivity = m_link.Clock();
    QUuid guid;
    if (IsFilePacket(datagram, &guid)) {
        if (TMivoBaseUDPTask* task = FindTask(guid))
            task->RawPacketReceived(datagram.toByteArray(), senderIPv4, senderPort);
        return;
    }
    if (datagram.size() < MediaConst::HeaderSize) {
        TakeProbeAnswer(datagram, senderIPv4);
        return;
    }
    TMivoUDPHeader header;
    // The size test above ensures that a whole header is there to read.
    TMivoUDPHeader::Read(datagram.data(), datagram.size(), header);
    if (TMivoBaseUDPTask* task = FindTask(header.Guid))
        task->DatagramReceived(datagram, senderIPv4, senderPort);
}
