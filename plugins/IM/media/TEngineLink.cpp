/*
 * Passes packets to the sink and posts reports to the window, with one mutex over the replaceable
 * targets. The sink runs under that lock, so Detach returns only once a send in progress is over.
 */
#include "TEngineLink.h"

void TEngineLink::Send(const QByteArray& packet, qint64 realBytes)
{
    std::lock_guard lock(m_lock);
    if (m_sink)
        m_sink(packet);
    // The callback is copied into the queued call, since m_sent may be replaced or cleared before
    // it runs.
    if (m_context && m_sent)
        QMetaObject::invokeMethod(m_context.data(), [sent = m_sent, realBytes] { sent(realBytes); }, Qt::QueuedConnection);
}

void TEngineLink::PostProgress(quint16 index, int percent)
{
    std::lock_guard lock(m_lock);
    if (m_context && m_progress)
        QMetaObject::invokeMethod(m_context.data(), [progress = m_progress, index, percent] { progress(index, percent); },
                                  Qt::QueuedConnection);
}

void TEngineLink::SetSink(TSink sink)
{
    std::lock_guard lock(m_lock);
    m_sink = std::move(sink);
}

void TEngineLink::SetWindow(QObject* context, TProgress progress, TBytes sent)
{
    std::lock_guard lock(m_lock);
    m_context = context;
    m_progress = std::move(progress);
    m_sent = std::move(sent);
}

void TEngineLink::Detach()
{
    std::lock_guard lock(m_lock);
    m_sink = nullptr;
    m_context = nullptr;
    m_progress = nullptr;
    m_sent = nullptr;
}
