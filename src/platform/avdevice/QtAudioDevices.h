#pragma once

#include "AudioSink.h"
#include "AudioSource.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QPointer>
#include <deque>
#include <memory>

class QAudioSink;
class QAudioSource;
class QIODevice;
class QTimer;

// A sound server source (microphone or a sink's monitor) through Qt
// Multimedia, read in push mode and cut into buffers of the asked size.
class QtAudioSource final : public AudioSource
{
    Q_OBJECT
public:
    explicit QtAudioSource(const QAudioDevice& device, QObject* parent = nullptr);
    ~QtAudioSource() override;

    bool Start(const PcmFormat& format, int bufferBytes) override;
    void Stop() override;
    bool Active() const override { return m_source != nullptr; }
    qint64 PositionSamples() const override { return m_delivered; }

private:
    void ReadAvailable();

    QAudioDevice m_device;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    PcmFormat m_format;
    int m_bufferBytes = 0;
    QByteArray m_pending;
    qint64 m_delivered = 0;
};

// A sound server sink through Qt Multimedia. Queued buffers are written as
// the device takes them; a buffer counts as played once the device's
// played position has passed its end.
class QtAudioSink final : public AudioSink
{
    Q_OBJECT
public:
    explicit QtAudioSink(const QAudioDevice& device, QObject* parent = nullptr);
    ~QtAudioSink() override;

    bool Start(const PcmFormat& format) override;
    void Stop() override;
    bool Active() const override { return m_sink != nullptr; }
    void Queue(const QByteArray& buffer) override;
    int QueuedBuffers() const override { return int(m_ends.size()); }
    qint64 PositionSamples() const override;

private:
    void Pump();

    QAudioDevice m_device;
    std::unique_ptr<QAudioSink> m_sink;
    QPointer<QIODevice> m_io;
    QTimer* m_pump = nullptr;
    PcmFormat m_format;
    QByteArray m_unwritten;
    qint64 m_queuedBytes = 0;  // bytes queued since Start
    std::deque<qint64> m_ends;  // queue offset where each unplayed buffer ends
};
