#pragma once

#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// Saves the window's picture when ZARN_SHOT_DIR names a folder (run the test
// with "-platform xcb" under xvfb-run for a real window system).
inline void ShootWindow(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (dir.isEmpty())
        return;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    window.grab().save(dir + QLatin1Char('/') + name);
    window.hide();
}
