/*
 * Runs the sending side of one file on its own thread. The reader queues encoded blocks in
 * m_outgoing, and PacketArrived queues the receiver's replies in m_control. Execute sleeps on
 * m_wake, and for a reply drops the acknowledged blocks from the front of the queue and sends the
 * next window. One lock guards both queues; it is released while a window goes out, so the reader
 * and incoming replies are not held up by the pauses between packets.
 */
#include "TFileSendThread.h"

#include "TEngineLink.h"
#include "TReadFileThread.h"

#include <QFileInfo>
#include <chrono>
#include <vector>

using namespace FileEngine;

namespace {

using Clock = std::chrono::steady_clock;

qint64 MsSince(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

} // namespace

TFileSendThread::TFileSendThread(std::shared_ptr<TEngineLink> link, quint16 index, const QUuid& guid, const QString& fileName,
                                 TEngineTiming timing)
    : m_link(std::move(link)), m_index(index), m_guid(guid), m_fileName(fileName), m_timing(timing),
      m_fileSize(QFileInfo(fileName).size())
{
    m_reader = std::make_unique<TReadFileThread>(*this, fileName);
}

TFileSendThread::~TFileSendThread()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Only after the join, because the sending thread calls the reader from Finish and
    // DropAcknowledged.
    m_reader.reset();
}

void TFileSendThread::Start()
{
    // A second call does nothing; assigning to a std::thread that is still joinable would end the
    // program.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Execute(); });
}

qint64 TFileSendThread::Unwrap(qint64 known, quint16 written)
{
    // The 16-bit difference is read as signed, so it reaches both ways. With 65,530 known, a
    // written value of 4 differs by 10 and gives 65,540, while a late 65,528 differs by -2 and
    // gives 65,528. The result is kept from going below zero.
    const qint64 full = known + qint16(quint16(written - quint16(known)));
    return full < 0 ? 0 : full;
}

TFileTransferPacket TFileSendThread::PacketTemplate() const
{
    TFileTransferPacket packet;
    packet.FileIndex = m_index;
    packet.Guid = m_guid;
    return packet;
}

bool TFileSendThread::QueueFull() const
{
    // Read without the lock: a momentary wrong answer only shifts a pause.
    return m_queued.load() > size_t(m_timing.QueueLimit);
}

void TFileSendThread::QueuePacket(Queued packet)
{
    {
        std::lock_guard lock(m_lock);
        m_outgoing.push_back(std::move(packet));
        // Mirrors the queue's length for QueueFull, which reads it without the lock. The sender is
        // not woken here: blocks go out in answer to a reply or after a timeout.
        m_queued = m_outgoing.size();
    }
}

void TFileSendThread::ReaderFailed()
{
    {
        std::lock_guard lock(m_lock);
        m_readerFailed = true;
    }
    m_wake.notify_all();
}

void TFileSendThread::PacketArrived(const QByteArray& packet)
{
    TFileReplyPacket reply;
    if (!TFileReplyPacket::Decode(packet, reply)) {
        // A reply that does not decode still counts if it has the right size and carries the
        // damaged flag. Just that flag is used from then on, and once the file is named it brings
        // the current window again.
        if (packet.size() != FRSize || quint8(packet[FRFlagOffset]) != FlagDamaged)
            return;
        reply.Flag = FlagDamaged;
    }
    const bool damaged = reply.Flag == FlagDamaged;
    if (!damaged && reply.PartialSize < 0)
        return;
    {
        std::lock_guard lock(m_lock);
        // Once the file has ended, replies are dropped rather than piled up in m_control.
        if (m_ended)
            return;
        m_control.push_back(reply);
    }
    m_wake.notify_all();
    // 100 means done to the window: only the thread's end says it.
    if (!damaged && m_link) {
        // Multiplied in 64 bits, as a size times 100 can pass the 32-bit range. Receiving 500 of
        // 1,000 bytes gives 50, all 1,000 give 99, and an empty file gives 0 without dividing.
        const qint64 percent = m_fileSize > 0 ? std::min<qint64>(99, qint64(reply.PartialSize) * 100 / m_fileSize) : 0;
        m_link->PostProgress(m_index, int(percent));
    }
}

void TFileSendThread::SendStop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
}

void TFileSendThread::SendPacket(const QByteArray& packet, qint64 realBytes)
{
    if (m_link)
        m_link->Send(packet, realBytes);
}

