#pragma once

// Recordings for the player tests, written with the recorder's own
// writers, and a speaker in memory that keeps what it was given.
#include "AvDeviceProvider.h"
#include "AvTestSupport.h"
#include "SyntheticSources.h"
#include "VideoMessageWriter.h"
#include "VoiceCoding.h"
#include "VoiceFile.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace AvPlayerTest {

// Two seconds of the test speech: long enough to correlate, short enough
// to play often.
inline QByteArray Speech()
{
    return AvTest::Speech().left(2 * 16000);
}

inline QString WriteVoice(const QDir& dir, const QString& name, TVoiceMode mode)
{
    TVoiceEncoder encoder(mode);
    const QByteArray data = encoder.Encode(Speech()) + encoder.Flush();
    const QString path = dir.filePath(name);
    return WriteVoiceFile(path, mode, data) ? path : QString();
}

constexpr int CameraFrames = 30; // two seconds at 15 frames per second

// Frames and speech handed over as the camera and microphone would.
inline QString WriteVideo(const QDir& dir, const QString& name, TVideoMode mode, bool sound)
{
    const QString path = dir.filePath(name);
    TVideoMessageWriter writer;
    if (!writer.Start(path, mode, sound))
        return {};
    const QByteArray speech = Speech();
    qsizetype fed = 0;
    for (int i = 0; i < CameraFrames; ++i) {
        const quint32 ms = quint32(i * 1000 / 15);
        if (!writer.AddCameraFrame(AvTest::Frame(i), ms))
            return {};
        while (sound && fed < qsizetype(ms) * 16 && fed < speech.size()) {
            writer.AddSound(speech.mid(fed, 3200));
            fed += 3200;
        }
    }
    while (sound && fed < speech.size()) {
        writer.AddSound(speech.mid(fed, 3200));
        fed += 3200;
    }
    return writer.Finish() ? path : QString();
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// 8-bit unsigned samples as 16-bit values, for correlating with the source.
inline std::vector<double> Samples(const QByteArray& pcm, int bits)
{
    if (bits == 16)
        return AvTest::Samples16(pcm);
    std::vector<double> out(size_t(pcm.size()));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (double(uchar(pcm[qsizetype(i)])) - 128.0) * 256.0;
    return out;
}

// What a speaker was given: the format it was opened with and every
// sample played, kept after the player has closed it.
struct SinkLog
{
    PcmFormat format;
    QByteArray played;
    int starts = 0;
};

class LoggingSink final : public AudioSink
{
public:
    explicit LoggingSink(std::shared_ptr<SinkLog> log) : m_log(std::move(log))
    {
        connect(&m_inner, &AudioSink::BufferDone, this, [this] {
            m_log->played = m_inner.Played();
            emit BufferDone();
        });
    }
    ~LoggingSink() override { m_log->played = m_inner.Played(); }
    bool Start(const PcmFormat& format) override
    {
        m_log->format = format;
        ++m_log->starts;
        return m_inner.Start(format);
    }
    void Stop() override
    {
        m_inner.Stop();
        m_log->played = m_inner.Played();
    }
    bool Active() const override { return m_inner.Active(); }
    void Queue(const QByteArray& buffer) override { m_inner.Queue(buffer); }
    int QueuedBuffers() const override { return m_inner.QueuedBuffers(); }
    qint64 PositionSamples() const override { return m_inner.PositionSamples(); }

private:
    MemoryAudioSink m_inner;
    std::shared_ptr<SinkLog> m_log;
};

// One speaker in memory (or none), no microphone, no camera.
class MemoryDevices : public AvDeviceProvider
{
public:
    static inline const QByteArray SpeakerId = "memory-speaker";

    AvDeviceList AudioInputs() const override { return {}; }
    AvDeviceList AudioOutputs() const override
    {
        if (!speaker)
            return {};
        return {{SpeakerId, QStringLiteral("Memory speaker")}};
    }
    AvDeviceList Cameras() const override { return {}; }
    std::unique_ptr<AudioSource> OpenAudioSource(const QByteArray&) override { return nullptr; }
    std::unique_ptr<AudioSink> OpenAudioSink(const QByteArray& id) override
    {
        if (!speaker || id != SpeakerId)
            return nullptr;
        log = std::make_shared<SinkLog>();
        return std::make_unique<LoggingSink>(log);
    }
    std::unique_ptr<VideoSource> OpenVideoSource(const QByteArray&) override { return nullptr; }

    bool speaker = true;
    std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
};

// The process's devices for one test.
class DevicesScope
{
public:
    explicit DevicesScope(AvDeviceProvider* devices) { AvDevices::SetProvider(devices); }
    ~DevicesScope() { AvDevices::SetProvider(nullptr); }
    DevicesScope(const DevicesScope&) = delete;
    DevicesScope& operator=(const DevicesScope&) = delete;
};

} // namespace AvPlayerTest
