#pragma once

// The recorder's devices in tests: a microphone reading the test's speech
// at real time (or as fast as the loop runs), a generated camera (or one
// that cannot open, or one without pacing), a speaker into memory.
#include "AvDeviceProvider.h"
#include "ImTestSupport.h"
#include "SyntheticSources.h"
#include "TAvDeviceChoice.h"
#include "TAvRecForm.h"
#include "TPrefController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

// Delivers its buffers as fast as the event loop turns, ten at a time:
// the whole buffers of the sound given, once, or silence without end.
class FastAudioSource final : public AudioSource
{
public:
    explicit FastAudioSource(QByteArray sound = {}) : m_sound(std::move(sound)) {}
    bool Start(const PcmFormat& format, int bufferBytes) override
    {
        m_bytes = bufferBytes;
        m_frame = format.BytesPerFrame();
        m_timer.callOnTimeout([this] {
            for (int i = 0; i < 10; ++i) {
                QByteArray buffer(m_bytes, '\0');
                if (!m_sound.isEmpty()) {
                    const qsizetype at = m_delivered * m_frame;
                    if (at + m_bytes > m_sound.size()) {
                        m_timer.stop();
                        return;
                    }
                    buffer = m_sound.mid(at, m_bytes);
                }
                m_delivered += m_bytes / m_frame;
                emit BufferReady(buffer);
            }
        });
        m_timer.start(0);
        return true;
    }
    void Stop() override { m_timer.stop(); }
    bool Active() const override { return m_timer.isActive(); }
    qint64 PositionSamples() const override { return m_delivered; }

private:
    QByteArray m_sound;
    QTimer m_timer;
    int m_bytes = 0;
    int m_frame = 2;
    qint64 m_delivered = 0;
};

// Generated pictures without waiting for their time.
class FastVideoSource final : public VideoSource
{
public:
    bool Start(QSize size, int framesPerSecond) override
    {
        m_size = size;
        const qint64 frameUs = 1000000 / framesPerSecond;
        m_timer.callOnTimeout([this, frameUs] {
            emit FrameReady(SyntheticVideoSource::Frame(m_size, m_number, m_number * frameUs));
            ++m_number;
        });
        m_timer.start(0);
        return true;
    }
    void Stop() override { m_timer.stop(); }
    bool Active() const override { return m_timer.isActive(); }
    QSize FrameSize() const override { return m_size; }

private:
    QTimer m_timer;
    QSize m_size;
    qint64 m_number = 0;
};

// A speaker into memory that also keeps everything queued on it for the
// test, after the player has let it go.
class TapAudioSink final : public AudioSink
{
public:
    explicit TapAudioSink(QByteArray& tap) : m_tap(tap)
    {
        connect(&m_inner, &AudioSink::BufferDone, this, &AudioSink::BufferDone);
        connect(&m_inner, &AudioSink::Failed, this, &AudioSink::Failed);
    }
    bool Start(const PcmFormat& format) override { return m_inner.Start(format); }
    void Stop() override { m_inner.Stop(); }
    bool Active() const override { return m_inner.Active(); }
    void Queue(const QByteArray& buffer) override
    {
        m_tap.append(buffer);
        m_inner.Queue(buffer);
    }
    int QueuedBuffers() const override { return m_inner.QueuedBuffers(); }
    qint64 PositionSamples() const override { return m_inner.PositionSamples(); }

private:
    QByteArray& m_tap;
    MemoryAudioSink m_inner;
};

// A camera that is listed but cannot be opened.
class DeadVideoSource final : public VideoSource
{
public:
    bool Start(QSize, int) override { return false; }
    void Stop() override {}
    bool Active() const override { return false; }
    QSize FrameSize() const override { return {}; }
};

class RecorderDevices : public AvDeviceProvider
{
public:
    enum class Camera { Paced, Fast, Dead };

    AvDeviceList AudioInputs() const override { return {{"test-mic", QStringLiteral("Test Microphone")}}; }
    AvDeviceList AudioOutputs() const override { return {{"test-speaker", QStringLiteral("Test Speaker")}}; }
    AvDeviceList Cameras() const override { return {{"/dev/video7", QStringLiteral("Test Camera")}}; }
    std::unique_ptr<AudioSource> OpenAudioSource(const QByteArray& id) override
    {
        if (id != "test-mic")
            return nullptr;
        if (fastSound)
            return std::make_unique<FastAudioSource>(fastSoundData);
        return std::make_unique<FileAudioSource>(speechFile);
    }
    std::unique_ptr<AudioSink> OpenAudioSink(const QByteArray& id) override
    {
        return id == "test-speaker" ? std::make_unique<TapAudioSink>(played) : nullptr;
    }
    std::unique_ptr<VideoSource> OpenVideoSource(const QByteArray& id) override
    {
        if (id != "/dev/video7")
            return nullptr;
        switch (camera) {
        case Camera::Fast:
            return std::make_unique<FastVideoSource>();
        case Camera::Dead:
            return std::make_unique<DeadVideoSource>();
        default: {
            // The camera keeps real time and drops what a late reader missed:
            // the test judges the recorder by the frames it was handed.
            auto source = std::make_unique<SyntheticVideoSource>();
            QObject::connect(source.get(), &VideoSource::FrameReady, source.get(), [this](const VideoFrame& frame) {
                handed.push_back({SyntheticVideoSource::FrameNumber(frame), frame.TimeUs});
            });
            return source;
        }
        }
    }

    QString speechFile;
    bool fastSound = false;
    QByteArray fastSoundData;  // what the fast microphone repeats; silence when empty
    QByteArray played;         // everything queued on the speaker
    struct HandedFrame
    {
        qint64 number = 0;
        qint64 timeUs = 0;
    };
    std::vector<HandedFrame> handed;  // what the paced camera gave, in order
    Camera camera = Camera::Paced;
};

// Polls the condition while the event loop runs, for at most `ms`: long
// enough for a starved machine; the wait ends as soon as it holds.
template <class Condition>
bool WaitFor(Condition condition, int ms = 120000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A recorder on the test's devices, preferences and folder.
struct RecorderRig
{
    RecorderRig() : prefs(root.File(QStringLiteral("ZarnIM.xml")))
    {
        folder = root.File(QStringLiteral("recordings"));
        WriteAvDeviceChoice(prefs, AvDevicePref::WavInDriver, {0, "test-mic"});
        WriteAvDeviceChoice(prefs, AvDevicePref::WavOutDriver, {0, "test-speaker"});
        WriteAvDeviceChoice(prefs, AvDevicePref::CamDriver, {0, "/dev/video7"});
        AvDevices::SetProvider(&devices);
    }
    ~RecorderRig()
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AvDevices::SetProvider(nullptr);
    }
    TAvRecForm& Open(int sequenceNo = 1)
    {
        form = std::make_unique<TAvRecForm>(prefs, folder);
        form->SetSequenceNo(sequenceNo);
        return *form;
    }
    template <class T>
    T* Find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(name); }
    void SetVideo(bool down) const { Find<QToolButton>("spbtnVideo")->setChecked(down); }
    void SetAudio(bool down) const { Find<QToolButton>("spbtnAudio")->setChecked(down); }

    ImRoot root;
    TPrefController prefs;
    QString folder;
    RecorderDevices devices;
    std::unique_ptr<TAvRecForm> form;
};