bool TFileSendThread::WaitStop(std::unique_lock<std::mutex>& lock, int ms)
{
    // True when a stop was asked for, false when the time ran out. The lock is free during the
    // wait, so the reader can queue blocks meanwhile.
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void TFileSendThread::Finish(bool success)
{
    // Set before m_ended, so a thread that sees Ended() return true also reads the final outcome.
    m_succeeded = success;
    m_ended = true;
    m_reader->Stop();
    if (m_link)
        m_link->PostProgress(m_index, success ? 100 : -1);
}

void TFileSendThread::Execute()
{
    std::unique_lock lock(m_lock);
    TFileTransferPacket name = PacketTemplate();
    name.Command = FSName;
    name.OffsetOrSize = qint32(m_fileSize);
    // The announcement takes block number 0 at the front of the queue, so DropAcknowledged(0)
    // removes it once the receiver has answered.
    m_outgoing.push_front({0, false, 0, name.Encode()});
    const QByteArray nameBytes = m_outgoing.front().Bytes;
    SendPacket(nameBytes, 0);
    int nameSends = 1;
    Clock::time_point lastHeard = Clock::now();
    for (;;) {
        const int waitMs = m_named ? m_timing.SenderRetryMs : m_timing.NameResendMs;
        // A timeout leaves m_control empty, which is how the code below recognises silence.
        m_wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                        [this] { return m_stop.load() || m_readerFailed || !m_control.empty(); });
        if (m_stop) {
            TFileTransferPacket stop = PacketTemplate();
            stop.Command = FSStop;
            SendPacket(stop.Encode(), 0);
            Finish(false);
            return;
        }
        if (m_readerFailed) {
            Finish(false);
            return;
        }
        if (m_control.empty()) {
            if (!m_named) {
                // FSName at most eleven times, then the file is given up.
                if (nameSends > m_timing.NameResends) {
                    Finish(false);
                    return;
                }
                ++nameSends;
                SendPacket(nameBytes, 0);
                continue;
            }
            // A lost acknowledgement (the last one above all) would leave
            // both sides waiting; the window goes again, until the silence
            // is too long.
            if (MsSince(lastHeard) >= m_timing.SilenceFailMs) {
                Finish(false);
                return;
            }
            SendWindow(lock, 0);
            continue;
        }
        const TFileReplyPacket reply = m_control.front();
        m_control.pop_front();
        lastHeard = Clock::now();
        // Before the answer to FSName there is nothing to repair or acknowledge.
        if (!m_named && reply.Flag != FlagDamaged && reply.Command != FRName && reply.Command != FRStop)
            continue;
        if (!m_named && reply.Flag == FlagDamaged)
            continue;
        HandleControl(lock, reply);
        if (m_ended || m_stop)
            continue;
        // Both are needed: the last block has been sent or acknowledged, and the receiver reports
        // the whole size. Sending the last block alone proves nothing about its arrival.
        if (m_finished && reply.Flag != FlagDamaged && reply.PartialSize >= m_fileSize) {
            Finish(true);
            return;
        }
    }
}

void TFileSendThread::HandleControl(std::unique_lock<std::mutex>& lock, const TFileReplyPacket& reply)
{
    if (reply.Flag == FlagDamaged) {
        SendWindow(lock, 0);
        return;
    }
    if (reply.Command == FRName) {
        // A repeated answer (a repeated FSName, a duplicated datagram) must
        // not move the reader again.
        if (m_named)
            return;
        m_named = true;
        // The reader goes on from the offset the receiver reports. Dropping block 0 takes the
        // announcement off the queue, so the window after the pause starts with file blocks.
        m_reader->ResumeAt(reply.PartialSize);
        DropAcknowledged(0);
        if (WaitStop(lock, m_timing.NamePauseMs))
            return;
        SendWindow(lock, 0);
    } else if (reply.Command == FRFile || reply.Command == FRRepa) {
        // "blocks written" is 16 bits wide: past 65,535 blocks it wraps, and
        // only the count this side keeps tells where the receiver stands.
        DropAcknowledged(Unwrap(m_acked, reply.BlocksWritten));
        SendWindow(lock, reply.Command == FRRepa ? reply.Mask : 0);
    } else if (reply.Command == FRStop) {
        Finish(false);
    }
}

void TFileSendThread::DropAcknowledged(qint64 n)
{
    // An acknowledgement covers everything up to n, which relies on the queue being in rising
    // block order: with blocks 5, 6 and 7 queued, n = 6 leaves 7 in front.
    while (!m_outgoing.empty() && m_outgoing.front().Block <= n) {
        // A last block the receiver already held (and so was never sent
        // again) finishes the file as well as one sent.
        if (m_outgoing.front().Last)
            m_finished = true;
        m_outgoing.pop_front();
    }
    m_queued = m_outgoing.size();
    // A late reply with a smaller count must not lower this, as Unwrap measures from it.
    if (n > m_acked)
        m_acked = n;
    // The queue may have room again for a reader waiting on QueueFull.
    m_reader->Wake();
}

void TFileSendThread::SendWindow(std::unique_lock<std::mutex>& lock, quint16 mask)
{
    std::vector<Queued> window;
    const size_t k = std::min<size_t>(WindowSize, m_outgoing.size());
    for (size_t i = 0; i < k; ++i) {
        // A set bit leaves a block out, counted from the front of the queue: mask 5 (binary 101)
        // skips the first and third. A mask of 0 sends the whole window.
        if (mask != 0 && (mask & (1u << i)))
            continue;
        // Copied, so that sending needs no access to m_outgoing after the lock is released.
        window.push_back(m_outgoing[i]);
        if (m_outgoing[i].Last)
            m_finished = true;
    }
    // The reader may go on queueing while the window goes out.
    lock.unlock();
    for (size_t i = 0; i < window.size(); ++i) {
        SendPacket(window[i].Bytes, window[i].Length);
        if (m_timing.PacketPauseMs > 0 && i + 1 < window.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(m_timing.PacketPauseMs));
    }
    lock.lock();
}
