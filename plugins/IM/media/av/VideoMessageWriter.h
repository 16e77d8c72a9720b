#pragma once

#include "AviFileWriter.h"
#include "XvidCodec.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TGsm610Encoder;

// How a video message stores its frames: "方式一(推荐)" (XviD, quantiser
// 8), "方式二" (XviD, quantiser 4) or the hidden raw mode.
enum class TVideoMode { Xvid, Xvid2, Raw };

// The recording side of a video message without the window: camera frames
// (160 × 120 bottom-up BGR, 57,600 bytes) and microphone PCM in, the AVI
// file out. Every second camera frame is recorded; the first two recorded
// frames are key frames; the stream's frame time becomes the measured one
// when the recording ends. FileSize follows the recorder's count (2,048 at
// the start, each piece + 24, raw frames + 8).
class TVideoMessageWriter
{
public:
    static constexpr int Width = 160;
    static constexpr int Height = 120;
    static constexpr qsizetype FrameBytes = Width * Height * 3;

    TVideoMessageWriter();
    ~TVideoMessageWriter();
    TVideoMessageWriter(const TVideoMessageWriter&) = delete;
    TVideoMessageWriter& operator=(const TVideoMessageWriter&) = delete;

    // False when the codec cannot be opened (XviD modes) or the file not
    // created; the codec is then closed again. The writer encodes with a
    // codec of its own, so a call running meanwhile keeps its stream.
    bool Start(const QString& path, TVideoMode mode, bool withSound);
    // A captured frame and its capture time in ms since the start. A frame
    // of the wrong size or one the codec refuses is skipped (false).
    bool AddCameraFrame(const QByteArray& bgr, quint32 captureMs);
    // 8 kHz 16-bit mono PCM from the microphone.
    bool AddSound(const QByteArray& pcm16);
    bool Finish();

    quint32 FileSize() const { return m_fileSize; }
    quint32 ElapsedMs() const { return m_elapsedMs; }
    quint32 FrameDuration() const { return m_frameDuration; }
    int FrameCounter() const { return m_frameCounter; }
    int RecordedFrames() const { return m_writer.VideoFrames(); }

private:
    TAviFileWriter m_writer;
    TXvidCodec m_codec;
    std::unique_ptr<TGsm610Encoder> m_gsm;
    TVideoMode m_mode = TVideoMode::Xvid;
    int m_frameCounter = 0;
    quint32 m_fileSize = 0;
    quint32 m_elapsedMs = 0;
    quint32 m_frameDuration = 40000;
};
