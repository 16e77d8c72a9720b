/*
 * Converts voice data between PCM and the stored form, piece by piece. The constructors pick a
 * codec from the mode or the stored format's tag, and Encode and Decode branch on that choice.
 * Input that does not fill a unit stays in a tail and is joined to the next piece, so pieces of
 * one stream must arrive in order.
 */
#include "VoiceCoding.h"

#include "G729Codec.h"
#include "Gsm610Codec.h"

#include <cstring>

namespace {

// Whole units of `unit` bytes off the front of `tail`, the rest kept.
QByteArray TakeWhole(QByteArray& tail, qsizetype unit)
{
    // Integer division rounds down: 165 bytes with a unit of 65 give 130 taken and 35 kept.
    const qsizetype whole = tail.size() / unit * unit;
    QByteArray taken = tail.left(whole);
    tail.remove(0, whole);
    return taken;
}

} // namespace

TVoiceEncoder::TVoiceEncoder(TVoiceMode mode)
    : m_mode(mode)
{
    if (mode == TVoiceMode::Normal)
        m_gsm = std::make_unique<TGsm610Encoder>();
    else if (mode == TVoiceMode::Mivo)
        m_g729 = std::make_unique<TG729Encoder>();
}

TVoiceEncoder::~TVoiceEncoder() = default;

QByteArray TVoiceEncoder::Encode(const QByteArray& pcm16)
{
    // The GSM encoder keeps its own tail, so m_tail stays empty in this mode.
    if (m_gsm)
        return m_gsm->Encode(pcm16);
    m_tail.append(pcm16);
    if (m_mode == TVoiceMode::NoCompress) {
        // A unit is one 16-bit sample; an odd byte waits for its other half.
        const QByteArray samples = TakeWhole(m_tail, 2);
        QByteArray out(samples.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < out.size(); ++i) {
            qint16 s;
            std::memcpy(&s, samples.constData() + 2 * i, 2);
            // 8-bit wave data is unsigned with its zero at 128.
            out[i] = char(quint8((s >> 8) + 128));
        }
        return out;
    }
    // 200 waiting bytes make one 160-byte frame, stored as 10 bytes, and leave 40.
    const QByteArray frames = TakeWhole(m_tail, G729::PcmBytes);
    QByteArray out(frames.size() / G729::PcmBytes * G729::FrameBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i * G729::PcmBytes < frames.size(); ++i) {
        short pcm[G729::FrameSamples];
        // Copying into a local array gives the codec properly aligned samples.
        std::memcpy(pcm, frames.constData() + i * G729::PcmBytes, sizeof pcm);
        m_g729->Encode(pcm, reinterpret_cast<unsigned char*>(out.data() + i * G729::FrameBytes));
    }
    return out;
}

QByteArray TVoiceEncoder::Flush()
{
    // Leftover bytes go too, so a later Encode does not begin with a stale fragment.
    m_tail.clear();
    return m_gsm ? m_gsm->Flush() : QByteArray();
}

TVoiceDecoder::TVoiceDecoder(const TWaveFormat& stored)
    : m_stored(stored)
{
    if (stored.tag == WaveTag::Gsm610)
        m_gsm = std::make_unique<TGsm610Decoder>();
    else if (stored.tag == WaveTag::G729)
        m_g729 = std::make_unique<TG729Decoder>();
}

TVoiceDecoder::~TVoiceDecoder() = default;

TWaveFormat TVoiceDecoder::OutputFormat() const
{
    // PCM is played in its stored format, so the device must follow that format's rate and sample
    // width.
    return m_stored.tag == WaveTag::Pcm ? m_stored : WaveFormats::Pcm16();
}

QByteArray TVoiceDecoder::Decode(const QByteArray& stored)
{
    if (m_stored.tag == WaveTag::Pcm)
        return stored;
    m_tail.append(stored);
    // The GSM decoder drops partial blocks, so the remainder has to be held back here: 100 bytes
    // decode as one block and 35 wait.
    if (m_gsm)
        return m_gsm->Decode(TakeWhole(m_tail, Gsm610::BlockBytes));
    if (!m_g729)
        return {};
    const QByteArray frames = TakeWhole(m_tail, G729::FrameBytes);
    QByteArray out(frames.size() / G729::FrameBytes * G729::PcmBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i * G729::FrameBytes < frames.size(); ++i) {
        short pcm[G729::FrameSamples];
        m_g729->Decode(reinterpret_cast<const unsigned char*>(frames.constData() + i * G729::FrameBytes), pcm);
        std::memcpy(out.data() + i * G729::PcmBytes, pcm, sizeof pcm);
    }
    return out;
}
