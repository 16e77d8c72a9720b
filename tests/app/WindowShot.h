#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

// Saves a picture of `widget` as <name>.png in the folder named by
// ZARN_SHOTS, when it is set (a developer looking at the windows). Run
// with "-platform xcb" under Xvfb, a window is taken from the screen, with
// what the web engine drew; otherwise the widget renders itself.
inline void ShootWindow(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    QScreen* screen = widget->screen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen && widget->isWindow()) {
        widget->show();
        if (QTest::qWaitForWindowExposed(widget)) {
            QTest::qWait(1500);  // only when pictures are asked for: the compositor has no event to wait on
            screen->grabWindow(widget->winId()).save(file);
            return;
        }
    }
    widget->grab().save(file);
}
