/*
 * Captures camera pictures and hands them on as packed bottom-up BGR. Start wires a QCamera to a
 * QVideoSink through a capture session; each frame the sink reports goes to Captured, which limits
 * the rate, scales, converts and emits FrameReady. A camera error tears the pipeline down through
 * Stop before CaptureEnded is emitted.
 */
#include "QtCameraSource.h"

#include <QCamera>
#include <QImage>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>

QByteArray ToBottomUpBgr(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    QByteArray bgr(qsizetype(width) * height * 3, Qt::Uninitialized);
    char* out = bgr.data();
    for (int y = height - 1; y >= 0; --y) {
        // QImage pads its lines to 4 bytes (5 pixels take 15 bytes in a line of 16), so each row
        // is fetched by its own address while the output runs on without gaps.
        const uchar* in = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = char(in[2]);
            out[1] = char(in[1]);
            out[2] = char(in[0]);
        }
    }
    return bgr;
}

QtCameraSource::QtCameraSource(const QCameraDevice& device, QObject* parent) : VideoSource(parent), m_device(device) {}

QtCameraSource::~QtCameraSource()
{
    Stop();
}

bool QtCameraSource::Start(QSize size, int framesPerSecond)
{
    Stop();
    if (m_device.isNull() || size.isEmpty())
        return false;
    m_size = size;
    // 30 frames per second give 33333 µs; a rate of zero or less gives 0, which drops nothing.
    m_frameIntervalUs = framesPerSecond > 0 ? 1000000 / framesPerSecond : 0;
    m_lastFrameUs = -1;
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_camera = std::make_unique<QCamera>(m_device);
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &QtCameraSource::Captured);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error != QCamera::NoError && m_camera) {
            Stop();
            emit CaptureEnded();
        }
    });
    m_clock.start();
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        Stop();
        return false;
    }
    return true;
}

void QtCameraSource::Stop()
{
    // Signals are cut before the camera stops, so that no late frame or error comes back into this
    // object during teardown.
    if (m_sink)
        m_sink->disconnect(this);
    if (m_camera) {
        m_camera->disconnect(this);
        m_camera->stop();
    }
    m_session.reset();
    m_camera.reset();
    m_sink.reset();
}

void QtCameraSource::Captured(const QVideoFrame& frame)
{
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    // The -1 set by Start lets the first frame through whatever the interval.
    if (m_lastFrameUs >= 0 && now - m_lastFrameUs < m_frameIntervalUs)
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    // Set only once the picture is readable, so a frame that fails to convert does not use up the
    // interval.
    m_lastFrameUs = now;
    VideoFrame out;
    out.Width = m_size.width();
    out.Height = m_size.height();
    out.Bgr = ToBottomUpBgr(image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    out.TimeUs = now;
    emit FrameReady(out);
}
