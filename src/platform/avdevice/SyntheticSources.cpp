#include "SyntheticSources.h"

#include "PacedClock.h"
#include "QtCameraSource.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace {

// Playing time of a buffer: 320 bytes at 16000 bytes per second last 20000 µs. The product is
// taken in 64 bits because it passes the int range from 2148 bytes on.
qint64 BufferUs(const PcmFormat& format, int bufferBytes)
{
    return qint64(bufferBytes) * 1000000 / format.BytesPerSecond();
}

bool ValidFormat(const PcmFormat& format)
{
    return format.SampleRate > 0 && (format.Channels == 1 || format.Channels == 2) &&
           (format.BitsPerSample == 8 || format.BitsPerSample == 16);
}

// Frame numbers are written as 16 blocks of 8 × 8 pixels along the top, one
// bit each, most significant first: white for 1, black for 0.
constexpr int MarkBits = 16;
constexpr int MarkSize = 8;

} // namespace

PacedAudioSource::~PacedAudioSource() = default;

bool PacedAudioSource::Start(const PcmFormat& format, int bufferBytes)
{
    Stop();
    // The order matters: the format is checked before BytesPerFrame is used as a divisor, and
    // Prepare runs last. Format() still holds the previous format at that point, which is why
    // Prepare is given the new one.
    if (!ValidFormat(format) || bufferBytes <= 0 || bufferBytes % format.BytesPerFrame() != 0 || !Prepare(format))
        return false;
    m_format = format;
    m_bufferBytes = bufferBytes;
    m_delivered = 0;
    delete m_clock;
    m_clock = new PacedClock(BufferUs(format, bufferBytes), [this](qint64 step) {
        // Left uninitialised, so Fill must write the whole buffer or replace it.
        QByteArray buffer(m_bufferBytes, Qt::Uninitialized);
        if (!Fill(step, buffer)) {
            // The clock is stopped before Finished, so a listener told of the end finds the source
            // already halted.
            Stop();
            Finished();
            return;
        }
        // Advanced after Fill, because SyntheticAudioSource takes Delivered() as the index of the
        // buffer's first sample.
        m_delivered += m_bufferBytes / m_format.BytesPerFrame();
        emit BufferReady(buffer);
    }, this);
    m_clock->Start();
    return true;
}

void PacedAudioSource::Stop()
{
    // Stop can run inside the clock's own callback, when Fill reports the end, so the clock is not
    // deleted here.
    if (m_clock)
        m_clock->Stop();
}

bool PacedAudioSource::Active() const
{
    return m_clock && m_clock->Running();
}

// An empty signal is replaced by the sweep, since calling an empty std::function throws.
SyntheticAudioSource::SyntheticAudioSource(Signal signal, QObject* parent)
    : PacedAudioSource(parent), m_signal(signal ? std::move(signal) : Signal(&SyntheticAudioSource::Sweep))
{
}

double SyntheticAudioSource::Sweep(qint64 sample, int rate)
{
    // 200 Hz rising to 1800 Hz over each second, at half scale.
    const double t = double(sample % rate) / rate;
    // The phase is the integral of the frequency 200 + 1600t. At t = 1 it reaches 1000 whole
    // cycles, so the sweep repeats without a jump.
    const double phase = 2 * std::numbers::pi * (200 * t + 800 * t * t);
    return 0.5 * std::sin(phase);
}

bool SyntheticAudioSource::Fill(qint64, QByteArray& buffer)
{
    const PcmFormat& format = Format();
    const int frames = BufferBytes() / format.BytesPerFrame();
    char* out = buffer.data();
    for (int i = 0; i < frames; ++i) {
        // The clamp keeps a signal that leaves -1 .. 1 from wrapping round in the integer
        // conversions below.
        const double value = std::clamp(m_signal(Delivered() + i, format.SampleRate), -1.0, 1.0);
        for (int c = 0; c < format.Channels; ++c) {
            // 8-bit samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes
            // 255. The 16-bit ones run from -32767 to 32767, low byte first.
            if (format.BitsPerSample == 8) {
                *out++ = char(qRound(128 + value * 127));
            } else {
                qToLittleEndian<qint16>(qint16(qRound(value * 32767)), out);
                out += 2;
            }
        }
    }
    return true;
}

