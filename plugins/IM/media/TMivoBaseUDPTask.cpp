#include "TMivoBaseUDPTask.h"

#include "MediaConstants.h"
#include "TMivoUDPController.h"

#include <QPointer>
#include <QTimer>
#include <cstring>

namespace {

quint32 After(quint32 sequence)
{
    // Zero marks control datagrams, so data numbering skips it.
    return sequence == 0xFFFFFFFFu ? 1u : sequence + 1u;
}

} // namespace

TMivoBaseUDPTask::TMivoBaseUDPTask(TMivoUDPController& controller, const QUuid& guid)
    : m_controller(controller), m_retryTimer(controller.Link().Tickers()), m_guid(guid)
{
    m_controller.AddTask(this);
}

TMivoBaseUDPTask::~TMivoBaseUDPTask()
{
    m_controller.RemoveTask(this);
    m_retryTimer->Stop();
}

void TMivoBaseUDPTask::SetCandidates(const QStringList& candidates)
{
    m_candidates = candidates;
    m_candidateIndex = 0;
}

void TMivoBaseUDPTask::SetKeepAlive(bool on)
{
    m_keepAlive = on;
    // The quiet is counted from now: a task set up long ago has not been
    // waiting for its peer all that time.
    m_lastHeardTick = m_controller.Link().Clock();
    if (Watching())
        StartRetryTimer();
}

bool TMivoBaseUDPTask::Watching() const
{
    return m_keepAlive && !m_mediaMode && !m_released && m_peerFixed && m_status != MediaConst::StConnecting &&
           m_status != MediaConst::StEnding && m_status != MediaConst::StDisconnect;
}

bool TMivoBaseUDPTask::PeerSilent() const
{
    return m_asking && m_resendCount >= MediaConst::MaxResends;
}

void TMivoBaseUDPTask::Ask()
{
    m_asking = true;
    m_resendCount = 0;
    TMivoUDPHeader header;
    header.Guid = m_guid;
    SendHeader(header);
}

void TMivoBaseUDPTask::ConnectTo(const QStringList& candidates)
{
    SetCandidates(candidates);
    Connect();
}

void TMivoBaseUDPTask::Connect()
{
    // New candidates from the peer's JID: the answer may come from any of them.
    m_peerFixed = false;
    SetStatus(MediaConst::StConnecting);
    // Without a socket nothing can arrive; users turn to the in-band road at once.
    if (!m_controller.Bound() || m_candidateIndex >= m_candidates.size()) {
        FireError();
        return;
    }
    const QString& candidate = m_candidates.at(m_candidateIndex);
    const qsizetype colon = candidate.indexOf(u':');
    m_peerIP = QHostAddress(candidate.left(colon));
    m_peerReachable = m_peerIP.protocol() == QAbstractSocket::IPv4Protocol;
    m_peerIPv4 = m_peerIP.toIPv4Address();
    m_peerPort = colon < 0 ? 0 : quint16(candidate.mid(colon + 1).toUInt());
    TMivoUDPHeader header;
    header.Guid = m_guid;
    SendHeader(header);
}

void TMivoBaseUDPTask::Send(const QByteArray& message)
{
    if (message.isEmpty())
        return;
    if (!m_controller.Bound()) {
        FireError();
        return;
    }
    const bool wasBusy = m_busy || m_startPending;
    if (m_mediaMode) {
        if (m_busy && m_position > 0)
            Abandon();
        m_queue.clear();
        m_current = message;
        m_position = 0;
    } else if (wasBusy) {
        m_queue.push_back(message);
        return;
    } else {
        m_current = message;
        m_position = 0;
    }
    SetStatus(MediaConst::StSending);
    m_busy = true;
    if (m_startPending)
        return;
    if (wasBusy) {
        SendChunk();
        return;
    }
    // A short gap before a message that starts from idle paces senders of
    // many small messages without blocking the thread.
    m_startPending = true;
    QTimer::singleShot(MediaConst::StartGapMs, this, [this] {
        m_startPending = false;
        if (m_busy && m_position < m_current.size())
            SendChunk();
    });
}

void TMivoBaseUDPTask::NextSequence()
{
    m_sendSequence = After(m_sendSequence);
}

void TMivoBaseUDPTask::Abandon()
{
    // The peer may hold the start of the dropped message: a sequence number
    // left out tells it that the next datagram starts another message, even
    // one of the same length.
    NextSequence();
}

