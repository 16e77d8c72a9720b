#include "TAvFilePlayback.h"

#include "AudioSink.h"
#include "AvDeviceProvider.h"
#include "MediaFileError.h"
#include "RiffChunks.h"
#include "TAvVideoView.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "VoiceCoding.h"

#include <QFileInfo>

namespace {

// Sound chunks waiting at the speaker: enough to bridge a busy moment of
// the GUI thread without reading a long file into memory at once.
constexpr int QueuedChunks = 3;
// A header that lies about its byte rate is still read in bounded chunks.
constexpr quint32 MaxChunkBytes = 1 << 20;
constexpr quint32 FallbackChunkBytes = 8000;
// The video codec is opened for the recorder's picture size.
constexpr int CodecWidth = 160;
constexpr int CodecHeight = 120;

bool PlayableTag(quint16 tag)
{
    return tag == WaveTag::G729 || tag == WaveTag::Pcm || tag == WaveTag::Gsm610;
}

// The shapes of PCM a sound device takes; anything else in a PCM header is
// not a file we can play.
bool PlayablePcm(const TWaveFormat& f)
{
    return f.samplesPerSec >= 1000 && f.samplesPerSec <= 192000 && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

TAvDeviceChoice PreferredSpeaker()
{
    // Without a session nothing was stored: the first speaker, as for
    // preferences that were never saved.
    if (!MainSession)
        return {0, {}};
    return ReadAvDeviceChoice(MainSession->Prefs(), AvDevicePref::WavOutDriver);
}

} // namespace

TAvFilePlayback::TAvFilePlayback(QObject* parent) : QObject(parent)
{
    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, &TAvFilePlayback::Tick);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &TAvFilePlayback::ShowFrame);
}

TAvFilePlayback::~TAvFilePlayback()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->Stop();
        m_sink.reset();
    }
    Stop();
}

bool TAvFilePlayback::Start(const QString& file, TAvVideoView* display)
{
    Stop();
    m_playedMs = 0;
    m_totalMs = 0;
    m_allQueued = false;
    m_video = QFileInfo(file).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    try {
        if (m_video) {
            StartVideo(file, display);
        } else if (!StartSound(file)) {
            Stop();
            return false;
        }
    } catch (...) {
        Stop();
        throw;
    }
    return true;
}

bool TAvFilePlayback::StartSound(const QString& file)
{
    m_wave.emplace();
    m_wave->Open(file);
    const TWaveFormat& format = m_wave->Format();
    if (!PlayableTag(format.tag) || (format.tag == WaveTag::Pcm && !PlayablePcm(format)))
        throw EMediaFileError(MediaFileText::Unrecognised);
    m_decoder = std::make_unique<TVoiceDecoder>(format);
    m_totalMs = m_wave->TotalMs();
    if (!OpenSpeaker(m_decoder->OutputFormat()))
        return false;
    m_playing = true;
    FeedSound();
    m_tick.start();
    return true;
}

void TAvFilePlayback::StartVideo(const QString& file, TAvVideoView* display)
{
    m_avi.emplace();
    m_avi->Open(file);
    const std::optional<TAviBitmap> bitmap = m_avi->VideoBitmap();
    if (!bitmap)
        throw EMediaFileError(MediaFileText::Unrecognised);
    m_bitmap = *bitmap;
    m_display = display;
    m_xvid = m_avi->VideoStream()->handler == Riff::FourCC("xvid");
    if (m_xvid)
        m_codec.OpenVideoCodec(CodecWidth, CodecHeight, 0);
    m_totalMs = m_avi->VideoLengthMs();
    m_nextFrame = 0;
    m_nextAudio = 0;
    m_videoDone = false;
    // A file without sound, or no speaker for it, has its sound done.
    const std::optional<TWaveFormat> audio = m_avi->AudioFormat();
    m_audioDone = true;
    if (audio && PlayableTag(audio->tag) && (audio->tag != WaveTag::Pcm || PlayablePcm(*audio))) {
        m_decoder = std::make_unique<TVoiceDecoder>(*audio);
        m_audioDone = !OpenSpeaker(m_decoder->OutputFormat());
    }
    m_playing = true;
    m_clock.start();
    if (m_sink) {
        FeedVideoSound();
        FeedVideoSound();
    }
    m_tick.start();
    ScheduleFrame();
}

bool TAvFilePlayback::OpenSpeaker(const TWaveFormat& format)
{
    AvDeviceProvider& devices = AvDevices::Provider();
    const AvDeviceList outputs = devices.AudioOutputs();
    const TAvDeviceChoice choice = m_speaker ? *m_speaker : PreferredSpeaker();
    const int at = ResolveDevice(outputs, choice.Index, choice.Id);
    if (at < 0)
        return false;
    std::unique_ptr<AudioSink> sink = devices.OpenAudioSink(outputs[at].Id);
    const PcmFormat pcm{int(format.samplesPerSec), int(format.channels), int(format.bitsPerSample)};
    if (!sink || !sink->Start(pcm))
        return false;
    connect(sink.get(), &AudioSink::BufferDone, this, &TAvFilePlayback::BufferDone);
    connect(sink.get(), &AudioSink::Failed, this, [this] {
        // The device went away: sound ends where it is; a video plays on
        // without it.
        if (m_video) {
            m_sink->disconnect(this);
            m_sink.release()->deleteLater();
            m_audioDone = true;
            CheckVideoEnd();
        } else {
            Stop();
            emit Progress();
        }
    });
    m_sink = std::move(sink);
    return true;
}

