#pragma once

#include <QByteArray>
#include <QtGlobal>

// The shape of uncompressed sound passed between devices and codecs:
// little-endian signed 16-bit or unsigned 8-bit samples, interleaved.
struct PcmFormat
{
    int SampleRate = 8000;
    int Channels = 1;
    int BitsPerSample = 16;

    int BytesPerFrame() const { return Channels * BitsPerSample / 8; }
    int BytesPerSecond() const { return SampleRate * BytesPerFrame(); }
    bool operator==(const PcmFormat&) const = default;
};

// 8 kHz mono 16-bit: what the speech codecs and the loop-back test use.
inline PcmFormat VoicePcm()
{
    return {8000, 1, 16};
}

// 8 kHz mono 8-bit: the uncompressed voice message.
inline PcmFormat Pcm8Bit()
{
    return {8000, 1, 8};
}

// The loudest sample of a buffer per channel. For 8-bit sound the sample
// farthest from 128, returned with 128 added back; for 16-bit sound the
// sample of the largest absolute value (its sign kept). A mono buffer gives
// the same value on both sides.
struct PcmPeak
{
    int Left = 0;
    int Right = 0;
};
PcmPeak MeasurePeak(const PcmFormat& format, const QByteArray& buffer);