FileAudioSource::FileAudioSource(const QString& path, QObject* parent) : PacedAudioSource(parent), m_path(path) {}

bool FileAudioSource::ReadPcm(const QByteArray& file, const PcmFormat& rawFormat, PcmFormat* format, QByteArray* data)
{
    // Whatever lacks the two RIFF WAVE marks counts as raw samples, an empty file included.
    if (!file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        *format = rawFormat;
        *data = file;
        return true;
    }
    bool haveFormat = false;
    // The chunks begin after "RIFF", a 4-byte size and "WAVE".
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        at += 8;
        // Tested before the chunk is read, so a size beyond the end of the file is refused.
        if (size > quint32(file.size() - at))
            return false;
        if (id == "fmt ") {
            // Format tag 1 is uncompressed PCM. The 16 bytes reach to the end of the
            // bits-per-sample field at offset 14.
            if (size < 16 || qFromLittleEndian<quint16>(file.constData() + at) != 1)
                return false;
            format->Channels = qFromLittleEndian<quint16>(file.constData() + at + 2);
            format->SampleRate = int(qFromLittleEndian<quint32>(file.constData() + at + 4));
            format->BitsPerSample = qFromLittleEndian<quint16>(file.constData() + at + 14);
            haveFormat = ValidFormat(*format);
        } else if (id == "data") {
            *data = file.mid(at, size);
            // The "fmt " chunk must have come first; samples met before a valid format make the
            // file fail.
            return haveFormat;
        }
        // RIFF chunks are padded to an even length: one of 5 bytes is followed by the next after
        // 6.
        at += size + (size & 1);
    }
    return false;
}

bool FileAudioSource::Prepare(const PcmFormat& format)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    PcmFormat fileFormat;
    // Raw data always passes the comparison, because ReadPcm reports the asked format for it.
    return ReadPcm(file.readAll(), format, &fileFormat, &m_data) && fileFormat == format;
}

bool FileAudioSource::Fill(qint64 number, QByteArray& buffer)
{
    const qsizetype at = number * BufferBytes();
    // A tail shorter than a buffer is not delivered: 1000 bytes in buffers of 320 end after number
    // 2, since number 3 would need 1280.
    if (at + BufferBytes() > m_data.size())
        return false;
    buffer = m_data.mid(at, BufferBytes());
    return true;
}

MemoryAudioSink::MemoryAudioSink(QObject* parent) : AudioSink(parent) {}

MemoryAudioSink::~MemoryAudioSink() = default;

bool MemoryAudioSink::Start(const PcmFormat& format)
{
    Stop();
    if (!ValidFormat(format))
        return false;
    m_format = format;
    m_active = true;
    // Cleared here and not in Stop, so Played() can still be read after stopping.
    m_played.clear();
    m_playedBytes = 0;
    delete m_clock;
    // Played in steps of 5 ms.
    m_clock = new PacedClock(5000, [this](qint64 step) { Advance(step); }, this);
    m_clock->Start();
    return true;
}

void MemoryAudioSink::Stop()
{
    if (m_clock)
        m_clock->Stop();
    m_active = false;
    // Buffers not yet played out are dropped without a BufferDone.
    m_pending.clear();
    m_sizes.clear();
    m_doneInFront = 0;
}

void MemoryAudioSink::Queue(const QByteArray& buffer)
{
    if (!m_active || buffer.isEmpty())
        return;
    m_pending += buffer;
    // The bytes are joined into one run, so the sizes are what preserves the buffer boundaries.
    m_sizes.append(int(buffer.size()));
}

