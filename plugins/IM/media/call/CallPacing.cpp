/*
 * Keeps the counts that pace a live call's sound and pictures. The caller keeps them true, by
 * pairing each successful TryQueue with one Done and each frame written at Next with one Added.
 */
#include "CallPacing.h"

#include "CallMessages.h"
#include "G729Codec.h"

bool TVoicePlayQueue::TryQueue()
{
    if (m_queued >= Limit)
        return false;
    ++m_queued;
    return true;
}

void TVoicePlayQueue::Done()
{
    if (m_queued > 0)
        --m_queued;
}

void TVoiceEncodeBuffer::Added()
{
    m_count += G729::FrameBytes;
    if (m_count >= Capacity)
        m_count = 0;
}

bool TVoiceEncodeBuffer::MessageReady() const
{
    return m_count >= CallWire::VoicePayloadBytes;
}

QByteArray TVoiceEncodeBuffer::TakeMessage()
{
    const QByteArray frames = m_encoded.left(CallWire::VoicePayloadBytes);
    m_count = 0;
    return frames;
}

bool TFrameSkipper::ShouldEncode(bool busy, bool& forceKeyFrame)
{
    if (!busy) {
        m_tag = 0;
        return true;
    }
    ++m_tag;
    // Busy frames 1 to 90 are skipped; the 91st resets the count and is encoded.
    if (m_tag > MaxSkipped) {
        forceKeyFrame = true;
        m_tag = 0;
    }
    return m_tag == 0;
}
