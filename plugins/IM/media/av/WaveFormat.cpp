/*
 * Converts a wave format record to and from its byte layout and builds the fixed 8 kHz mono
 * formats from which ForMode picks one for a voice message. Bytes and Parse rely on the same field
 * order and offsets, so a change to one needs the same change in the other.
 */
#include "WaveFormat.h"

#include "RiffChunks.h"

QByteArray TWaveFormat::Bytes() const
{
    QByteArray out;
    Riff::Put16(out, tag);
    Riff::Put16(out, channels);
    Riff::Put32(out, samplesPerSec);
    Riff::Put32(out, bytesPerSec);
    Riff::Put16(out, blockAlign);
    Riff::Put16(out, bitsPerSample);
    if (hasExtra) {
        Riff::Put16(out, quint16(extra.size()));
        out.append(extra);
    }
    return out;
}

bool TWaveFormat::Parse(const QByteArray& bytes, TWaveFormat& out)
{
    if (bytes.size() < 16)
        return false;
    TWaveFormat f;
    f.tag = Riff::Get16(bytes, 0);
    f.channels = Riff::Get16(bytes, 2);
    f.samplesPerSec = Riff::Get32(bytes, 4);
    f.bytesPerSec = Riff::Get32(bytes, 8);
    f.blockAlign = Riff::Get16(bytes, 12);
    f.bitsPerSample = Riff::Get16(bytes, 14);
    // A record of 16 or 17 bytes has no complete size word and parses as one without extra data.
    if (bytes.size() >= 18) {
        f.hasExtra = true;
        f.extra = bytes.mid(18, Riff::Get16(bytes, 16));
    }
    out = f;
    return true;
}

namespace WaveFormats {

TWaveFormat Pcm8()
{
    return {WaveTag::Pcm, 1, 8000, 8000, 1, 8, false, {}};
}

TWaveFormat Pcm16()
{
    return {WaveTag::Pcm, 1, 8000, 16000, 2, 16, false, {}};
}

TWaveFormat Gsm610()
{
    QByteArray samplesPerBlock;
    Riff::Put16(samplesPerBlock, 320);
    // One block holds 320 samples in 65 bytes: 8000 / 320 is 25 blocks a second, and 25 × 65 gives
    // the 1625 bytes per second.
    return {WaveTag::Gsm610, 1, 8000, 1625, 65, 0, true, samplesPerBlock};
}

TWaveFormat G729()
{
    QByteArray word;
    Riff::Put16(word, 160);
    return {WaveTag::G729, 1, 8000, 1000, 10, 16, true, word};
}

TWaveFormat ForMode(TVoiceMode mode)
{
    switch (mode) {
    case TVoiceMode::NoCompress:
        return Pcm8();
    case TVoiceMode::Normal:
        return Gsm610();
    case TVoiceMode::Mivo:
        break;
    }
    return G729();
}

} // namespace WaveFormats
