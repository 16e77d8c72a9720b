#pragma once

#include "TAvLevelMeter.h"

#include <QSlider>

// A call's vertical volume slider whose channel doubles as the sound level meter: the selection
// from SelStart down to the bottom (silence) is filled with one bar per full 1024 of level, in
// the colours of the set-up wizard's meters. Position 0 is at the top and means loud.
class TCallTrackBar : public QSlider
{
    Q_OBJECT
public:
    static constexpr int Silence = 32767;

    explicit TCallTrackBar(TAvLevelMeter::Kind kind, QWidget* parent = nullptr);

    // 32767 − |peak|; repaints only when the number of bars changes.
    void SetSelStart(int selStart);
    int SelStart() const { return m_selStart; }
    int SelEnd() const { return Silence; }
    int Bars() const { return (SelEnd() - m_selStart) / TAvLevelMeter::Step; }
    // Where bar i (the levels 1024·i to 1024·(i + 1), counted up from silence) is drawn.
    QRect BarRect(int bar) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect Channel() const;

    TAvLevelMeter::Kind m_kind;
    int m_selStart = Silence;
};
