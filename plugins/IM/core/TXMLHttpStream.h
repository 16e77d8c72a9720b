#pragma once

#include "TParseThread.h"
#include "TXMLStream.h"

#include <QByteArray>
#include <QMutex>
#include <QNetworkProxy>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace IMHttp {
inline constexpr int InitialWaitMs = 250;
// A poll interval below the first wait would make idle polling faster, not
// slower: such a profile polls every second.
inline constexpr int MinPollMs = 250;
inline constexpr int FallbackPollMs = 1000;
inline constexpr int MinKeys = 3;
inline constexpr int SeedLength = 21;
inline constexpr int DefaultRequestTimeoutMs = 30000;
inline constexpr int DefaultClosingTimeoutMs = 5000;
// An answer larger than this ends the connection.
inline constexpr qsizetype MaxAnswerBytes = qsizetype(8) * 1024 * 1024;

// The next wait after an answer: back to the first wait when text came,
// else one and a half times longer (fraction dropped) up to the interval.
int NextWait(int current, int pollMs, bool received);
// The profile's interval and number of keys as the transport uses them.
int EffectivePollMs(int pollMs);
int EffectiveKeyCount(int keys);
// A chain of `count` keys from the seed: K(0) is the Base64 SHA-1 of the
// seed, K(i) that of K(i - 1).
QList<QByteArray> MakeKeyChain(const QByteArray& seed, int count);
} // namespace IMHttp

// Where a polling connection goes and how: copied from the profile and the
// preferences when it starts.
struct THttpPlan
{
    QUrl Url;
    int PollMs = IMHttp::FallbackPollMs;
    int KeyCount = 256;
    QNetworkProxy Proxy{QNetworkProxy::NoProxy};
    int RequestTimeoutMs = IMHttp::DefaultRequestTimeoutMs;
    int ClosingTimeoutMs = IMHttp::DefaultClosingTimeoutMs;
};

// The polling side of one HTTP connection (XEP-0025): lives on the
// connection's worker thread, sends the queued text with the session
// identifier and the next key of the chain at growing intervals, and parses
// the answers.
class THttpThread : public TParseThread
{
    Q_OBJECT
public:
    THttpThread(const QString& rootTagName, const THttpPlan& plan);
    ~THttpThread() override;

    // GUI thread: queues a piece of XML and brings the next request forward.
    void QueueText(const QString& text);
    // The waits used so far (the recent ones), for the console and the tests.
    QList<int> Waits() const;
    // Takes one answer (status, the "ID" cookie, body): false when it ends
    // the connection (8027 reported), else the wait before the next request
    // is set. Worker thread; public for the fuzzer.
    bool HandleAnswer(int status, const QByteArray& cookie, const QByteArray& answer);

public slots:
    // Worker thread.
    void Run();
    void Stop() override;
    // Stops polling, lets a request in flight finish (bounded), sends the
    // closing text in one last request (bounded) and returns.
    void Shutdown(const QString& closingText);

private:
    void Poll();
    QByteArray NextKeyPart();
    // The key part, ",", and the queued texts each ended by CR LF; empties the queue.
    QByteArray NextBody();
    void Finished(QNetworkReply* reply);
    void Wake();
    void Fail(const QString& text);
    QNetworkReply* Post(const QByteArray& body, int timeoutMs);
    void RenewChain();

    THttpPlan m_plan;
    QNetworkAccessManager* m_http = nullptr;  // child, made on the worker thread
    QTimer* m_timer = nullptr;                // child, made on the worker thread
    QNetworkReply* m_inFlight = nullptr;
    QByteArray m_sessionId = "0";
    int m_wait = IMHttp::InitialWaitMs;
    QList<QByteArray> m_keys;
    int m_next = 0;
    std::atomic<bool> m_stopped = false;
    bool m_queueWaiting = false;

    mutable QMutex m_queueLock;  // guards the queue and the wait log
    QList<QByteArray> m_queue;
    QList<int> m_waits;
};

// The XML stream of connection type 1: the stream over HTTP polling.
class TXMLHttpStream : public TXMLStream
{
    Q_OBJECT
public:
    explicit TXMLHttpStream(const QString& rootTagName, QObject* parent = nullptr);
    ~TXMLHttpStream() override;

    // The proxy of the requests (TPrefController::SetupHTTPProxy) and the
    // time-outs, before Connect.
    void SetProxy(const QNetworkProxy& proxy) { m_proxy = proxy; }
    void SetRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    void SetClosingTimeout(int ms) { m_closingTimeoutMs = ms; }

    void Connect(TJabberProfile& profile) override;
    void Send(const QString& text) override;
    void Disconnect() override;
    THttpThread* Poller() const;

protected slots:
    void StreamMessage(int code) override;

private:
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    int m_requestTimeoutMs = IMHttp::DefaultRequestTimeoutMs;
    int m_closingTimeoutMs = IMHttp::DefaultClosingTimeoutMs;
};
