#include "PacedClock.h"

#include <QPointer>

PacedClock::PacedClock(qint64 stepUs, std::function<void(qint64)> step, QObject* parent, qint64 maxBehind)
    : QObject(parent), m_stepUs(qMax<qint64>(stepUs, 1000)), m_step(std::move(step)), m_maxBehind(maxBehind)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(int(qMax<qint64>(1, m_stepUs / 2000)));
    connect(&m_timer, &QTimer::timeout, this, &PacedClock::Tick);
}

void PacedClock::Start()
{
    m_steps = 0;
    m_clock.start();
    m_timer.start();
}

void PacedClock::Stop()
{
    m_timer.stop();
}

void PacedClock::Tick()
{
    const qint64 due = m_clock.nsecsElapsed() / 1000 / m_stepUs;
    // Catching up on every missed picture would cost more time than it
    // makes up once a picture takes longer than its interval: each tick
    // would find more due, and the thread would get to nothing else.
    if (m_maxBehind > 0 && due - m_steps > m_maxBehind)
        m_steps = due - 1;
    QPointer<PacedClock> alive(this);
    while (alive && m_timer.isActive() && m_steps < due)
        m_step(m_steps++);
}