void TAvFilePlayback::Stop()
{
    m_frameTimer.stop();
    m_tick.stop();
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->Stop();
        // Stop may run inside the sink's own signal: it goes once that
        // call has returned.
        m_sink.release()->deleteLater();
    }
    m_decoder.reset();
    m_wave.reset();
    m_avi.reset();
    m_codec.CloseVideoCodec();
    m_playing = false;
}

qint64 TAvFilePlayback::SpeakerMs() const
{
    if (!m_sink || !m_decoder)
        return 0;
    const qint64 rate = m_decoder->OutputFormat().samplesPerSec;
    return rate > 0 ? m_sink->PositionSamples() * 1000 / rate : 0;
}

bool TAvFilePlayback::SpeakerDrained() const
{
    return !m_sink || m_sink->QueuedBuffers() == 0;
}

void TAvFilePlayback::FeedSound()
{
    if (!m_sink || !m_wave)
        return;
    const quint32 rate = m_wave->Format().bytesPerSec;
    const qint64 chunk = rate > 0 && rate <= MaxChunkBytes ? rate : FallbackChunkBytes;
    while (!m_allQueued && m_sink->QueuedBuffers() < QueuedChunks) {
        const QByteArray stored = m_wave->Read(chunk);
        if (stored.isEmpty()) {
            m_allQueued = true;
            break;
        }
        const QByteArray pcm = m_decoder->Decode(stored);
        if (!pcm.isEmpty())
            m_sink->Queue(pcm);
    }
}

void TAvFilePlayback::FeedVideoSound()
{
    if (!m_sink || !m_avi || m_allQueued)
        return;
    // One chunk: stream samples read until some sound came out.
    const std::vector<TAviSample>& samples = m_avi->AudioSamples();
    while (m_nextAudio < samples.size()) {
        const QByteArray pcm = m_decoder->Decode(m_avi->Read(samples[m_nextAudio++]));
        if (!pcm.isEmpty()) {
            m_sink->Queue(pcm);
            return;
        }
    }
    m_allQueued = true;
}

void TAvFilePlayback::BufferDone()
{
    if (m_video) {
        FeedVideoSound();
        CheckVideoEnd();
    } else {
        FeedSound();
    }
}

void TAvFilePlayback::Tick()
{
    if (!m_playing)
        return;
    if (m_video) {
        emit Progress();
        CheckVideoEnd();
        return;
    }
    m_playedMs = qMin(SpeakerMs(), m_totalMs);
    emit Progress();
    // The position may stop short of the computed length (a cut block at
    // the end); a drained speaker with nothing left ends the play too.
    if (m_playing && (m_playedMs >= m_totalMs - 1 || (m_allQueued && SpeakerDrained())))
        Finish();
}

void TAvFilePlayback::ScheduleFrame()
{
    if (!m_playing || !m_avi)
        return;
    if (m_nextFrame >= m_avi->VideoSamples().size()) {
        m_videoDone = true;
        CheckVideoEnd();
        return;
    }
    const qint64 due = m_avi->FrameTimeMs(qint64(m_nextFrame)) - m_clock.elapsed();
    // A timer takes an int: a frame far in the future is looked at again
    // after a minute, when it is still waiting.
    m_frameTimer.start(int(qBound(qint64(0), due, qint64(60000))));
}

void TAvFilePlayback::ShowFrame()
{
    if (!m_playing || !m_avi)
        return;
    const qint64 at = m_avi->FrameTimeMs(qint64(m_nextFrame));
    if (at > m_clock.elapsed()) {
        ScheduleFrame();
        return;
    }
    const QByteArray stored = m_avi->Read(m_avi->VideoSamples()[m_nextFrame++]);
    VideoFrame frame{m_bitmap.width, m_bitmap.height, {}, at * 1000};
    bool ok = false;
    if (m_xvid)
        ok = m_codec.DecodeVideoPicture(stored, frame.Width, frame.Height, frame.Bgr);
    else if (m_bitmap.bitCount == 24 && m_bitmap.compression == 0) {
        ok = stored.size() >= qsizetype(frame.Width) * frame.Height * 3;
        frame.Bgr = stored;
    }
    // A frame that does not decode is skipped.
    if (ok && m_display)
        m_display->ShowFrame(frame);
    m_playedMs = at;
    emit Progress();
    ScheduleFrame();
}

void TAvFilePlayback::CheckVideoEnd()
{
    if (!m_playing || !m_video)
        return;
    if (!m_audioDone && m_avi) {
        const qint64 length = m_avi->AudioLengthMs();
        if (SpeakerMs() + 1 >= length || (m_allQueued && SpeakerDrained()))
            m_audioDone = true;
    }
    if (m_videoDone && m_audioDone)
        Finish();
}

void TAvFilePlayback::Finish()
{
    Stop();
    emit Finished();
}
