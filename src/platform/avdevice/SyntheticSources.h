#pragma once

#include "AudioSink.h"
#include "AudioSource.h"
#include "VideoSource.h"

#include <QString>
#include <functional>

class PacedClock;

// Sound generated or read in buffers at real time: the common part of the
// test microphones below. A subclass fills each buffer in turn.
class PacedAudioSource : public AudioSource
{
    Q_OBJECT
public:
    using AudioSource::AudioSource;
    ~PacedAudioSource() override;

    bool Start(const PcmFormat& format, int bufferBytes) override;
    void Stop() override;
    bool Active() const override;
    qint64 PositionSamples() const override { return m_delivered; }

protected:
    // Called by Start before the first buffer; false refuses the start.
    virtual bool Prepare(const PcmFormat& format) = 0;
    // The buffer of that number (from 0); false when the sound has ended.
    virtual bool Fill(qint64 number, QByteArray& buffer) = 0;
    // After the last buffer, once.
    virtual void Finished() {}

    const PcmFormat& Format() const { return m_format; }
    int BufferBytes() const { return m_bufferBytes; }
    qint64 Delivered() const { return m_delivered; }

private:
    PcmFormat m_format;
    int m_bufferBytes = 0;
    qint64 m_delivered = 0;
    PacedClock* m_clock = nullptr;
};

// Sound made from a function of the sample index, at real time (a test's
// microphone). The default is a repeating one-second rising sweep, which
// correlates with itself at one lag only.
class SyntheticAudioSource final : public PacedAudioSource
{
    Q_OBJECT
public:
    using Signal = std::function<double(qint64 sample, int rate)>;  // -1 .. 1
    explicit SyntheticAudioSource(Signal signal = {}, QObject* parent = nullptr);

    // The default sweep's value at a sample.
    static double Sweep(qint64 sample, int rate);

private:
    bool Prepare(const PcmFormat&) override { return true; }
    bool Fill(qint64 number, QByteArray& buffer) override;

    Signal m_signal;
};

// Sound read from a RIFF WAVE file of uncompressed PCM (or from raw PCM
// bytes), delivered at real time. The file's format must be the asked one;
// Ended is emitted after the last whole buffer.
class FileAudioSource final : public PacedAudioSource
{
    Q_OBJECT
public:
    explicit FileAudioSource(const QString& path, QObject* parent = nullptr);

    // The samples and their format: a WAVE file's "fmt " and "data" chunks,
    // else the whole file as raw PCM of `rawFormat`. False for a WAVE file
    // that is not plain PCM or is cut short.
    static bool ReadPcm(const QByteArray& file, const PcmFormat& rawFormat, PcmFormat* format, QByteArray* data);

signals:
    void Ended();

private:
    bool Prepare(const PcmFormat& format) override;
    bool Fill(qint64 number, QByteArray& buffer) override;
    void Finished() override { emit Ended(); }

    QString m_path;
    QByteArray m_data;
};

// A speaker that plays into memory at real time: every queued buffer is
// kept, and reported played when its time has passed.
class MemoryAudioSink final : public AudioSink
{
    Q_OBJECT
public:
    explicit MemoryAudioSink(QObject* parent = nullptr);
    ~MemoryAudioSink() override;

    bool Start(const PcmFormat& format) override;
    void Stop() override;
    bool Active() const override { return m_active; }
    void Queue(const QByteArray& buffer) override;
    int QueuedBuffers() const override { return int(m_sizes.size()); }
    qint64 PositionSamples() const override { return m_playedBytes / m_format.BytesPerFrame(); }

    // Everything played so far, in order.
    const QByteArray& Played() const { return m_played; }

private:
    void Advance(qint64 step);

    PcmFormat m_format;
    bool m_active = false;
    QByteArray m_pending;
    QList<int> m_sizes;
    int m_doneInFront = 0;  // bytes of the front buffer already played
    QByteArray m_played;
    qint64 m_playedBytes = 0;
    PacedClock* m_clock = nullptr;
};

// Generated pictures at real time: a colour field moving one pixel per
// frame, with the frame number written into the first row so that a
// decoder's output can be matched to its frame. Like a camera's driver, it
// keeps the last few frames for a late reader and drops older ones (their
// numbers are skipped).
class SyntheticVideoSource final : public VideoSource
{
    Q_OBJECT
public:
    explicit SyntheticVideoSource(QObject* parent = nullptr);
    ~SyntheticVideoSource() override;

    // A reader later than this many frames gets the newest only.
    static constexpr int MaxFramesBehind = 4;

    bool Start(QSize size, int framesPerSecond) override;
    void Stop() override;
    bool Active() const override;
    QSize FrameSize() const override { return m_size; }

    // The n-th picture at a size, as Start delivers it.
    static VideoFrame Frame(QSize size, qint64 number, qint64 timeUs = 0);
    // The frame number a picture (or its decoded copy) carries; -1 when the
    // marks are not readable.
    static qint64 FrameNumber(const VideoFrame& frame);

private:
    QSize m_size;
    qint64 m_frameUs = 0;
    PacedClock* m_clock = nullptr;
};
