#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

// The two call messages, each one message of the UDP task, little-endian:
//   voice: length n (32-bit), then n bytes of 10-byte G.729 frames;
//   video: length n (32-bit), width and height (16-bit each), then n bytes
//          of one encoded frame.
namespace CallWire {

inline constexpr int VoiceHeadBytes = 4;
inline constexpr int VideoHeadBytes = 8;
// Six frames, 60 ms of speech, in each voice message.
inline constexpr int VoiceFramesPerMessage = 6;
inline constexpr int VoicePayloadBytes = 60;
// Anything this short is a stray piece of the transport, never a message.
inline constexpr int IgnoredMessageBytes = 27;
// A peer's announcement is believed only within these bounds, so that no
// buffer is sized from a hostile or broken length.
inline constexpr quint32 MaxVoiceLength = 3000;
inline constexpr quint32 MaxVideoLength = 1024u * 1024u;
inline constexpr int MaxVideoWidth = 1024;
inline constexpr int MaxVideoHeight = 768;

QByteArray VoiceMessage(const QByteArray& frames);
QByteArray VideoMessage(const QByteArray& frame, QSize size);

} // namespace CallWire

// Puts one voice or video message back together from the transport's
// messages: a head announces the length, later messages are appended until
// it is reached. A message that does not fit the one in progress starts
// over as a new head, so that one lost tail cannot block the stream.
class TCallReassembly
{
public:
    enum class Kind { Voice, Video };
    enum class Result {
        Ignored,   // too short, or nothing to start from
        Partial,   // more is needed
        Complete,  // Payload() holds the whole message
        Dropped,   // the head announced a length or size beyond the bounds
    };

    explicit TCallReassembly(Kind kind);

    Result Take(const QByteArray& message);
    void Reset();

    bool Partial() const { return m_partial; }
    quint32 Length() const { return m_length; }
    quint32 Received() const { return m_received; }
    // The finished message's payload (valid after Complete).
    const QByteArray& Payload() const { return m_buffer; }
    // The picture size of the last accepted video head.
    QSize FrameSize() const { return m_frameSize; }

private:
    Result Start(const QByteArray& message);

    Kind m_kind;
    bool m_partial = false;
    quint32 m_length = 0;
    quint32 m_received = 0;
    QByteArray m_buffer;
    QSize m_frameSize;
};
