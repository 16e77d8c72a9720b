/*
 * Carries an XML stream over repeated HTTP posts, made by a worker on its own thread. Send puts
 * text in a locked queue and wakes the worker; Poll posts everything queued behind a session id
 * and a one-time key, and HandleAnswer checks the session, feeds the answer to the parser and sets
 * the next wait. One request is out at a time, because the keys must arrive in order. Disconnect
 * blocks while Shutdown sends the closing tag, and StreamMessage turns the worker's codes into the
 * end of the stream.
 */
#include "TXMLHttpStream.h"

#include "IMConstants.h"
#include "TJabberProfile.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

// --- Rules ---------------------------------------------------------------------

int IMHttp::NextWait(int current, int pollMs, bool received)
{
    // Any received data drops the wait to its initial value; each empty answer makes it half as
    // long again, up to pollMs. With pollMs 10000, 4000 grows to 6000, then 9000, then stops at
    // 10000, as 13500 would pass it. The 64-bit product keeps a large wait from overflowing.
    if (received)
        return InitialWaitMs;
    if (current == pollMs)
        return current;
    const int grown = int(qint64(current) * 3 / 2);
    return grown >= pollMs ? pollMs : grown;
}

int IMHttp::EffectivePollMs(int pollMs)
{
    // A value below the minimum is replaced by the fallback, not raised to the minimum.
    return pollMs < MinPollMs ? FallbackPollMs : pollMs;
}

int IMHttp::EffectiveKeyCount(int keys)
{
    return std::max(keys, MinKeys);
}

// Each key is the Base64 SHA-1 of the one before it. They are used from the back: of K1, K2 and
// K3, K3 is sent first, and a server can check K2 by hashing it and comparing with K3, while K3
// does not reveal K2.
QList<QByteArray> IMHttp::MakeKeyChain(const QByteArray& seed, int count)
{
    QList<QByteArray> keys;
    keys.reserve(count);
    QByteArray key = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toBase64();
    keys << key;
    for (int i = 1; i < count; ++i) {
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toBase64();
        keys << key;
    }
    return keys;
}

// --- The polling worker -----------------------------------------------------------

THttpThread::THttpThread(const QString& rootTagName, const THttpPlan& plan) : TParseThread(rootTagName), m_plan(plan) {}

THttpThread::~THttpThread() = default;

void THttpThread::QueueText(const QString& text)
{
    {
        QMutexLocker lock(&m_queueLock);
        m_queue << text.toUtf8();
    }
    // Wake must run on the worker's thread, since it touches the timer.
    QMetaObject::invokeMethod(this, &THttpThread::Wake, Qt::QueuedConnection);
}

QList<int> THttpThread::Waits() const
{
    QMutexLocker lock(&m_queueLock);
    return m_waits;
}

void THttpThread::RenewChain()
{
    QByteArray seed(IMHttp::SeedLength, '\0');
    QRandomGenerator* random = QRandomGenerator::system();
    // Gives printable ASCII, 32 to 126.
    for (char& c : seed)
        c = char(32 + random->bounded(95));
    m_keys = IMHttp::MakeKeyChain(seed, m_plan.KeyCount);
    m_next = int(m_keys.size()) - 1;
}

void THttpThread::Run()
{
    if (m_stopped || Ended())
        return;
    // The manager and timer are created here, not in the constructor, so that they belong to the
    // worker's thread. Replies are not deleted automatically because this class frees them itself.
    m_http = new QNetworkAccessManager(this);
    m_http->setProxy(m_plan.Proxy);
    m_http->setAutoDeleteReplies(false);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &THttpThread::Poll);
    RenewChain();
    Poll();
}

QByteArray THttpThread::NextKeyPart()
{
    // Index 0 is the last key of the chain. It must be read before RenewChain replaces the list
    // and sets m_next to the new end; that request then reads "id;oldKey;newKey".
    const bool last = m_next == 0;
    QByteArray part = m_sessionId + ';' + m_keys.at(m_next--);
    if (last) {
        // The server learns the new chain in the request that ends the old one.
        RenewChain();
        part += ';' + m_keys.at(m_next--);
    }
    return part;
}

