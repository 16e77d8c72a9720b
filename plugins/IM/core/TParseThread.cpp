/*
 * Carries one connection's input from the worker thread to the GUI thread. Push feeds received
 * bytes to the parser and moves finished stanzas into a queue under the lock; StreamCode then
 * tells the stream to fetch them with PopTag. Delivered stanzas come back through Recycle and are
 * freed by the next Push. A full queue pauses reading until PopTag has drained enough of it, and
 * the first final code, or Stop, silences every later one.
 */
#include "TParseThread.h"

#include "IMConstants.h"
#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QMutexLocker>

TParseThread::TParseThread(const QString& rootTagName, QObject* parent)
    : QObject(parent), m_logDecoder(QStringDecoder::Utf8)
{
    m_parser.StartStream(rootTagName);
}

TParseThread::~TParseThread() = default;

std::unique_ptr<TXMLTag> TParseThread::PopTag()
{
    QMutexLocker lock(&m_lock);
    if (m_tags.empty())
        return nullptr;
    std::unique_ptr<TXMLTag> tag = std::move(m_tags.front());
    m_tags.pop_front();
    // With a limit of 2048, reading resumes once 512 stanzas are left. Clearing the flag under the
    // lock queues one ResumeReading per pause, and the queued call runs it on this object's thread
    // instead of the caller's.
    if (m_paused && m_tags.size() <= MaxQueuedTags / 4) {
        m_paused = false;
        QMetaObject::invokeMethod(this, [this] { ResumeReading(); }, Qt::QueuedConnection);
    }
    return tag;
}

QString TParseThread::PopLogLine()
{
    QMutexLocker lock(&m_lock);
    return m_logLines.isEmpty() ? QString() : m_logLines.takeFirst();
}

QString TParseThread::ErrorText() const
{
    QMutexLocker lock(&m_lock);
    return m_errorText;
}

QString TParseThread::LocalAddress() const
{
    QMutexLocker lock(&m_lock);
    return m_localAddress;
}

void TParseThread::SetErrorText(const QString& text)
{
    QMutexLocker lock(&m_lock);
    m_errorText = text;
}

void TParseThread::SetLocalAddress(const QString& address)
{
    QMutexLocker lock(&m_lock);
    m_localAddress = address;
}

bool TParseThread::ReadingPaused()
{
    QMutexLocker lock(&m_lock);
    // Once set, the flag stays until PopTag clears it, so the answer remains true while the queue
    // shrinks from 2048 to 513.
    if (m_tags.size() >= MaxQueuedTags)
        m_paused = true;
    return m_paused;
}

void TParseThread::LogData(const QString& text)
{
    if (!m_logging || text.isEmpty())
        return;
    {
        // The lock ends before the code is posted: a directly connected slot calling PopLogLine
        // would otherwise lock the same non-recursive mutex again.
        QMutexLocker lock(&m_lock);
        m_logLines << text;
    }
    PostStreamCode(IMConst::CodeLogLine);
}

void TParseThread::Recycle(std::vector<std::unique_ptr<TXMLTag>> tags)
{
    QMutexLocker lock(&m_lock);
    std::move(tags.begin(), tags.end(), std::back_inserter(m_recycled));
}

bool TParseThread::Push(QByteArrayView bytes)
{
    if (m_ended)
        return false;
    {
        // The swap needs the lock, the freeing does not: `done` outlives the inner block, so the
        // stanzas are destroyed after the lock is released.
        std::vector<std::unique_ptr<TXMLTag>> done;
        {
            QMutexLocker lock(&m_lock);
            done.swap(m_recycled);
        }
    }
    // The console shows every chunk as it came; the decoder keeps a character
    // split between two chunks for the next one.
    if (m_logging)
        LogData(m_logDecoder.decode(bytes));
    // The result is acted on only further down, so stanzas completed before an error in the same
    // chunk are still queued and announced.
    const bool sound = m_parser.PushStream(bytes);
    // One 8025 wakes the stream, which then takes every queued stanza; a
    // code per stanza would cost a thread switch per stanza.
    bool wake = false;
    if (m_parser.Count() > 0) {
        QMutexLocker lock(&m_lock);
        // If 3 stanzas still wait and 2 more arrive, no code is sent, so the receiver must pop
        // until it gets nullptr.
        wake = m_tags.empty();
        while (std::unique_ptr<TXMLTag> tag = m_parser.PopTag())
            m_tags.push_back(std::move(tag));
    }
    if (wake)
        PostStreamCode(IMConst::CodeTagReady);
    if (m_parser.StreamClosed()) {
        // Cause and text are stored before the code is posted, so they are in place when the
        // receiver hears of the end.
        SetEndCause(TStreamEnd::ServerClosed);
        SetErrorText(QStringLiteral("The server closed the stream."));
        PostStreamCode(IMConst::CodeError);
        return false;
    }
    if (!sound) {
        if (m_parser.ErrorCondition() == XMLConst::PolicyViolation)
            SetEndCause(TStreamEnd::BeyondLimits);
        SetErrorText(QStringLiteral("XML stream error (%1): %2").arg(m_parser.ErrorCondition(), m_parser.ErrorText()));
        PostStreamCode(IMConst::CodeError);
        return false;
    }
    return true;
}

void TParseThread::PostStreamCode(int code)
{
    if (m_ended)
        return;
    // Set before the signal goes out, so nothing that runs in response to a final code can report
    // a second one.
    if (code == IMConst::CodeError || code == IMConst::CodeDropped || code == IMConst::CodeTimeout)
        m_ended = true;
    emit StreamCode(code);
}

void TParseThread::Stop()
{
    // Queued stanzas and log lines stay available; only Push and the reporting of codes stop.
    m_ended = true;
}
