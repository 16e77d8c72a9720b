/*
 * Polls a probe on a timer and signals only the change from absent to present; the constructor's
 * first probe sets the starting state and emits nothing.
 */
#include "TrayWatch.h"

#include <QSystemTrayIcon>
#include <QTimer>

TrayWatch::TrayWatch(QObject* parent, std::function<bool()> probe)
    : QObject(parent), m_probe(probe ? std::move(probe) : [] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    m_available = m_probe();
    m_timer = new QTimer(this);
    m_timer->setInterval(IntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TrayWatch::Check);
    m_timer->start();
}

void TrayWatch::Check()
{
    const bool available = m_probe();
    const bool came = available && !m_available;
    m_available = available;
    if (came)
        emit TrayCreated();
}
