/*
 * Receives one file as numbered blocks and writes it on a thread of its own into a hidden partial
 * file, which is renamed to the target when complete. PacketArrived decodes and queues packets;
 * Execute takes them in batches to HandlePacket, which opens the partial file at the name packet
 * and holds later blocks until WriteReady can write them in order. Replies and progress go out
 * through the link. The lock guards the queue and the final name and reply, and nothing is
 * processed until Start is called.
 */
#include "TWriteFileThread.h"

#include "TEngineLink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <chrono>

using namespace FileEngine;

namespace {

using Clock = std::chrono::steady_clock;

qint64 MsSince(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// "a.txt" -> "a(1).txt", before the last dot of the file name.
QString NumberedName(const QString& target, int n)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Without a dot, or with one only at the front, the number goes at the end: ".profile" becomes
    // ".profile(1)", while "a.tar.gz" becomes "a.tar(1).gz".
    const QString numbered = dot <= 0 ? name + QStringLiteral("(%1)").arg(n)
                                      : name.left(dot) + QStringLiteral("(%1)").arg(n) + name.mid(dot);
    return info.dir().filePath(numbered);
}

} // namespace

TWriteFileThread::TWriteFileThread(std::shared_ptr<TEngineLink> link, quint16 index, const QUuid& guid, const QString& target,
                                   const QString& peer, TEngineTiming timing)
    : m_link(std::move(link)), m_index(index), m_guid(guid), m_target(target), m_peer(peer), m_timing(timing)
{
    m_pollInterval = m_timing.PollPerFileMs;
}

// The flag is set under the lock so that the worker cannot miss it between its check and its wait.
// Quitting this way sends no reply and leaves the partial file in place. It must not run on the
// worker, which cannot join itself.
TWriteFileThread::~TWriteFileThread()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// A second call does nothing, even after the worker has finished, because the thread stays
// joinable until it is joined.
void TWriteFileThread::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Execute(); });
}

void TWriteFileThread::SetPollInterval(int files)
{
    m_pollInterval = m_timing.PollPerFileMs * std::max(1, files);
}

// Lowers the interval by one millisecond a call until it fits the number of open files; it never
// raises it.
void TWriteFileThread::AdjustPollInterval(int openFiles)
{
    if (m_pollInterval > m_timing.PollPerFileMs * std::max(1, openFiles))
        m_pollInterval = m_pollInterval - 1;
}

QString TWriteFileThread::FinalName() const
{
    std::lock_guard lock(m_lock);
    return m_finalName;
}

QByteArray TWriteFileThread::FinalReply() const
{
    std::lock_guard lock(m_lock);
    return m_finalReply;
}

void TWriteFileThread::PacketArrived(const QByteArray& packet)
{
    TFileTransferPacket fs;
    if (!TFileTransferPacket::Decode(packet, fs)) {
        // A packet that fails to decode is kept only if it has the full size and carries the
        // damaged flag; it then goes on as a bare marker that makes the worker ask for repair. The
        // size is tested first, before the flag byte is read.
        if (packet.size() != FSSize || quint8(packet[FSFlagOffset]) != FlagDamaged)
            return;
        fs.Command = FSFile;
        fs.Flag = FlagDamaged;
    }
    // Blocks already written are repeats.
    if (fs.Flag != FlagDamaged && fs.Command == FSFile && fs.Block <= m_written)
        return;
    {
        std::lock_guard lock(m_lock);
        // After the end nobody empties the queue, so further packets are not kept.
        if (m_ended)
            return;
        m_incoming.push_back(std::move(fs));
    }
    // Progress stops at 99 here; Finish reports 100, or -1 for a failure. Before the name packet
    // the total is 0, which must not be divided by.
    const qint64 total = m_totalSize;
    if (m_link)
        m_link->PostProgress(m_index, total > 0 ? int(std::min<qint64>(99, m_partialSize * 100 / total)) : 0);
}

// Only sets the flag; the worker sends FRStop and ends the transfer when it next checks.
void TWriteFileThread::SendStop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
}

QByteArray TWriteFileThread::BuildControlPacket(const QByteArray& command) const
{
    TFileReplyPacket reply;
    reply.Command = command;
    reply.FileIndex = m_index;
    reply.Guid = m_guid;
    reply.PartialSize = qint32(m_partialSize);
    const bool counts = command == FRFile || command == FRRepa;
    // Only the low 16 bits of the count are sent: 65537 blocks go out as 1.
    reply.BlocksWritten = counts ? quint16(m_written & 0xFFFF) : 0;
    reply.Mask = command == FRRepa ? RepairMask() : 0;
    return reply.Encode();
}

