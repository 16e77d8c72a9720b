#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Drives a generated device at real time: every tick it asks for as many
// steps as are due by the clock, so a late tick catches up instead of
// stretching time. A device that may drop steps (a camera) takes only the
// newest due one.
class PacedClock : public QObject
{
    Q_OBJECT
public:
    enum class Late { CatchUp, SkipToNewest };
    // `step(n)` runs once per due step, n counting from 0.
    PacedClock(qint64 stepUs, std::function<void(qint64)> step, QObject* parent = nullptr, Late late = Late::CatchUp);
    void Start();
    void Stop();
    bool Running() const { return m_timer.isActive(); }
    qint64 Steps() const { return m_steps; }

private:
    void Tick();

    qint64 m_stepUs;
    std::function<void(qint64)> m_step;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_steps = 0;
    Late m_late;
};
