#include "PacedClock.h"

#include <QPointer>

PacedClock::PacedClock(qint64 stepUs, std::function<void(qint64)> step, QObject* parent)
    : QObject(parent), m_stepUs(qMax<qint64>(stepUs, 1000)), m_step(std::move(step))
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
    QPointer<PacedClock> alive(this);
    while (alive && m_timer.isActive() && m_steps < due)
        m_step(m_steps++);
}
