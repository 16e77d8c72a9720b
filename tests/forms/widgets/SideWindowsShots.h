#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

// With ZARN_SIDE_SHOTS naming a folder, the windows a test shows are saved
// there as PNG files. Run the test with "-platform xcb" under xvfb-run to see
// them as the window system draws them (web pages included).
inline void SaveShot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_SIDE_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    QScreen* screen = widget->screen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen && widget->isWindow()) {
        QTest::qWait(800);
        screen->grabWindow(widget->winId()).save(file);
    } else {
        widget->grab().save(file);
    }
}
