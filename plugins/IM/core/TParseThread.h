#pragma once

#include "TStreamEnd.h"
#include "TXMLTagParser.h"

#include <QMutex>
#include <QObject>
#include <QStringDecoder>
#include <QStringList>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class TXMLTag;

// The receiving side of one connection. It lives on the connection's worker
// thread, cuts the received bytes into stanzas with the incremental parser
// and reports to its stream on the GUI thread through StreamCode: 8025
// stanzas wait (PopTag until none is left; sent when the queue fills from
// empty), 8034 a log line waits
// (PopLogLine), 8027 failed or closed, 8030 connected, 8031 dropped, 8035
// timed out. After one of the last three, or 8027, it reports nothing more.
class TParseThread : public QObject
{
    Q_OBJECT
public:
    // Reading pauses while this many stanzas wait for the GUI thread, and
    // resumes when the queue is down to a quarter of it.
    static constexpr std::size_t MaxQueuedTags = 2048;

    explicit TParseThread(const QString& rootTagName, QObject* parent = nullptr);
    ~TParseThread() override;

    // GUI thread.
    std::unique_ptr<TXMLTag> PopTag();
    QString PopLogLine();
    // Hands delivered stanzas back, to be freed on the worker thread: they
    // were allocated there, and freeing them on the GUI thread made the two
    // threads contend for the allocator's locks.
    void Recycle(std::vector<std::unique_ptr<TXMLTag>> tags);
    // Log lines are kept only while someone shows them.
    void SetLogging(bool on) { m_logging = on; }
    // Why the connection failed or ended; empty while it is sound.
    QString ErrorText() const;
    QString LocalAddress() const;
    TStreamEnd EndCause() const { return m_endCause; }

    // Worker thread. Takes received bytes: logs them, parses them and queues
    // each finished stanza. False once the stream has failed or the peer has
    // closed it (8027 is then reported).
    bool Push(QByteArrayView bytes);
    void LogData(const QString& text);

public slots:
    // Ends the connection at once without reporting; runs on the worker thread.
    virtual void Stop();

signals:
    void StreamCode(int code);

protected:
    void PostStreamCode(int code);
    void SetErrorText(const QString& text);
    void SetLocalAddress(const QString& address);
    void SetEndCause(TStreamEnd cause) { m_endCause = cause; }
    bool Ended() const { return m_ended; }
    // True while too many stanzas wait for the GUI thread.
    bool ReadingPaused();
    // Called on the worker thread when the GUI thread has caught up after a pause.
    virtual void ResumeReading() {}

private:
    TXMLTagParser m_parser;
    QStringDecoder m_logDecoder;
    std::atomic<bool> m_logging = false;
    std::atomic<bool> m_ended = false;
    std::atomic<bool> m_paused = false;
    std::atomic<TStreamEnd> m_endCause = TStreamEnd::Unknown;

    mutable QMutex m_lock;  // guards everything below
    std::deque<std::unique_ptr<TXMLTag>> m_tags;
    std::vector<std::unique_ptr<TXMLTag>> m_recycled;
    QStringList m_logLines;
    QString m_errorText;
    QString m_localAddress;
};