void TMivoBaseUDPTask::SendChunk()
{
    NextSequence();
    const qsizetype size = std::min<qsizetype>(m_current.size() - m_position, MediaConst::MaxPayload);
    char* datagram = NewDatagram(MediaConst::HeaderSize + size);
    TMivoUDPHeader header;
    header.Guid = m_guid;
    header.Sequence = m_sendSequence;
    header.Total = quint32(m_current.size());
    header.Length = quint16(size);
    header.Kind = MediaConst::KindData;
    header.WriteTo(datagram);
    std::memcpy(datagram + MediaConst::HeaderSize, m_current.constData() + m_position, size_t(size));
    m_position += size;
    SendLast();
    m_chunkSendTick = m_lastSendTick;
}

void TMivoBaseUDPTask::SendNext()
{
    SetStatus(MediaConst::StSending);
    if (m_position < m_current.size()) {
        SendChunk();
        return;
    }
    if (!m_queue.empty()) {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_position = 0;
        SendChunk();
        return;
    }
    SetStatus(MediaConst::StSended);
    m_busy = false;
    m_current.clear();
    m_position = 0;
}

void TMivoBaseUDPTask::SendEnd()
{
    SetStatus(MediaConst::StEnding);
    // The closing datagram takes the place of a question still out.
    m_asking = false;
    NextSequence();
    TMivoUDPHeader header;
    header.Guid = m_guid;
    header.Sequence = m_sendSequence;
    SendHeader(header);
}

void TMivoBaseUDPTask::Disconnect()
{
    if (m_status == MediaConst::StDisconnect)
        return;
    SetStatus(MediaConst::StDisconnect);
    m_asking = false;
    TMivoUDPHeader header;
    header.Guid = m_guid;
    header.Kind = MediaConst::KindDisconnect;
    SendHeader(header);
}

void TMivoBaseUDPTask::SendDirect(const char* data, qsizetype length)
{
    SendBytes(data, length);
}

void TMivoBaseUDPTask::SendBytes(const char* data, qsizetype length)
{
    if (m_peerReachable)
        m_controller.SendToIPv4(m_peerIPv4, m_peerPort, data, length);
}

char* TMivoBaseUDPTask::NewDatagram(qsizetype size)
{
    m_lastDatagram.resize(size);
    return m_lastDatagram.data();
}

void TMivoBaseUDPTask::SendHeader(const TMivoUDPHeader& header)
{
    header.WriteTo(NewDatagram(MediaConst::HeaderSize));
    SendLast();
}

void TMivoBaseUDPTask::SendLast()
{
    m_lastSendTick = m_controller.Link().Clock();
    StartRetryTimer();
    SendBytes(m_lastDatagram.constData(), m_lastDatagram.size());
}

void TMivoBaseUDPTask::Resend()
{
    m_lastSendTick = m_controller.Link().Clock();
    SendBytes(m_lastDatagram.constData(), m_lastDatagram.size());
}

void TMivoBaseUDPTask::SetStatus(const QString& status)
{
    // The statuses are shared constants: most calls set the one already there.
    if (!m_status.isSharedWith(status))
        m_status = status;
}

void TMivoBaseUDPTask::StartRetryTimer()
{
    m_retryEnabled = true;
    if (m_retryRunning)
        return;
    m_retryRunning = true;
    m_retryTimer->Start(MediaConst::RetryIntervalMs, [this] {
        // Stopped lazily: a timer stopped and started for every datagram
        // would cost more than the datagram.
        if (!m_retryEnabled) {
            m_retryRunning = false;
            m_retryTimer->Stop();
            return;
        }
        TimerTick();
    });
}

void TMivoBaseUDPTask::StopRetryTimer()
{
    m_retryEnabled = false;
}

void TMivoBaseUDPTask::SetPeer(quint32 ipv4, quint16 port)
{
    // The same peer every time but the first: no new address to make.
    if (m_peerReachable && m_peerIPv4 == ipv4 && m_peerPort == port)
        return;
    m_peerIP = QHostAddress(ipv4);
    m_peerIPv4 = ipv4;
    m_peerReachable = true;
    m_peerPort = port;
}

bool TMivoBaseUDPTask::FromPeer(quint32 ipv4, quint16 port) const
{
    if (m_peerFixed)
        return m_peerReachable && ipv4 == m_peerIPv4 && port == m_peerPort;
    if (m_status != MediaConst::StConnecting)
        return true;
    // While connecting, the candidates' hosts: the peer may answer from a
    // port of its own when it connects the other way (its candidates did
    // not reach us, or a translating router gave it another port).
    for (const QString& candidate : m_candidates)
        if (QHostAddress(candidate.section(u':', 0, 0)).toIPv4Address() == ipv4)
            return true;
    return false;
}

