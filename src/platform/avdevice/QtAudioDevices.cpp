/*
 * Carries PCM between Qt Multimedia and fixed-size buffers, in both directions. On the capture
 * side, readyRead drives ReadAvailable, which gathers bytes and emits BufferReady for each full
 * buffer. On the playback side, Queue adds to one byte backlog, and Pump, called by Queue and by a
 * timer, feeds the device and emits BufferDone as the played position passes the recorded buffer
 * ends. Both Start methods begin with Stop, so calling one again restarts it with fresh counters.
 * A device that stops with an error is shut down first and then reported through Failed.
 */
#include "QtAudioDevices.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QTimer>

namespace {

QAudioFormat ToQt(const PcmFormat& format)
{
    QAudioFormat qt;
    qt.setSampleRate(format.SampleRate);
    qt.setChannelCount(format.Channels);
    // 8-bit PCM is unsigned here; any other depth is opened as signed 16-bit.
    qt.setSampleFormat(format.BitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return qt;
}

// How often written data is topped up and played buffers are counted: a
// quarter of the shortest buffer the callers queue (10 ms of speech).
constexpr int PumpIntervalMs = 5;

} // namespace

QtAudioSource::QtAudioSource(const QAudioDevice& device, QObject* parent) : AudioSource(parent), m_device(device) {}

QtAudioSource::~QtAudioSource()
{
    Stop();
}

bool QtAudioSource::Start(const PcmFormat& format, int bufferBytes)
{
    Stop();
    // Whole frames only, so that the sample count added for each buffer in ReadAvailable divides
    // without a remainder.
    if (m_device.isNull() || bufferBytes <= 0 || bufferBytes % format.BytesPerFrame() != 0)
        return false;
    m_format = format;
    m_bufferBytes = bufferBytes;
    m_pending.clear();
    m_delivered = 0;
    m_source = std::make_unique<QAudioSource>(m_device, ToQt(format));
    // Short device buffers keep the loop-back and calls close to real time.
    m_source->setBufferSize(qMax(bufferBytes * 4, format.BytesPerSecond() / 10));
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        m_source.reset();
        return false;
    }
    connect(m_io, &QIODevice::readyRead, this, &QtAudioSource::ReadAvailable);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
            Stop();
            emit Failed();
        }
    });
    return true;
}

void QtAudioSource::Stop()
{
    if (!m_source)
        return;
    if (m_io)
        disconnect(m_io, nullptr, this, nullptr);
    // Disconnected before stop(), so that the state change it causes cannot enter the error
    // handler set up in Start.
    m_source->disconnect(this);
    m_source->stop();
    m_source.reset();
    m_io = nullptr;
}

void QtAudioSource::ReadAvailable()
{
    if (!m_io)
        return;
    m_pending += m_io->readAll();
    qsizetype at = 0;
    // A BufferReady handler may call Stop, so m_source is tested again on each round.
    while (m_source && m_pending.size() - at >= m_bufferBytes) {
        const QByteArray buffer = m_pending.mid(at, m_bufferBytes);
        at += m_bufferBytes;
        m_delivered += m_bufferBytes / m_format.BytesPerFrame();
        emit BufferReady(buffer);
    }
    // The tail shorter than a buffer waits for the next read: 1000 bytes in buffers of 320 give
    // three buffers and leave 40.
    m_pending.remove(0, at);
}

QtAudioSink::QtAudioSink(const QAudioDevice& device, QObject* parent) : AudioSink(parent), m_device(device)
{
    m_pump = new QTimer(this);
    m_pump->setInterval(PumpIntervalMs);
    connect(m_pump, &QTimer::timeout, this, &QtAudioSink::Pump);
}

QtAudioSink::~QtAudioSink()
{
    Stop();
}

bool QtAudioSink::Start(const PcmFormat& format)
{
    Stop();
    if (m_device.isNull())
        return false;
    m_format = format;
    m_sink = std::make_unique<QAudioSink>(m_device, ToQt(format));
    // Room for a fifth of a second; what does not fit stays in m_unwritten.
    m_sink->setBufferSize(format.BytesPerSecond() / 5);
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        m_sink.reset();
        return false;
    }
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError) {
            Stop();
            emit Failed();
        }
    });
    m_pump->start();
    return true;
}

void QtAudioSink::Stop()
{
    m_pump->stop();
    m_unwritten.clear();
    m_ends.clear();
    m_queuedBytes = 0;
    if (!m_sink)
        return;
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink.reset();
    m_io = nullptr;
}

void QtAudioSink::Queue(const QByteArray& buffer)
{
    if (!m_sink || buffer.isEmpty())
        return;
    m_unwritten += buffer;
    m_queuedBytes += buffer.size();
    // The running total is the buffer's end: two buffers of 320 bytes record 320 and 640.
    m_ends.push_back(m_queuedBytes);
    // Written at once instead of at the next tick; BufferDone can therefore be emitted from inside
    // Queue.
    Pump();
}

qint64 QtAudioSink::PositionSamples() const
{
    if (!m_sink)
        return 0;
    // Microseconds to samples, rounded down: 20000 µs at 8000 Hz is 160.
    return m_sink->processedUSecs() * m_format.SampleRate / 1000000;
}

void QtAudioSink::Pump()
{
    if (!m_sink || !m_io)
        return;
    if (!m_unwritten.isEmpty()) {
        const qint64 room = m_sink->bytesFree();
        const qint64 count = qMin<qint64>(room, m_unwritten.size());
        if (count > 0) {
            const qint64 written = m_io->write(m_unwritten.constData(), count);
            // The device may take less than offered, so just the accepted bytes leave the backlog.
            if (written > 0)
                m_unwritten.remove(0, written);
        }
    }
    // Played position in bytes; everything written counts as played once
    // the device has drained (it went idle with nothing left to write).
    qint64 played = PositionSamples() * m_format.BytesPerFrame();
    if (m_unwritten.isEmpty() && m_sink->state() == QAudio::IdleState)
        played = m_queuedBytes;
    while (!m_ends.empty() && m_ends.front() <= played) {
        // Removed before the signal, so that a handler asking QueuedBuffers no longer counts the
        // finished buffer.
        m_ends.pop_front();
        emit BufferDone();
        if (!m_sink)
            return;
    }
}
