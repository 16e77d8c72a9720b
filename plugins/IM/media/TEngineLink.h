#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <mutex>

// What the engine threads of one multi-file transfer reach outside
// themselves: the socket towards the peer and the window they report to.
// Either may go before the threads end; the GUI thread detaches them here
// under the lock, so a thread never sends through a freed task nor posts to
// a freed window.
class TEngineLink
{
public:
    using TSink = std::function<void(const QByteArray& packet)>;
    using TProgress = std::function<void(quint16 index, int percent)>;
    using TBytes = std::function<void(qint64 bytes)>;

    // Any thread: sends one engine packet, then reports the real bytes it
    // carried (a block's file bytes, a control packet's 40) as sent.
    void Send(const QByteArray& packet, qint64 realBytes);
    // Any thread: posts a file's progress (0-100, -1 failed) to the window.
    void PostProgress(quint16 index, int percent);

    // GUI thread.
    void SetSink(TSink sink);
    void SetWindow(QObject* context, TProgress progress, TBytes sent);
    void Detach();

private:
    std::mutex m_lock;
    TSink m_sink;
    QPointer<QObject> m_context;
    TProgress m_progress;
    TBytes m_sent;
};