void TMivoBaseUDPTask::DatagramReceived(QByteArrayView datagram, quint32 senderIPv4, quint16 senderPort)
{
    TMivoUDPHeader header;
    if (!TMivoUDPHeader::Read(datagram.data(), datagram.size(), header) ||
        header.Length != datagram.size() - MediaConst::HeaderSize || m_released || !FromPeer(senderIPv4, senderPort))
        return;
    StopRetryTimer();
    m_resendCount = 0;
    m_asking = false;
    m_lastHeardTick = m_controller.Link().Clock();
    if (header.Sequence == 0) {
        SetPeer(senderIPv4, senderPort);
        if (header.Kind == MediaConst::KindData && (m_status.isEmpty() || m_status == MediaConst::StConnecting)) {
            char* reply = NewDatagram(MediaConst::HeaderSize);
            std::memcpy(reply, datagram.data(), MediaConst::HeaderSize);
            reply[26] = char(MediaConst::KindAck);
            SendLast();
        } else if (header.Kind == MediaConst::KindData) {
            // Once connected, a handshake is the peer asking whether we are
            // still here: answered, but not kept, so that a message of ours
            // in flight keeps its place for resending.
            char reply[MediaConst::HeaderSize];
            std::memcpy(reply, datagram.data(), MediaConst::HeaderSize);
            reply[26] = char(MediaConst::KindAck);
            SendBytes(reply, MediaConst::HeaderSize);
        }
        if (header.Kind == MediaConst::KindData || header.Kind == MediaConst::KindAck) {
            if (m_status.isEmpty() || m_status == MediaConst::StConnecting)
                SetStatus(MediaConst::StConnected);
            m_peerFixed = true;
        } else if (header.Kind == MediaConst::KindDisconnect) {
            SetStatus(MediaConst::StDisconnect);
        }
    } else if (header.Kind == MediaConst::KindAck) {
        // Only the acknowledgement of the datagram in flight moves the
        // sender on; a late duplicate would skip a datagram.
        if (!m_busy || header.Sequence != m_sendSequence || m_startPending) {
            KeepRetrying();
            return;
        }
        SendNext();
    } else if (header.Kind == MediaConst::KindData && header.Length == 0) {
        // The closing datagram: the users hear of it (an empty message) even
        // when it comes out of order, then the task goes.
        m_receiving = false;
        m_expectedTotal = 0;
        m_received.clear();
        SetStatus(MediaConst::StReceived);
        QPointer<TMivoBaseUDPTask> alive(this);
        if (OnReceived)
            OnReceived(this, QByteArray());
        if (alive)
            ReleaseSelf();
        return;
    } else if (header.Kind == MediaConst::KindData) {
        if (header.Total > MediaConst::MaxMessageBytes)
            return;
        const bool inOrder = header.Sequence == After(m_lastReceived);
        // A repeat of the last datagram (its acknowledgement was lost) is
        // acknowledged again but taken once; anything else out of order is
        // dropped, except in media mode, where nothing waits for the lost.
        const bool repeat = header.Sequence == m_lastReceived;
        if (!m_mediaMode && !inOrder && !repeat)
            return;
        m_lastReceived = header.Sequence;
        SetPeer(senderIPv4, senderPort);
        m_peerFixed = true;
        TMivoUDPHeader ack;
        ack.Guid = m_guid;
        ack.Sequence = header.Sequence;
        ack.Kind = MediaConst::KindAck;
        SendHeader(ack);
        if (!repeat && !ReceiveChunk(header, datagram.data() + MediaConst::HeaderSize, inOrder))
            return;
    } else {
        KeepRetrying();
        return;
    }
    KeepRetrying();
    FireStatus();
}

void TMivoBaseUDPTask::KeepRetrying()
{
    // A stray datagram (a repeated acknowledgement or handshake) must not
    // stop the timer that resends the datagram still in flight, nor the
    // one that watches the peer.
    if ((m_busy && !m_startPending) || Watching())
        StartRetryTimer();
}

bool TMivoBaseUDPTask::ReceiveChunk(const TMivoUDPHeader& header, const char* payload, bool follows)
{
    // The sender waits for each datagram's acknowledgement, so a message
    // comes in unbroken sequence: a datagram that does not follow the last
    // one, or announces another length, starts a new message, and what was
    // before it is lost to the users.
    if (m_mediaMode && (!follows || (m_receiving && header.Total != m_expectedTotal))) {
        ++m_missed;
        m_receiving = false;
    }
    if (m_expectedTotal == 0)
        m_received.clear();
    if (!m_receiving) {
        m_expectedTotal = header.Total;
        m_received.clear();
    }
    if (header.Length > 0) {
        if (m_received.isEmpty())
            m_received.reserve(qsizetype(m_expectedTotal));
        m_received.append(payload, header.Length);
    }
    if (quint32(m_received.size()) < m_expectedTotal) {
        m_receiving = true;
        SetStatus(MediaConst::StReceiving);
        StartRetryTimer();
        return true;
    }
    m_receiving = false;
    SetStatus(MediaConst::StReceived);
    m_expectedTotal = 0;
    if (quint32(m_received.size()) != header.Total || !OnReceived)
        return true;
    // Watched only around the users' call: a user may free the task.
    QPointer<TMivoBaseUDPTask> alive(this);
    OnReceived(this, m_received);
    return !alive.isNull();
}

