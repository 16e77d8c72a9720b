#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Drives a generated device at real time: every tick it asks for as many
// steps as are due by the clock, so a late tick catches up instead of
// stretching time. A device that may drop steps (a camera) names how far
// behind it catches up; further behind, it goes on with the newest step.
class PacedClock : public QObject
{
    Q_OBJECT
public:
    // `step(n)` runs once per due step, n counting from 0. `maxBehind` 0:
    // every step, however late.
    PacedClock(qint64 stepUs, std::function<void(qint64)> step, QObject* parent = nullptr, qint64 maxBehind = 0);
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
    qint64 m_maxBehind;
};
