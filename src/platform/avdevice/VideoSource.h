#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>

// One captured picture: 24-bit BGR rows stored bottom-up, each width × 3
// bytes with no padding (the layout the video encoder and the AVI streams
// take as they are).
struct VideoFrame
{
    int Width = 0;
    int Height = 0;
    QByteArray Bgr;
    // Capture time since Start, in microseconds.
    qint64 TimeUs = 0;
};

// Pictures coming in (a camera, a file, a generated pattern).
class VideoSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoSource() override = default;

    // Starts capturing at `size` (pictures are scaled to it) and at most
    // `framesPerSecond`. False when the device cannot be opened.
    virtual bool Start(QSize size, int framesPerSecond) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual QSize FrameSize() const = 0;

signals:
    void FrameReady(const VideoFrame& frame);
    // Capture ended without Stop being called (the device went away).
    void CaptureEnded();
};
