#pragma once

#include "WaveFormat.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <vector>

// The video stream of a recording: "vids", handler "xvid" (0 for raw
// frames), 160 × 120 × 24 bits, scale 40000 over rate 1000000 until the
// real frame time is known, and the stream name by which the player knows
// a recording of ours.
struct TAviVideoParams
{
    quint32 handler = 0;     // fourcc, or 0
    quint32 compression = 0; // bitmap compression fourcc, or 0 for raw BGR
    int width = 160;
    int height = 120;
    quint32 scale = 40000;
    quint32 rate = 1000000;
    QByteArray name = "Mivo XVID ENCODER";

    static TAviVideoParams Xvid();
    static TAviVideoParams Raw();
};

// Writes an AVI file as it is recorded: the headers are reserved at the
// start, each frame and each run of audio blocks is appended to the "movi"
// list at once, and Close adds the index and fills the headers in. The
// optional audio stream is "auds" with the given format (GSM 6.10 for
// recordings: scale = block size 65, rate = 1625 bytes per second).
class TAviFileWriter
{
public:
    ~TAviFileWriter();
    bool Open(const QString& path, const TAviVideoParams& video, const std::optional<TWaveFormat>& audio);
    bool WriteVideo(const QByteArray& frame, bool key);
    // Whole blocks of the audio format.
    bool WriteAudio(const QByteArray& blocks);
    // The recorder's measured microseconds per frame (rate stays 1000000).
    void SetVideoScale(quint32 scale) { m_video.scale = scale; }
    bool Close();
    bool IsOpen() const { return m_file.isOpen(); }
    qint64 Bytes() const { return m_file.isOpen() ? m_file.size() : 0; }
    int VideoFrames() const { return m_videoFrames; }

private:
    struct TIndexEntry
    {
        quint32 id;
        quint32 flags;
        quint32 offset;
        quint32 size;
    };
    QByteArray Headers() const;
    bool Append(const char* id, const QByteArray& data, bool key);

    QFile m_file;
    TAviVideoParams m_video;
    std::optional<TWaveFormat> m_audio;
    std::vector<TIndexEntry> m_index;
    qint64 m_moviStart = 0;
    int m_videoFrames = 0;
    quint32 m_audioBlocks = 0;
    quint32 m_maxVideoChunk = 0;
    quint32 m_maxAudioChunk = 0;
    bool m_failed = false;
};
