#pragma once

#include "WaveFormat.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <vector>

struct TAviStreamInfo
{
    quint32 type = 0;
    quint32 handler = 0;
    quint32 scale = 0;
    quint32 rate = 0;
    quint32 start = 0;
    quint32 length = 0;
    quint32 sampleSize = 0;
    // The stream name up to its first zero byte.
    QByteArray name;
    // The "strf" bytes: a bitmap header for video, a wave format for audio.
    QByteArray format;
};

struct TAviBitmap
{
    int width = 0;
    int height = 0;
    int bitCount = 0;
    quint32 compression = 0;
};

struct TAviSample
{
    qint64 offset = 0; // of the data
    quint32 size = 0;
    bool key = false;
};

// Reads the AVI files of recordings for play-back and tells other files
// apart by the first video stream's name. Open throws EMediaFileError:
// "无法播放文件" when the file cannot be opened, "无法识别的文件格式"
// without RIFF "AVI ", a stream header list or a "movi" list. Sizes and
// offsets are checked against the file; the index ("idx1", or a scan of
// "movi" without one) keeps only samples that lie inside "movi".
class TAviFileReader
{
public:
    static constexpr int MaxStreams = 16;
    // No frame or audio piece of a recording comes near this.
    static constexpr quint32 MaxSampleBytes = 1 << 20;

    void Open(const QString& path);
    const TAviStreamInfo* VideoStream() const;
    const TAviStreamInfo* AudioStream() const;
    // The video format as a bitmap header, when it is one of a size a
    // display can take (1..1024 × 1..768).
    std::optional<TAviBitmap> VideoBitmap() const;
    std::optional<TWaveFormat> AudioFormat() const;
    const std::vector<TAviSample>& VideoSamples() const { return m_samples[0]; }
    const std::vector<TAviSample>& AudioSamples() const { return m_samples[1]; }
    // The sample's bytes; empty when they cannot be read.
    QByteArray Read(const TAviSample& sample);
    // Start time of video frame `index`, and a stream's length, in ms.
    qint64 FrameTimeMs(qint64 index) const;
    qint64 VideoLengthMs() const;
    qint64 AudioLengthMs() const;

private:
    void ReadHeaders(qint64 from, qint64 to);
    void ReadIndex(const QByteArray& index);
    void ScanMovi();

    QFile m_file;
    std::vector<TAviStreamInfo> m_streams;
    int m_video = -1;
    int m_audio = -1;
    qint64 m_moviStart = 0; // offset of the list type "movi"
    qint64 m_moviEnd = 0;
    std::vector<TAviSample> m_samples[2];
};
