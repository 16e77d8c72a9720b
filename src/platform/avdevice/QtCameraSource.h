#pragma once

#include "VideoSource.h"

#include <QCameraDevice>
#include <QElapsedTimer>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// A camera through Qt Multimedia. Whatever the camera delivers is converted
// to bottom-up BGR at the asked size; frames beyond the asked rate are
// dropped.
class QtCameraSource final : public VideoSource
{
    Q_OBJECT
public:
    explicit QtCameraSource(const QCameraDevice& device, QObject* parent = nullptr);
    ~QtCameraSource() override;

    bool Start(QSize size, int framesPerSecond) override;
    void Stop() override;
    bool Active() const override { return m_camera != nullptr; }
    QSize FrameSize() const override { return m_size; }

private:
    void Captured(const QVideoFrame& frame);

    QCameraDevice m_device;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    QSize m_size;
    qint64 m_frameIntervalUs = 0;
    qint64 m_lastFrameUs = -1;
    QElapsedTimer m_clock;
};

// A picture's BGR rows bottom-up at its own size (any QImage format in).
class QImage;
QByteArray ToBottomUpBgr(const QImage& image);
