/*
 * Records camera frames and microphone sound into one AVI file. Start opens the codec and the
 * writer, AddCameraFrame and AddSound append as data arrives, and Finish flushes the sound and
 * stores the measured frame time. Sound goes through a GSM encoder that exists only when Start was
 * asked for it.
 */
#include "VideoMessageWriter.h"

#include "Gsm610Codec.h"

TVideoMessageWriter::TVideoMessageWriter() = default;

TVideoMessageWriter::~TVideoMessageWriter()
{
    // A recording still open is completed here, so its index and headers are written.
    if (m_writer.IsOpen())
        Finish();
}

bool TVideoMessageWriter::Start(const QString& path, TVideoMode mode, bool withSound)
{
    m_mode = mode;
    m_frameCounter = 0;
    m_elapsedMs = 0;
    m_frameDuration = 40000;
    m_fileSize = 2048;
    const bool xvid = mode != TVideoMode::Raw;
    if (xvid && !m_codec.OpenVideoCodec(Width, Height, 15))
        return false;
    m_gsm.reset(withSound ? new TGsm610Encoder : nullptr);
    const std::optional<TWaveFormat> sound = withSound ? std::optional(WaveFormats::Gsm610()) : std::nullopt;
    if (!m_writer.Open(path, xvid ? TAviVideoParams::Xvid() : TAviVideoParams::Raw(), sound)) {
        m_codec.CloseVideoCodec();
        return false;
    }
    return true;
}

bool TVideoMessageWriter::AddCameraFrame(const QByteArray& bgr, quint32 captureMs)
{
    if (!m_writer.IsOpen() || bgr.size() != FrameBytes)
        return false;
    // The counter moves for each accepted camera frame, even if writing then fails; a frame of the
    // wrong size does not disturb the alternation.
    const bool record = m_frameCounter % 2 == 0;
    ++m_frameCounter;
    if (!record)
        return true;
    bool written = false;
    if (m_mode == TVideoMode::Raw) {
        written = m_writer.WriteVideo(bgr, true);
        if (written)
            m_fileSize += quint32(bgr.size()) + 8;
    } else {
        TEncodedVideoFrame frame;
        // Counts frames actually written, so a failed key frame leaves the next attempt a key
        // frame too.
        const bool key = m_writer.VideoFrames() < 2;
        written = m_codec.EncodeVideoPicture(bgr, Width, Height, key, m_mode == TVideoMode::Xvid ? 8 : 4, frame)
                  && m_writer.WriteVideo(frame.bytes, frame.key);
        if (written)
            m_fileSize += quint32(frame.bytes.size()) + 24;
    }
    m_elapsedMs = captureMs;
    // Average microseconds per recorded frame: 125 frames by 10000 ms give 80000. The 64-bit
    // product keeps long recordings from overflowing.
    if (m_writer.VideoFrames() > 1)
        m_frameDuration = quint32(quint64(captureMs) * 1000 / quint32(m_writer.VideoFrames()));
    return written;
}

bool TVideoMessageWriter::AddSound(const QByteArray& pcm16)
{
    if (!m_gsm || !m_writer.IsOpen())
        return false;
    const QByteArray blocks = m_gsm->Encode(pcm16);
    // Less than a whole block so far: the encoder holds the samples, which counts as success.
    if (blocks.isEmpty())
        return true;
    if (!m_writer.WriteAudio(blocks))
        return false;
    m_fileSize += quint32(blocks.size()) + 24;
    return true;
}

bool TVideoMessageWriter::Finish()
{
    if (!m_writer.IsOpen())
        return false;
    if (m_gsm) {
        const QByteArray rest = m_gsm->Flush();
        if (!rest.isEmpty())
            m_writer.WriteAudio(rest);
    }
    // The scale has to be set before Close, which fills in the headers.
    m_writer.SetVideoScale(m_frameDuration);
    m_codec.CloseVideoCodec();
    return m_writer.Close();
}
