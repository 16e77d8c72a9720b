#pragma once

#include <QByteArray>

// The counters that keep a call in real time: nothing waits for late data.

// The speaker's queue: at most ten buffers (0.6 s of speech). Late sound is
// dropped, never delayed further.
class TVoicePlayQueue
{
public:
    static constexpr int Limit = 10;

    // True when one more buffer may be queued (and counts it).
    bool TryQueue();
    // One queued buffer has been played.
    void Done();
    void Reset() { m_queued = 0; }
    int Queued() const { return m_queued; }

private:
    int m_queued = 0;
};

// The microphone's side: 10-byte G.729 frames gathered until a voice
// message's worth (60 bytes) is ready.
class TVoiceEncodeBuffer
{
public:
    static constexpr int Capacity = 3000;

    // Room for the next frame; Added() counts it in.
    unsigned char* Next() { return reinterpret_cast<unsigned char*>(m_encoded.data()) + m_count; }
    void Added();
    bool MessageReady() const;
    // The gathered frames of one message; the count starts again at 0.
    QByteArray TakeMessage();
    void Reset() { m_count = 0; }
    int Count() const { return m_count; }

private:
    QByteArray m_encoded = QByteArray(Capacity, '\0');
    int m_count = 0;
};

// Which captured frames are encoded: while the transport still carries the
// previous message, frames are skipped; after more than 90 skipped frames a
// key frame is asked for and one frame goes anyway.
class TFrameSkipper
{
public:
    static constexpr int MaxSkipped = 90;

    // `busy`: the task has an unacknowledged datagram. True when this frame
    // is to be encoded; sets `forceKeyFrame` when the skipping ran long.
    bool ShouldEncode(bool busy, bool& forceKeyFrame);
    int Skipped() const { return m_tag; }
    void Reset() { m_tag = 0; }

private:
    int m_tag = 0;
};
