/*
 * Flips each raw frame upright and keeps the last good picture, which the paint handler stretches
 * over the widget; a frame too short for its stated size changes neither picture nor count.
 */
#include "TAvVideoView.h"

#include <QPainter>

TAvVideoView::TAvVideoView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage TAvVideoView::ToImage(const VideoFrame& frame)
{
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Bgr.size() < qsizetype(frame.Width) * frame.Height * 3)
        return {};
    // The stride is given because rows are packed: two pixels take 6 bytes, where QImage would
    // assume 8.
    const QImage bottomUp(reinterpret_cast<const uchar*>(frame.Bgr.constData()), frame.Width, frame.Height,
                          frame.Width * 3, QImage::Format_BGR888);
    return bottomUp.mirrored(false, true);
}

void TAvVideoView::ShowFrame(const VideoFrame& frame)
{
    QImage picture = ToImage(frame);
    if (picture.isNull())
        return;
    m_picture = std::move(picture);
    ++m_shown;
    update();
}

void TAvVideoView::Clear()
{
    m_picture = {};
    update();
}

void TAvVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_picture);
}