void MemoryAudioSink::Advance(qint64)
{
    // At 16000 bytes per second a step plays 80 bytes. A 200-byte buffer takes 80, 80 and 40, and
    // the 40 left in the third step go to the next buffer. With nothing queued the rest of the
    // budget is lost, not saved up.
    qint64 budget = qint64(m_format.BytesPerSecond()) * 5 / 1000;
    while (budget > 0 && !m_sizes.isEmpty() && m_active) {
        const int left = m_sizes.front() - m_doneInFront;
        const int take = int(qMin<qint64>(budget, left));
        m_played += m_pending.left(take);
        m_pending.remove(0, take);
        m_playedBytes += take;
        m_doneInFront += take;
        budget -= take;
        if (m_doneInFront == m_sizes.front()) {
            // The queue is brought up to date before the signal, as a handler may call Queue or
            // Stop; the loop tests m_active again for the latter.
            m_sizes.removeFirst();
            m_doneInFront = 0;
            emit BufferDone();
        }
    }
}

SyntheticVideoSource::SyntheticVideoSource(QObject* parent) : VideoSource(parent) {}

SyntheticVideoSource::~SyntheticVideoSource() = default;

VideoFrame SyntheticVideoSource::Frame(QSize size, qint64 number, qint64 timeUs)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            line[3 * x] = uchar((x + number) * 255 / qMax(1, size.width()));
            line[3 * x + 1] = uchar(y * 255 / qMax(1, size.height()));
            line[3 * x + 2] = uchar(128 + 64 * std::sin((x + y + number) / 16.0));
        }
    }
    for (int bit = 0; bit < MarkBits; ++bit) {
        // Number 5 lights blocks 13 and 15. Just the low 16 bits are drawn, so 65537 reads back as
        // 1.
        const bool one = (number >> (MarkBits - 1 - bit)) & 1;
        for (int y = 0; y < MarkSize && y < size.height(); ++y)
            for (int x = bit * MarkSize; x < (bit + 1) * MarkSize && x < size.width(); ++x)
                image.setPixel(x, y, one ? 0xffffffu : 0xff000000u);
    }
    return {size.width(), size.height(), ToBottomUpBgr(image), timeUs};
}

qint64 SyntheticVideoSource::FrameNumber(const VideoFrame& frame)
{
    // The marks need 128 × 8 pixels; Frame draws smaller pictures too, with the marks clipped.
    if (frame.Width < MarkBits * MarkSize || frame.Height < MarkSize ||
        frame.Bgr.size() < qsizetype(frame.Width) * frame.Height * 3)
        return -1;
    qint64 number = 0;
    for (int bit = 0; bit < MarkBits; ++bit) {
        // The middle of the block; the top row of the picture is the last
        // row of the buffer.
        const int x = bit * MarkSize + MarkSize / 2;
        // Picture row 4, counted from the top: row 115 of the buffer at a height of 120. The
        // centre of a block and the halfway threshold tolerate the blur of lossy coding.
        const int row = frame.Height - 1 - MarkSize / 2;
        const auto* pixel = reinterpret_cast<const uchar*>(frame.Bgr.constData()) + (qsizetype(row) * frame.Width + x) * 3;
        const int light = (pixel[0] + pixel[1] + pixel[2]) / 3;
        number = (number << 1) | (light > 128 ? 1 : 0);
    }
    return number;
}

bool SyntheticVideoSource::Start(QSize size, int framesPerSecond)
{
    Stop();
    if (size.isEmpty() || framesPerSecond <= 0)
        return false;
    m_size = size;
    m_frameUs = 1000000 / framesPerSecond;
    delete m_clock;
    // Number and time both come from the step, so they still agree after frames are skipped: at 30
    // per second, frame 30 carries 999990 µs.
    m_clock = new PacedClock(m_frameUs, [this](qint64 step) { emit FrameReady(Frame(m_size, step, step * m_frameUs)); },
                             this, MaxFramesBehind);
    m_clock->Start();
    return true;
}

void SyntheticVideoSource::Stop()
{
    if (m_clock)
        m_clock->Stop();
}

bool SyntheticVideoSource::Active() const
{
    return m_clock && m_clock->Running();
}
