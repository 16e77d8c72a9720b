// The capture tests run Qt on an Xvfb display of their own (the CI machine
// has none); without Xvfb they run offscreen and the X11 cases skip.
#include "CaptureTestSupport.h"
#include "XvfbDisplay.h"

#include <QProcess>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QProcess xvfb;
    QString display;
    // Test discovery only lists the tests: no display needed.
    if (!GTEST_FLAG_GET(list_tests))
        display = StartXvfb(xvfb, QStringLiteral("%1x%2x24").arg(capturetest::ScreenWidth).arg(capturetest::ScreenHeight));
    if (!display.isEmpty()) {
        qputenv("DISPLAY", ":" + display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Last: an X connection whose server went ends the process.
    StopXvfb(xvfb);
    return result;
}
