#include "TXMLStream.h"

#include "IMConstants.h"
#include "TParseThread.h"
#include "TXMLTag.h"

#include <QThread>
#include <utility>
#include <openssl/crypto.h>

TXMLStream::TXMLStream(const QString& rootTagName, QObject* parent) : QObject(parent), m_rootTagName(rootTagName) {}

TXMLStream::~TXMLStream()
{
    m_listeners.clear();
    ReleaseWorker();
}

void TXMLStream::RegisterStreamCallback(TSignalCallback callback)
{
    m_listeners.push_back(std::move(callback));
}

void TXMLStream::SetDataCallback(DataCallback callback)
{
    m_dataCallback = std::move(callback);
    if (m_worker)
        m_worker->SetLogging(bool(m_dataCallback));
}

void TXMLStream::ClearListeners()
{
    m_listeners.clear();
    SetDataCallback(nullptr);
}

void TXMLStream::SendTag(const TXMLTag& tag)
{
    Send(tag.XML());
}

QString TXMLStream::ErrorText() const
{
    return m_worker ? m_worker->ErrorText() : m_lastError;
}

TStreamEnd TXMLStream::EndCause() const
{
    return m_worker ? m_worker->EndCause() : m_lastEndCause;
}

void TXMLStream::DoCallbacks(const QString& event, std::unique_ptr<TXMLTag> tag)
{
    CallListeners(event, tag.get());
}

void TXMLStream::CallListeners(const QString& event, TXMLTag* tag)
{
    // By index: a listener may register another while it runs.
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        const TSignalCallback listener = m_listeners[i];
        listener(event, tag);
    }
}

void TXMLStream::DoDataCallback(int direction, const QString& text)
{
    if (m_dataCallback)
        m_dataCallback(direction, text);
}

void TXMLStream::StreamMessage(int code)
{
    if (!m_worker)
        return;
    if (code == IMConst::CodeTagReady) {
        // A listener may end the connection; the worker is then gone.
        std::vector<std::unique_ptr<TXMLTag>> delivered;
        while (m_worker) {
            // The worker logs received text before it parses it: showing the
            // waiting lines first keeps each element after its raw text,
            // which listeners of both (a stream error seen in the text, then
            // as an element) rely on.
            FlushLogLines();
            if (!m_worker)
                break;
            std::unique_ptr<TXMLTag> tag = m_worker->PopTag();
            if (!tag)
                break;
            CallListeners(IMConst::StreamXml, tag.get());
            delivered.push_back(std::move(tag));
            if (m_worker && delivered.size() >= 256)
                m_worker->Recycle(std::exchange(delivered, {}));
        }
        if (m_worker)
            m_worker->Recycle(std::move(delivered));
    } else if (code == IMConst::CodeLogLine) {
        const QString line = m_worker->PopLogLine();
        if (!line.isEmpty())
            DoDataCallback(IMConst::DataReceived, line);
    }
}

void TXMLStream::FlushLogLines()
{
    if (!m_dataCallback)
        return;
    while (m_worker) {
        const QString line = m_worker->PopLogLine();
        if (line.isEmpty())
            break;
        DoDataCallback(IMConst::DataReceived, line);
    }
}

void TXMLStream::StartWorker(std::unique_ptr<TParseThread> worker)
{
    ReleaseWorker();
    m_worker = std::move(worker);
    m_worker->SetLogging(bool(m_dataCallback));
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("XMLStreamReader"));
    m_worker->moveToThread(m_thread.get());
    connect(m_worker.get(), &TParseThread::StreamCode, this, &TXMLStream::StreamMessage, Qt::QueuedConnection);
    // OpenSSL 3 keeps a random generator per thread and does not always free
    // it when a thread ends; the reader frees its own as its last act.
    connect(m_thread.get(), &QThread::finished, m_thread.get(), [] { OPENSSL_thread_stop(); }, Qt::DirectConnection);
    m_thread->start();
}

void TXMLStream::ReleaseWorker()
{
    if (!m_worker)
        return;
    m_lastError = m_worker->ErrorText();
    m_lastEndCause = m_worker->EndCause();
    disconnect(m_worker.get(), nullptr, this, nullptr);
    if (m_thread && m_thread->isRunning()) {
        // The worker ends its socket on its own thread; it never waits for
        // this thread, so the blocking call cannot deadlock.
        QMetaObject::invokeMethod(m_worker.get(), &TParseThread::Stop, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    } else {
        m_worker->Stop();
    }
    m_worker.reset();
    m_thread.reset();
}

void TXMLStream::Closed(const QString& event)
{
    m_active = false;
    ReleaseWorker();
    if (!event.isEmpty())
        DoCallbacks(event);
    DoCallbacks(IMConst::StreamDisconnected);
}
