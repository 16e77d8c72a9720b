/*
 * Reads a file on its own thread and queues it at the sender as numbered packets. ResumeAt starts
 * the loop, which ends after the last block, on a read error or on Stop. The sender's full queue
 * holds the loop back, and Wake lets it look again early.
 */
#include "TReadFileThread.h"

#include "FileEnginePackets.h"
#include "TFileSendThread.h"

#include <QFile>

TReadFileThread::TReadFileThread(TFileSendThread& sender, const QString& fileName) : m_sender(sender), m_fileName(fileName) {}

TReadFileThread::~TReadFileThread()
{
    // Must precede the join, or a reader waiting on a full queue might never return.
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void TReadFileThread::ResumeAt(qint64 offset)
{
    // A finished thread stays joinable until joined, so a second call does nothing even after the
    // reading ended.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, offset] { ReadFile(offset); });
}

void TReadFileThread::Stop()
{
    {
        // Holding the lock keeps the flag from changing between the waiter's test and its sleep,
        // where the notification would be lost.
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
}

void TReadFileThread::Wake()
{
    m_wake.notify_all();
}

void TReadFileThread::ReadFile(qint64 offset)
{
    QFile source(m_fileName);
    if (!source.open(QIODevice::ReadOnly) || (offset > 0 && !source.seek(offset))) {
        m_sender.ReaderFailed();
        return;
    }
    // Block numbers count the blocks of this run, from 1.
    qint64 block = 1;
    while (!m_stop) {
        if (m_sender.QueueFull()) {
            std::unique_lock lock(m_lock);
            // Wake notifies without the lock and can be missed; the timeout limits that delay to
            // about 10 ms.
            m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop.load() || !m_sender.QueueFull(); });
            continue;
        }
        const QByteArray data = source.read(FileEngine::BlockSize);
        if (source.error() != QFileDevice::NoError) {
            m_sender.ReaderFailed();
            return;
        }
        // An empty file, or one resumed at its end, still gets one block:
        // an empty one flagged last, so that the receiver can finish.
        const bool last = data.size() < FileEngine::BlockSize || source.atEnd();
        FileEngine::TFileTransferPacket packet = m_sender.PacketTemplate();
        packet.Command = FileEngine::FSFile;
        packet.Length = qint32(data.size());
        // Taken after the read, so it marks the block's end: 500 bytes read from offset 1000 give
        // 1500.
        packet.OffsetOrSize = qint32(source.pos());
        packet.Flag = last ? FileEngine::FlagLast : FileEngine::FlagNone;
        packet.Block = qint32(block);
        packet.Data = data;
        m_sender.QueuePacket({block, last, data.size(), packet.Encode()});
        ++block;
        if (last)
            return;
    }
}
