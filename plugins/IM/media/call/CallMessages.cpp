/*
 * Builds the call messages to send and puts received ones back together. With nothing in progress,
 * Take hands the message to Start, which reads the head, checks it and sizes the buffer; otherwise
 * it appends the bytes until m_received reaches m_length. Later pieces carry no number or marker,
 * so they are joined in the order in which they arrive.
 */
#include "CallMessages.h"

#include <QtEndian>
#include <cstring>

namespace CallWire {

QByteArray VoiceMessage(const QByteArray& frames)
{
    QByteArray message(VoiceHeadBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(frames.size()), message.data());
    return message + frames;
}

QByteArray VideoMessage(const QByteArray& frame, QSize size)
{
    QByteArray message(VideoHeadBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(frame.size()), message.data());
    qToLittleEndian<quint16>(quint16(size.width()), message.data() + 4);
    qToLittleEndian<quint16>(quint16(size.height()), message.data() + 6);
    return message + frame;
}

} // namespace CallWire

TCallReassembly::TCallReassembly(Kind kind) : m_kind(kind) {}

void TCallReassembly::Reset()
{
    m_partial = false;
    m_length = 0;
    m_received = 0;
    m_buffer.clear();
}

TCallReassembly::Result TCallReassembly::Take(const QByteArray& message)
{
    if (message.size() <= CallWire::IgnoredMessageBytes)
        return Result::Ignored;
    if (!m_partial)
        return Start(message);
    // While m_partial is set, m_received is below m_length, so the room is at least 1 and the
    // subtraction cannot wrap.
    const quint32 room = m_length - m_received;
    // With 1000 bytes announced and 900 received, a message of 200 bytes exceeds the 100 left and
    // is read as a new head.
    if (quint32(message.size()) > room) {
        Reset();
        return Start(message);
    }
    std::memcpy(m_buffer.data() + m_received, message.constData(), size_t(message.size()));
    m_received += quint32(message.size());
    if (m_received < m_length)
        return Result::Partial;
    m_partial = false;
    return Result::Complete;
}

TCallReassembly::Result TCallReassembly::Start(const QByteArray& message)
{
    const bool video = m_kind == Kind::Video;
    const int head = video ? CallWire::VideoHeadBytes : CallWire::VoiceHeadBytes;
    if (message.size() < head)
        return Result::Ignored;
    const quint32 length = qFromLittleEndian<quint32>(message.constData());
    const quint32 limit = video ? CallWire::MaxVideoLength : CallWire::MaxVoiceLength;
    if (length > limit)
        return Result::Dropped;
    if (video) {
        const int width = qFromLittleEndian<quint16>(message.constData() + 4);
        const int height = qFromLittleEndian<quint16>(message.constData() + 6);
        if (width <= 0 || height <= 0 || width > CallWire::MaxVideoWidth || height > CallWire::MaxVideoHeight)
            return Result::Dropped;
        m_frameSize = QSize(width, height);
    }
    m_length = length;
    // Sized to the full length at once, so that Take can copy each piece to its offset without
    // growing the buffer.
    m_buffer = QByteArray(qsizetype(length), '\0');
    // A message longer than it announces gives only what it announces.
    m_received = quint32(std::min<qsizetype>(message.size() - head, qsizetype(length)));
    std::memcpy(m_buffer.data(), message.constData() + head, m_received);
    // A voice message of 64 bytes announcing 60 is complete here; had it announced 100, it would
    // wait for 40 more.
    m_partial = m_received < m_length;
    return m_partial ? Result::Partial : Result::Complete;
}
