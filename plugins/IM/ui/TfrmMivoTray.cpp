// The main window's notification-area state (it adds no icon of its own:
// the tray icon is the platform's), the system commands that hide it to
// the tray and bring it back, and the end of the desktop session.
#include "TfrmMivo.h"

#include <QEvent>
#include <QTimer>

bool TfrmMivo::WMSysCommand(qint64 command)
{
    switch (command & ~qint64(0xF)) {
    case SC_MINIMIZE:
        // Embedded in the platform's window, that window goes: the tray
        // icon that brings it back is the platform's.
        HiddenInTray = true;
        window()->hide();
        return true;
    case SC_CLOSE:
        if (!CloseToTray || Quitting)
            return false;
        return WMSysCommand(SC_MINIMIZE);
    case SC_RESTORE:
        HiddenInTray = false;
        window()->showNormal();
        return true;
    default:
        return false;
    }
}

bool TfrmMivo::QueryEndSession()
{
    Quitting = true;
    return true;
}

void TfrmMivo::EndSession()
{
    Quitting = true;
}

void TfrmMivo::SetTrayIcon(int state)
{
    SetStateIcon(state);
}

void TfrmMivo::SetTrayTip(const QString& text)
{
    m_trayTip = text;
}

void TfrmMivo::RefreshTray()
{
    m_trayPicture = m_trayAlertOn ? qMin(m_stateIcon + 8, 13) : m_stateIcon;
}

void TfrmMivo::timTrayAlertTimer()
{
    m_trayAlertOn = !m_trayAlertOn;
    RefreshTray();
}

void TfrmMivo::TaskbarCreated()
{
    SetTrayTip(windowTitle());
    RefreshTray();
}

void TfrmMivo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        SetTrayTip(windowTitle());
    // The user sees the window: the tray alert has done its job.
    else if (event->type() == QEvent::ActivationChange && isActiveWindow())
        StopTrayAlert();
    // Minimising the window on its own goes to the tray.
    else if (event->type() == QEvent::WindowStateChange && isWindow() && isMinimized())
        WMSysCommand(SC_MINIMIZE);
    QWidget::changeEvent(event);
}

void TfrmMivo::paintEvent(QPaintEvent* event)
{
    StopTrayAlert();
    QWidget::paintEvent(event);
}

void TfrmMivo::showEvent(QShowEvent* event)
{
    // Back from the tray by whatever road (the platform's tray menu too).
    HiddenInTray = false;
    QWidget::showEvent(event);
}
