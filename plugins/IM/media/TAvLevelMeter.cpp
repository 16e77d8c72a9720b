/*
 * Turns a sound level into a cached bar picture: SetValue redraws it through Draw only when the
 * number of full steps changes, and painting merely copies the pixmap.
 */
#include "TAvLevelMeter.h"

#include <QPainter>

namespace {
constexpr int BarWidth = 7;
constexpr int BarPitch = 8;
constexpr int MaxBars = 32;
constexpr int Height = 18;
} // namespace

TAvLevelMeter::TAvLevelMeter(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setFixedSize(Width, Height);
    Draw();
}

QColor TAvLevelMeter::BarColor(Kind kind, int bar)
{
    if (kind == Kind::Speaker)
        return QColor(0x00, 0x00, 0x80);  // navy
    // Bars count from 0, so 0 to 18 are green, 19 to 25 yellow and the rest red; a value of 20480
    // gives 20 bars, the last one yellow.
    if (bar <= 18)
        return QColor(0x00, 0x80, 0x00);
    if (bar <= 25)
        return QColor(Qt::yellow);
    return QColor(Qt::red);
}

void TAvLevelMeter::SetValue(int value)
{
    value = qMax(0, value);
    const bool crossed = value / Step != m_value / Step;
    m_value = value;
    if (crossed) {
        Draw();
        update();
    }
}

void TAvLevelMeter::Draw()
{
    ++m_draws;
    if (m_bitmap.size() != size())
        m_bitmap = QPixmap(size());
    QPainter painter(&m_bitmap);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Larger values are cut to the box: 40000 would give 39 bars, but 32 are drawn, the last
    // covering x = 249 to 255.
    const int bars = qMin(Bars(), MaxBars);
    for (int bar = 0; bar < bars; ++bar)
        painter.fillRect(BarPitch * bar + 1, 2, BarWidth, height() - 4, BarColor(m_kind, bar));
    // The rest of the box stays white up to x = 256 while the scale is not full.
    if (bars < MaxBars)
        painter.fillRect(BarPitch * bars + 1, 2, 256 - (BarPitch * bars + 1), height() - 4, Qt::white);
}

void TAvLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, m_bitmap);
}

void TAvLevelMeter::resizeEvent(QResizeEvent*)
{
    Draw();
}