// Bit 0 stands for the first block after the written ones. With 10 written and blocks 12 and 13
// held, bits 1 and 2 are set and the mask is 6.
quint16 TWriteFileThread::RepairMask() const
{
    quint16 mask = 0;
    for (const auto& [block, held] : m_held) {
        const qint64 relative = block - m_written;
        if (relative >= 1 && relative <= 16)
            mask |= quint16(1u << (relative - 1));
    }
    return mask;
}

void TWriteFileThread::SendControl(const QByteArray& command)
{
    if (m_link)
        m_link->Send(BuildControlPacket(command), FRSize);
}

// Closes the partial file without removing it, so a failed transfer can be resumed. It sends
// nothing to the peer; callers send FRStop first where it is wanted.
void TWriteFileThread::Finish(bool success)
{
    if (m_partial.isOpen())
        m_partial.close();
    m_succeeded = success;
    m_ended = true;
    if (m_link)
        m_link->PostProgress(m_index, success ? 100 : -1);
}

void TWriteFileThread::Execute()
{
    // A file the user cancelled before the start answers at once and
    // leaves no partial file behind.
    if (m_stop) {
        SendControl(FRStop);
        Finish(false);
        return;
    }
    Clock::time_point lastHeard = Clock::now();
    Clock::time_point nextRepair = lastHeard + std::chrono::milliseconds(m_timing.RepairAfterMs);
    int repairInterval = m_timing.RepairAfterMs;
    std::unique_lock lock(m_lock);
    for (;;) {
        // A stop asked for before the window lets the thread go still
        // reaches the sender.
        if (m_stop) {
            lock.unlock();
            SendControl(FRStop);
            Finish(false);
            return;
        }
        if (m_quit)
            return;
        std::deque<TFileTransferPacket> batch;
        while (!m_incoming.empty() && int(batch.size()) < m_timing.PacketsPerPoll) {
            batch.push_back(std::move(m_incoming.front()));
            m_incoming.pop_front();
        }
        // Packets are handled without the lock: Complete takes it again, which would deadlock, and
        // disk writes would hold up PacketArrived.
        lock.unlock();
        if (!batch.empty()) {
            // Any packet, even a damaged one, proves the sender is alive and sets the repair
            // interval back to its start.
            lastHeard = Clock::now();
            repairInterval = m_timing.RepairAfterMs;
            nextRepair = lastHeard + std::chrono::milliseconds(repairInterval);
            for (const TFileTransferPacket& packet : batch)
                if (!HandlePacket(packet))
                    return;
        } else {
            // A silent sender is asked for repair, less and less often, and
            // given up after a while instead of waited for without end.
            if (MsSince(lastHeard) >= m_timing.SilenceFailMs) {
                Finish(false);
                return;
            }
            if (m_named && Clock::now() >= nextRepair) {
                SendControl(FRRepa);
                // The interval doubles up to the maximum: starting at 2000 ms, the next waits
                // would be 4000 and 8000.
                repairInterval = std::min(repairInterval * 2, m_timing.RepairMaxIntervalMs);
                nextRepair = Clock::now() + std::chrono::milliseconds(repairInterval);
            }
        }
        lock.lock();
        // New packets do not end this wait, only a stop or quit does. The worker therefore takes
        // at most PacketsPerPoll packets per interval.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_pollInterval.load()),
                        [this] { return m_stop.load() || m_quit.load(); });
    }
}

// Returns false when the transfer is over, whether it failed or succeeded, and the worker then
// exits.
bool TWriteFileThread::HandlePacket(const TFileTransferPacket& packet)
{
    if (packet.Flag == FlagDamaged) {
        SendControl(FRRepa);
        return true;
    }
    if (packet.Command == FSName) {
        const qint64 size = packet.OffsetOrSize;
        if (size < 0 || size > MaxFileSize) {
            SendControl(FRStop);
            Finish(false);
            return false;
        }
        // A repeated name packet is answered again without reopening the file. The reply carries
        // the partial size, which tells the sender how many bytes are already here.
        if (!m_named && !TakeName(size)) {
            SendControl(FRStop);
            Finish(false);
            return false;
        }
        SendControl(FRName);
        return true;
    }
    if (packet.Command == FSStop) {
        Finish(false);
        return false;
    }
    if (!m_named)
        return true;
    const qint64 block = packet.Block;
    const qint64 written = m_written;
    // Checked again although PacketArrived filters repeats, since blocks may have been written
    // while this one was queued. The upper bound limits what m_held can hold to one window.
    if (block <= written || block > written + WindowSize || m_held.count(block))
        return true;
    if (packet.Length < 0 || packet.Length > BlockSize) {
        SendControl(FRRepa);
        return true;
    }
    m_held[block] = Held{packet.Length, packet.Data.left(packet.Length)};
    if (packet.Flag == FlagLast)
        m_lastBlock = block;
    return WriteReady();
}

