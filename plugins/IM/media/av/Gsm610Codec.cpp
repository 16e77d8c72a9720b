/*
 * Converts between 16-bit PCM and 65-byte WAV49 blocks through libgsm. The encoder gathers input
 * in a tail, cuts 640-byte blocks off it and pads the remainder on Flush; the decoder keeps no
 * bytes between calls. Both hold a libgsm state that carries speech history, so one stream must
 * pass through one object in order.
 */
#include "Gsm610Codec.h"

#include <gsm.h>

#include <cstring>
#include <stdexcept>

namespace {

gsm MakeWav49()
{
    gsm handle = gsm_create();
    if (!handle)
        throw std::bad_alloc();
    int on = 1;
    // Must be set before the first frame: by default libgsm packs every frame into 33 bytes, which
    // does not give the 65-byte pair layout.
    gsm_option(handle, GSM_OPT_WAV49, &on);
    return handle;
}

} // namespace

TGsm610Encoder::TGsm610Encoder()
    : m_gsm(MakeWav49())
{
}

TGsm610Encoder::~TGsm610Encoder()
{
    gsm_destroy(m_gsm);
}

void TGsm610Encoder::EncodeBlock(const char* pcm, QByteArray& out)
{
    gsm_signal samples[Gsm610::BlockSamples];
    std::memcpy(samples, pcm, sizeof samples);
    const qsizetype at = out.size();
    out.resize(at + Gsm610::BlockBytes);
    auto* block = reinterpret_cast<gsm_byte*>(out.data() + at);
    // In WAV49 mode the first frame fills 32 bytes and a half, the second
    // the remaining 32 and a half; libgsm tracks the half by call parity.
    gsm_encode(m_gsm, samples, block);
    gsm_encode(m_gsm, samples + 160, block + 32);
}

QByteArray TGsm610Encoder::Encode(const QByteArray& pcm)
{
    m_tail.append(pcm);
    QByteArray out;
    out.reserve(m_tail.size() / Gsm610::BlockPcmBytes * Gsm610::BlockBytes);
    // Consumed bytes are counted and removed once after the loop, so the tail is not shifted for
    // each block. With 1000 bytes waiting, one block is encoded and 360 bytes stay.
    qsizetype done = 0;
    while (m_tail.size() - done >= Gsm610::BlockPcmBytes) {
        EncodeBlock(m_tail.constData() + done, out);
        done += Gsm610::BlockPcmBytes;
    }
    m_tail.remove(0, done);
    return out;
}

QByteArray TGsm610Encoder::Flush()
{
    if (m_tail.isEmpty())
        return {};
    // Encode leaves less than one block behind, so the padding length is positive here.
    m_tail.append(QByteArray(Gsm610::BlockPcmBytes - m_tail.size(), '\0'));
    QByteArray out;
    EncodeBlock(m_tail.constData(), out);
    m_tail.clear();
    return out;
}

TGsm610Decoder::TGsm610Decoder()
    : m_gsm(MakeWav49())
{
}

TGsm610Decoder::~TGsm610Decoder()
{
    gsm_destroy(m_gsm);
}

QByteArray TGsm610Decoder::Decode(const QByteArray& blocks)
{
    const qsizetype count = blocks.size() / Gsm610::BlockBytes;
    QByteArray pcm(count * Gsm610::BlockPcmBytes, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        gsm_byte block[Gsm610::BlockBytes];
        std::memcpy(block, blocks.constData() + i * Gsm610::BlockBytes, sizeof block);
        auto* out = reinterpret_cast<gsm_signal*>(pcm.data() + i * Gsm610::BlockPcmBytes);
        // The first half reads 33 bytes (its last nibble is shared), the
        // second starts at byte 33.
        if (gsm_decode(m_gsm, block, out) < 0 || gsm_decode(m_gsm, block + 33, out + 160) < 0)
            std::memset(out, 0, Gsm610::BlockPcmBytes);
    }
    return pcm;
}
