#pragma once

#include <QString>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TFileSendThread;

// Reads the source file of one sender block by block into its outgoing
// list, from the resume offset the receiver named; waits while the list is
// full. Owned by its sender, which stops and joins it.
class TReadFileThread
{
public:
    TReadFileThread(TFileSendThread& sender, const QString& fileName);
    ~TReadFileThread();

    // Seeks to the receiver's partial size and starts reading (once).
    void ResumeAt(qint64 offset);
    void Stop();
    // Woken when the sender dropped packets.
    void Wake();

private:
    void ReadFile(qint64 offset);

    TFileSendThread& m_sender;
    QString m_fileName;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
