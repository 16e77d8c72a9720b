#pragma once

#include <QObject>
#include <functional>

class QTimer;

// Tells when the desktop's system tray comes (back): the stand-in for the
// "TaskbarCreated" message Windows sends when its taskbar restarts. A tray
// icon shown while no tray ran, or lost with a tray that went away, is
// shown again on `TrayCreated`. The tray has no change signal of its own,
// so its availability is probed every few seconds.
class TrayWatch : public QObject
{
    Q_OBJECT
public:
    // The default probe is QSystemTrayIcon::isSystemTrayAvailable.
    explicit TrayWatch(QObject* parent = nullptr, std::function<bool()> probe = {});

    static constexpr int IntervalMs = 3000;

    // One probe; emits TrayCreated when the tray has come since the last one.
    void Check();
    bool Available() const { return m_available; }
    // Replaces the probe (tests stand in for a desktop's tray).
    void SetProbe(std::function<bool()> probe) { m_probe = std::move(probe); }
    QTimer* Timer() const { return m_timer; }

signals:
    void TrayCreated();

private:
    std::function<bool()> m_probe;
    QTimer* m_timer = nullptr;
    bool m_available = false;
};
