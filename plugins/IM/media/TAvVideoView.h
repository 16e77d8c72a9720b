#pragma once

#include "VideoSource.h"

#include <QImage>
#include <QWidget>

// Shows the pictures of a video source (bottom-up BGR frames), scaled to
// the widget; black until the first one arrives.
class TAvVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit TAvVideoView(QWidget* parent = nullptr);

    void ShowFrame(const VideoFrame& frame);
    void Clear();
    const QImage& Picture() const { return m_picture; }
    int FramesShown() const { return m_shown; }

    static QImage ToImage(const VideoFrame& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    int m_shown = 0;
};