// The key covers peer, file name and size, so a different peer or size leads to a different
// partial file. The result looks like ".a.txt.", 16 hex digits, ".part".
QString TWriteFileThread::PartialName(const QString& target, const QString& peer, qint64 size)
{
    const QFileInfo info(target);
    const QByteArray key = QCryptographicHash::hash(QStringList{peer, info.fileName(), QString::number(size)}.join(u'\n').toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    // Hidden, and not ending in the file's own extension.
    return info.dir().filePath(u'.' + info.fileName() + u'.' + QString::fromLatin1(key) + QStringLiteral(".part"));
}

void TWriteFileThread::DropOtherPartials() const
{
    const QFileInfo info(m_target);
    const QString own = QFileInfo(m_partial.fileName()).fileName();
    const QString prefix = u'.' + info.fileName() + u'.';
    const QStringList found = info.dir().entryList({prefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        // Only names of the form: the prefix, a 16-digit key, ".part".
        if (name != own && name.size() == prefix.size() + 16 + 5)
            QFile::remove(info.dir().filePath(name));
    }
}

bool TWriteFileThread::TakeName(qint64 size)
{
    // The partial file is appended to; it stays when the file fails, for a
    // later resume by the same peer with the same file, and only then.
    m_partial.setFileName(PartialName(m_target, m_peer, size));
    // Must follow setFileName, because the file to keep is recognized by the name set there.
    DropOtherPartials();
    if (!m_partial.open(QIODevice::ReadWrite))
        return false;
    qint64 have = m_partial.size();
    // Longer than the file: its bytes cannot be this file's.
    if (have > size) {
        if (!m_partial.resize(0))
            return false;
        have = 0;
    }
    // Opening leaves the position at 0, where new blocks would overwrite the bytes kept from
    // before.
    if (!m_partial.seek(have))
        return false;
    m_partialSize = have;
    m_totalSize = size;
    m_named = true;
    return true;
}

// Writes the unbroken run of held blocks once it is due and returns true while it has to wait.
// With blocks 1, 2 and 4 held and none written, the run is 2, and block 4 stays held until 3
// arrives.
bool TWriteFileThread::WriteReady()
{
    const qint64 written = m_written;
    qint64 run = 0;
    while (m_held.count(written + run + 1))
        ++run;
    // A window is written whole, or up to the block flagged last; never
    // across a missing block, which the repair requests bring.
    const bool whole = run == WindowSize;
    const bool toLast = m_lastBlock > 0 && written + run == m_lastBlock;
    if (!whole && !toLast)
        return true;
    for (qint64 j = 1; j <= run; ++j) {
        const Held& held = m_held[written + j];
        // Blocks that together exceed the announced size end the transfer, as does a short write;
        // a block with less data than its Length also fails here.
        if (m_partialSize + held.Length > m_totalSize || m_partial.write(held.Data) != held.Length) {
            SendControl(FRStop);
            Finish(false);
            return false;
        }
        m_partialSize += held.Length;
        m_held.erase(written + j);
    }
    m_written = written + run;
    // Complete sends the last FRFile itself, after the rename, so it must not be sent here as
    // well.
    if (m_lastBlock > 0 && m_written == m_lastBlock)
        return Complete();
    SendControl(FRFile);
    return true;
}

// Always returns false, since the worker is done either way. The flush brings out write errors
// that buffering may have hidden.
bool TWriteFileThread::Complete()
{
    // Short of the announced size the file is not complete, whatever the
    // sender flagged: it stays a partial file.
    if (m_partialSize != m_totalSize || !m_partial.flush()) {
        SendControl(FRStop);
        Finish(false);
        return false;
    }
    m_partial.close();
    QString name = m_target;
    // QFile::rename does not overwrite an existing file, so a taken name fails and the next number
    // is tried: "a.txt", then "a(1).txt", up to 9999.
    bool renamed = QFile::rename(m_partial.fileName(), name);
    for (int n = 1; !renamed && n <= 9999; ++n) {
        name = NumberedName(m_target, n);
        renamed = QFile::rename(m_partial.fileName(), name);
    }
    if (!renamed) {
        Finish(false);
        return false;
    }
    const QByteArray reply = BuildControlPacket(FRFile);
    {
        // Stored before Finish reports 100, so whoever reacts to that finds the final name and
        // reply in place.
        std::lock_guard lock(m_lock);
        m_finalName = name;
        m_finalReply = reply;
    }
    if (m_link)
        m_link->Send(reply, FRSize);
    Finish(true);
    return false;
}