QByteArray THttpThread::NextBody()
{
    QByteArray body = NextKeyPart() + ',';
    // Copying and clearing happen under one lock, so text queued meanwhile waits whole for the
    // next request. Two waiting texts share one body: "id;key,text1", a line break, "text2", a
    // line break.
    QMutexLocker lock(&m_queueLock);
    for (const QByteArray& text : std::as_const(m_queue))
        body += text + "\r\n";
    m_queue.clear();
    return body;
}

QNetworkReply* THttpThread::Post(const QByteArray& body, int timeoutMs)
{
    QNetworkRequest request(m_plan.Url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_http->post(request, body);
    // An answer past the limit is not read to its end.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > IMHttp::MaxAnswerBytes) {
            // The mark is set before abort, which emits finished at once: Finished needs it to
            // tell this case from a network error.
            reply->setProperty("oversized", true);
            reply->abort();
        }
    });
    return reply;
}

void THttpThread::Poll()
{
    // m_inFlight keeps requests from overlapping, and the stop flag keeps a late timer from
    // sending after the end.
    if (m_stopped || Ended() || m_inFlight || !m_http)
        return;
    m_inFlight = Post(NextBody(), m_plan.RequestTimeoutMs);
    QNetworkReply* reply = m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
}

void THttpThread::Fail(const QString& text)
{
    SetErrorText(text);
    m_stopped = true;
    if (m_timer)
        m_timer->stop();
    PostStreamCode(IMConst::CodeError);
}

void THttpThread::Finished(QNetworkReply* reply)
{
    if (reply == m_inFlight)
        m_inFlight = nullptr;
    reply->deleteLater();
    if (m_stopped || Ended())
        return;
    if (reply->property("oversized").toBool())
        return Fail(QStringLiteral("The HTTP answer is larger than %1 bytes.").arg(IMHttp::MaxAnswerBytes));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 200 with an error means the answer broke off after its headers; status 0 means no
    // HTTP answer came. Other statuses go on to HandleAnswer, which reports the number.
    if (status == 200 && reply->error() != QNetworkReply::NoError)
        return Fail(QStringLiteral("HTTP request failed: %1").arg(reply->errorString()));
    if (status == 0)
        return Fail(QStringLiteral("HTTP request failed: %1").arg(reply->errorString()));
    QByteArray cookie;
    for (const QNetworkCookie& c : m_http->cookieJar()->cookiesForUrl(m_plan.Url))
        if (c.name() == "ID")
            cookie = c.value();
    if (HandleAnswer(status, cookie, reply->readAll()))
        m_timer->start(m_queueWaiting ? 0 : m_wait);
}

bool THttpThread::HandleAnswer(int status, const QByteArray& cookie, const QByteArray& answer)
{
    if (m_stopped || Ended())
        return false;
    if (status != 200) {
        Fail(QStringLiteral("HTTP status %1").arg(status));
        return false;
    }
    if (answer.size() > IMHttp::MaxAnswerBytes) {
        Fail(QStringLiteral("The HTTP answer is larger than %1 bytes.").arg(IMHttp::MaxAnswerBytes));
        return false;
    }
    // "0" stands for no session yet, so the first cookie is adopted. From then on the cookie must
    // stay the same; an empty one or one ending in ":0" is a refusal even on the first answer.
    if (m_sessionId == "0")
        m_sessionId = cookie;
    if (cookie.isEmpty() || cookie.endsWith(":0") || cookie != m_sessionId) {
        Fail(QStringLiteral("The polling server refused the session (ID \"%1\").").arg(QString::fromLatin1(cookie)));
        return false;
    }
    if (!answer.isEmpty() && !Push(answer))
        return false;  // the parser has reported the failure
    m_wait = IMHttp::NextWait(m_wait, m_plan.PollMs, !answer.isEmpty());
    QMutexLocker lock(&m_queueLock);
    m_queueWaiting = !m_queue.isEmpty();
    m_waits << m_wait;
    // The log of waits is for the console and the tests: the recent ones do.
    if (m_waits.size() > 1024)
        m_waits.remove(0, 512);
    return true;
}

void THttpThread::Wake()
{
    // While a request is out, HandleAnswer notices the queued text instead. Before Run has made
    // the timer there is nothing to start, and the first Poll takes the queue along.
    if (m_stopped || Ended() || m_inFlight || !m_timer)
        return;
    m_timer->start(0);
}

