#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// A sound level meter: a framed white box with one 7-pixel bar for every
// full 1024 of the value (bar i spans x = 8i + 1 to 8i + 8). The
// microphone meter grades its bars green, yellow and red; the speaker
// meter draws them navy. The picture is drawn off screen and repainted
// only when the value crosses a multiple of 1024.
class TAvLevelMeter : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Microphone, Speaker };
    explicit TAvLevelMeter(Kind kind, QWidget* parent = nullptr);

    void SetValue(int value);
    int Value() const { return m_value; }
    int Bars() const { return m_value / Step; }
    // How often the off-screen picture was drawn (a test sees repaints saved).
    int Draws() const { return m_draws; }
    void Clear() { SetValue(0); }
    const QPixmap& Picture() const { return m_bitmap; }

    static QColor BarColor(Kind kind, int bar);
    static constexpr int Step = 1024;
    static constexpr int Width = 258;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Draw();

    Kind m_kind;
    int m_value = 0;
    int m_draws = 0;
    QPixmap m_bitmap;
};
