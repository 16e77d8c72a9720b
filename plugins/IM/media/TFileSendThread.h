#pragma once

#include "FileEnginePackets.h"
#include "TEngineTiming.h"

#include <QString>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TEngineLink;
class TReadFileThread;

// Sends one file of a multi-file transfer: announces it with FSName, lets
// the reader queue its blocks from the offset the receiver answers, and
// sends windows of ten blocks as the receiver acknowledges, repairs or
// stays silent. Reports progress and its end through the link; never
// touches a window. Owned by the window, which joins it.
class TFileSendThread
{
public:
    TFileSendThread(std::shared_ptr<TEngineLink> link, quint16 index, const QUuid& guid, const QString& fileName,
                    TEngineTiming timing = {});
    ~TFileSendThread();

    void Start();
    // GUI thread: one FR packet of this file, its CRC already checked.
    void PacketArrived(const QByteArray& packet);
    // Tells the receiver with FSStop and ends the file (failed unless done).
    void SendStop();

    quint16 Index() const { return m_index; }
    qint64 FileSize() const { return m_fileSize; }
    bool Ended() const { return m_ended; }
    bool Succeeded() const { return m_succeeded; }
    // How many blocks of this run the receiver acknowledged, unwrapped.
    qint64 Acknowledged() const { return m_acked; }

    // The reader's side.
    struct Queued
    {
        qint64 Block = 0;
        bool Last = false;
        qint64 Length = 0;
        QByteArray Bytes;
    };
    bool QueueFull() const;
    void QueuePacket(Queued packet);
    // The reader ended without a last block (a read error).
    void ReaderFailed();
    FileEngine::TFileTransferPacket PacketTemplate() const;

    // The full count behind a 16-bit "blocks written" value, taken as the
    // nearest to the count already known.
    static qint64 Unwrap(qint64 known, quint16 written);

private:
    void Execute();
    void HandleControl(std::unique_lock<std::mutex>& lock, const FileEngine::TFileReplyPacket& reply);
    void DropAcknowledged(qint64 n);
    void SendWindow(std::unique_lock<std::mutex>& lock, quint16 mask);
    void SendPacket(const QByteArray& packet, qint64 realBytes);
    void Finish(bool success);
    bool WaitStop(std::unique_lock<std::mutex>& lock, int ms);

    std::shared_ptr<TEngineLink> m_link;
    quint16 m_index;
    QUuid m_guid;
    QString m_fileName;
    TEngineTiming m_timing;
    qint64 m_fileSize = 0;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Queued> m_outgoing;
    std::atomic<size_t> m_queued{0};
    std::deque<FileEngine::TFileReplyPacket> m_control;
    std::atomic<bool> m_stop{false};
    bool m_readerFailed = false;
    bool m_named = false;
    bool m_finished = false;
    std::atomic<qint64> m_acked{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_succeeded{false};
    std::unique_ptr<TReadFileThread> m_reader;
    std::thread m_thread;
};