void THttpThread::Stop()
{
    m_stopped = true;
    TParseThread::Stop();
    // The network objects belong to this thread: they go here, not on the
    // thread that frees the worker.
    if (m_inFlight) {
        QNetworkReply* reply = std::exchange(m_inFlight, nullptr);
        // Disconnecting comes before abort, whose finished signal would otherwise call Finished on
        // a reply about to be deleted.
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        delete reply;
    }
    delete m_timer;
    m_timer = nullptr;
    delete m_http;
    m_http = nullptr;
}

namespace {

// Runs a local event loop until the reply finishes, at most `ms`.
void WaitForReply(QNetworkReply* reply, int ms)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Stops polling, lets an open request finish or aborts it, then posts the remaining queue with the
// closing text last. It runs on the worker's thread and returns once the final reply has ended or
// been given up.
void THttpThread::Shutdown(const QString& closingText)
{
    m_stopped = true;
    if (m_timer)
        m_timer->stop();
    if (!m_http || Ended())
        return;
    // The keys go in order: a request still on its way comes first.
    if (QNetworkReply* inFlight = m_inFlight) {
        WaitForReply(inFlight, m_plan.ClosingTimeoutMs);
        // Finished may have run inside the wait and cleared m_inFlight, so the pointer is compared
        // before it is used.
        if (m_inFlight == inFlight)
            inFlight->abort();
    }
    if (closingText.isEmpty())
        return;
    {
        QMutexLocker lock(&m_queueLock);
        m_queue << closingText.toUtf8();
    }
    const QByteArray body = NextBody();
    QNetworkReply* reply = Post(body, m_plan.ClosingTimeoutMs);
    // The extra second lets the request's own timeout fire first.
    WaitForReply(reply, m_plan.ClosingTimeoutMs + 1000);
    if (!reply->isFinished())
        reply->abort();
    delete reply;
}

// --- The stream -----------------------------------------------------------------------

TXMLHttpStream::TXMLHttpStream(const QString& rootTagName, QObject* parent) : TXMLStream(rootTagName, parent) {}

TXMLHttpStream::~TXMLHttpStream() = default;

THttpThread* TXMLHttpStream::Poller() const
{
    return static_cast<THttpThread*>(Worker());
}

void TXMLHttpStream::Connect(TJabberProfile& profile)
{
    THttpPlan plan;
    plan.Url = QUrl(profile.URL);
    plan.PollMs = IMHttp::EffectivePollMs(profile.Poll);
    plan.KeyCount = IMHttp::EffectiveKeyCount(profile.NumPollKeys);
    plan.Proxy = m_proxy;
    plan.RequestTimeoutMs = m_requestTimeoutMs;
    plan.ClosingTimeoutMs = m_closingTimeoutMs;
    auto poller = std::make_unique<THttpThread>(RootTagName(), plan);
    THttpThread* raw = poller.get();
    StartWorker(std::move(poller));
    // Nothing has gone over the network yet: the stream header the session
    // sends now goes with the first request.
    m_active = true;
    DoCallbacks(IMConst::StreamConnected);
    // A connected callback may already have closed or replaced the stream, so Run is queued only
    // if this worker is still the current one.
    if (Poller() == raw)
        QMetaObject::invokeMethod(raw, &THttpThread::Run, Qt::QueuedConnection);
}

void TXMLHttpStream::Send(const QString& text)
{
    THttpThread* poller = Poller();
    if (!poller)
        return;
    DoDataCallback(IMConst::DataSent, text);
    poller->QueueText(text);
}

void TXMLHttpStream::Disconnect()
{
    THttpThread* poller = Poller();
    if (!poller)
        return;
    const QString closing = QStringLiteral("</%1>").arg(RootTagName());
    DoDataCallback(IMConst::DataSent, closing);
    // The blocking call needs the worker on another thread; on the caller's own it would deadlock.
    // Closed follows only after the closing tag was sent or given up.
    QMetaObject::invokeMethod(poller, [poller, closing] { poller->Shutdown(closing); }, Qt::BlockingQueuedConnection);
    Closed(QString());
}

void TXMLHttpStream::StreamMessage(int code)
{
    THttpThread* poller = Poller();
    if (!poller)
        return;
    switch (code) {
    case IMConst::CodeError:
        // Waiting log lines go out before Closed reports the end.
        FlushLogLines();
        Closed(IMConst::StreamCommError);
        break;
    case IMConst::CodeDropped:
        Closed(QString());
        break;
    default:
        TXMLStream::StreamMessage(code);
    }
}
