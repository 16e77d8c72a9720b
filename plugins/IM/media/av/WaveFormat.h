#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A wave format record ("fmt " chunk, also an AVI audio stream's format).
struct TWaveFormat
{
    quint16 tag = 0;
    quint16 channels = 1;
    quint32 samplesPerSec = 8000;
    quint32 bytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    // Written as the extra size word and these bytes; a format without it
    // (plain PCM) is 16 bytes long.
    bool hasExtra = false;
    QByteArray extra;

    QByteArray Bytes() const;
    // Null when the record is shorter than 16 bytes; extra bytes beyond
    // the record are dropped.
    static bool Parse(const QByteArray& bytes, TWaveFormat& out);
    bool operator==(const TWaveFormat&) const = default;
};

namespace WaveTag {
constexpr quint16 G729 = 0; // this system's own G.729 voice files
constexpr quint16 Pcm = 1;
constexpr quint16 Gsm610 = 49;
} // namespace WaveTag

// The three ways a voice message is stored: "不压缩", "普通压缩方式(推荐)",
// "专用压缩方式".
enum class TVoiceMode { NoCompress, Normal, Mivo };

namespace WaveFormats {
TWaveFormat Pcm8();
TWaveFormat Pcm16();
TWaveFormat Gsm610();
TWaveFormat G729();
TWaveFormat ForMode(TVoiceMode mode);
} // namespace WaveFormats