void TMivoBaseUDPTask::ReleaseSelf()
{
    // It stays in the controller's list until it is gone, so that a
    // controller freed first still frees it; lookups pass it by.
    m_released = true;
    StopRetryTimer();
    deleteLater();
}

void TMivoBaseUDPTask::RawPacketReceived(const QByteArray& packet, quint32 senderIPv4, quint16 senderPort)
{
    if (!FromPeer(senderIPv4, senderPort))
        return;
    m_lastHeardTick = m_controller.Link().Clock();
    SetPeer(senderIPv4, senderPort);
    if (OnRawData)
        OnRawData(this, packet);
}

void TMivoBaseUDPTask::FireError()
{
    if (OnError)
        OnError(this);
}

void TMivoBaseUDPTask::FireStatus()
{
    if (!OnStatus)
        return;
    try {
        OnStatus(this);
    } catch (...) {
        FireError();
    }
}

void TMivoBaseUDPTask::TimerTick()
{
    // Past a limit, the peer's answers may be waiting unread in the socket
    // (the process was held off the processor): they count before anything
    // is resent or given up.
    const quint32 now = m_controller.Link().Clock();
    if (now - m_lastSendTick > MediaConst::ResendAfterMs || (m_busy && now - m_chunkSendTick > MediaConst::ResendAfterMs)) {
        QPointer<TMivoBaseUDPTask> alive(this);
        m_controller.ReadWaiting();
        if (!alive || !m_retryEnabled)
            return;
    }
    const quint32 elapsed = m_controller.Link().Clock() - m_lastSendTick;
    if (m_status == MediaConst::StConnecting) {
        if (elapsed > MediaConst::ResendAfterMs) {
            // Past the last candidate comes one round's error, then the first again.
            m_candidateIndex = m_candidateIndex >= m_candidates.size() ? 0 : m_candidateIndex + 1;
            Connect();
        }
        return;
    }
    if (m_receiving) {
        if (elapsed > (m_mediaMode ? MediaConst::MediaStallMs : MediaConst::StallMs)) {
            QPointer<TMivoBaseUDPTask> alive(this);
            FireError();
            if (!alive)
                return;
        }
        // In media mode both sides may send on one task: a frame of theirs
        // stuck half-received must not keep ours in flight, or each side
        // waits for the other's lost datagram until the stall error.
        if (!m_mediaMode)
            return;
    }
    // A message still waiting for its start gap has nothing in flight: the
    // time since the last datagram says nothing about it.
    if (m_startPending)
        return;
    if (m_mediaMode) {
        // Our frame is timed from its own datagram: the acknowledgements we
        // send for the peer's frames meanwhile must not keep it in flight.
        const quint32 waited = m_busy ? m_controller.Link().Clock() - m_chunkSendTick : elapsed;
        if (waited <= MediaConst::ResendAfterMs)
            return;
        // Given up: the next frame starts afresh; a task neither sending
        // nor receiving has nothing to time.
        if (m_busy) {
            Abandon();
            ++m_givenUp;
        }
        m_busy = false;
        if (!m_receiving)
            StopRetryTimer();
        return;
    }
    if (Watching() && !m_busy && !m_asking) {
        // Nothing of ours waits for an answer, and what we sent last (an
        // acknowledgement, a handshake) the peer asks for again if it needs
        // it. A peer quiet for long is asked whether it is still there.
        if (m_controller.Link().Clock() - m_lastHeardTick > MediaConst::KeepAliveMs)
            Ask();
        return;
    }
    if (elapsed <= MediaConst::ResendAfterMs)
        return;
    ++m_resendCount;
    if (m_resendCount < MediaConst::MaxResends)
        Resend();
    else if (m_busy || m_status == MediaConst::StEnding || m_asking)
        // A closing datagram nobody answers (the receiver's window went
        // before it came), or our question, is given up on too: its owner
        // frees the task then, instead of leaving it bound to the peer for
        // good.
        FireError();
}
