/*
 * Draws a volume slider whose channel is also a level meter. SetSelStart stores the level and asks
 * for a repaint, and paintEvent draws channel, bars and handle in that order, so that the handle
 * lies on top. The slider's position and the meter's level are independent of each other.
 */
#include "TCallTrackBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace {
constexpr int ChannelWidth = 8;
}

TCallTrackBar::TCallTrackBar(TAvLevelMeter::Kind kind, QWidget* parent) : QSlider(Qt::Vertical, parent), m_kind(kind)
{
    setRange(0, Silence);
    setSingleStep(TAvLevelMeter::Step);
    setPageStep(4 * TAvLevelMeter::Step);
    // The minimum at the top: the top is loud.
    setInvertedAppearance(true);
    // Turns keys and wheel round too, so that Up still moves the handle up.
    setInvertedControls(true);
}

void TCallTrackBar::SetSelStart(int selStart)
{
    selStart = std::clamp(selStart, 0, Silence);
    const int bars = Bars();
    m_selStart = selStart;
    // A peak of 1000 gives 1000 / 1024 = 0 bars and one of 1100 gives 1, so only the second
    // repaints an empty meter.
    if (Bars() != bars)
        update();
}

QRect TCallTrackBar::Channel() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int handle = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    // The handle's centre travels from half a handle below the top to half a handle above the
    // bottom; the channel spans that travel.
    return {width() / 2 - ChannelWidth / 2, groove.top() + handle / 2, ChannelWidth,
            qMax(1, groove.height() - handle)};
}

QRect TCallTrackBar::BarRect(int bar) const
{
    const QRect channel = Channel();
    const auto levelY = [&](int level) {
        return channel.top() +
               QStyle::sliderPositionFromValue(0, Silence, Silence - qMin(level, Silence), channel.height(), false);
    };
    // Levels count up from the channel's bottom while y counts down, so the bar's top comes from
    // the next level. The pixel taken off leaves a gap between bars, and in a low channel a bar
    // still gets one pixel.
    const int bottom = levelY(bar * TAvLevelMeter::Step);
    const int top = levelY((bar + 1) * TAvLevelMeter::Step);
    return {channel.left() + 1, top + 1, channel.width() - 2, qMax(1, bottom - top - 1)};
}

void TCallTrackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);

    const QRect channel = Channel();
    painter.fillRect(channel, Qt::white);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(channel.adjusted(-1, -1, 0, 0));
    for (int bar = 0; bar < Bars(); ++bar)
        painter.fillRect(BarRect(bar), TAvLevelMeter::BarColor(m_kind, bar));

    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
