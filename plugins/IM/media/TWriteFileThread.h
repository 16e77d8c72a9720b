#pragma once

#include "FileEnginePackets.h"
#include "TEngineTiming.h"

#include <QFile>
#include <QString>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TEngineLink;

// Receives one file of a multi-file transfer into a hidden partial file
// beside the target: answers FSName with the size already there (the resume
// offset), holds the blocks of a window, appends them in order once the
// window is whole (or reaches the block flagged last), acknowledges with
// FRFile and asks for repair after silence. The partial file's name carries
// a key of the peer, the file name and its size, so that only the same
// transfer continues it; a partial file of the target from another transfer
// is removed. It never has a name the user could take for the file. Owned
// by the window, which joins it.
class TWriteFileThread
{
public:
    TWriteFileThread(std::shared_ptr<TEngineLink> link, quint16 index, const QUuid& guid, const QString& target,
                     const QString& peer, TEngineTiming timing = {});
    ~TWriteFileThread();

    void Start();
    // Poll interval = 10 ms per file of the transfer.
    void SetPollInterval(int files);
    // Lowered by 1 ms while above 10 ms per file still open.
    void AdjustPollInterval(int openFiles);
    // GUI thread: one FS packet of this file, its CRC already checked.
    void PacketArrived(const QByteArray& packet);
    // Tells the sender with FRStop and ends the file (failed).
    void SendStop();

    quint16 Index() const { return m_index; }
    bool Ended() const { return m_ended; }
    bool Succeeded() const { return m_succeeded; }
    qint64 PartialSize() const { return m_partialSize; }
    // Where the file went on success (the target, or "name(1).ext" ...).
    QString FinalName() const;
    // The FRFile of the finished file, for a sender whose acknowledgement
    // was lost; empty until the file is complete.
    QByteArray FinalReply() const;
    int PollInterval() const { return m_pollInterval; }

    // The partial file of the target for that peer (bare JID) and size:
    // ".<name>.<key>.part" in the target's folder.
    static QString PartialName(const QString& target, const QString& peer, qint64 size);

private:
    struct Held
    {
        qint64 Length = 0;
        QByteArray Data;
    };
    void Execute();
    // False when the file ended (done, failed or stopped by the sender).
    bool HandlePacket(const FileEngine::TFileTransferPacket& packet);
    bool TakeName(qint64 size);
    // Removes the target's partial files of other transfers.
    void DropOtherPartials() const;
    bool WriteReady();
    bool Complete();
    void SendControl(const QByteArray& command);
    QByteArray BuildControlPacket(const QByteArray& command) const;
    quint16 RepairMask() const;
    void Finish(bool success);

    std::shared_ptr<TEngineLink> m_link;
    quint16 m_index;
    QUuid m_guid;
    QString m_target;
    QString m_peer;
    TEngineTiming m_timing;
    QFile m_partial;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<FileEngine::TFileTransferPacket> m_incoming;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_pollInterval{10};
    std::atomic<qint64> m_partialSize{0};
    std::atomic<qint64> m_totalSize{-1};
    std::atomic<qint64> m_written{0};
    std::map<qint64, Held> m_held;
    qint64 m_lastBlock = 0;
    bool m_named = false;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_succeeded{false};
    QString m_finalName;
    QByteArray m_finalReply;
    std::thread m_thread;
};
