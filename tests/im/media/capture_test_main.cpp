// The capture tests run Qt on an Xvfb display of their own (the CI machine
// has none); without Xvfb they run offscreen and the X11 cases skip.
#include "CaptureTestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Xvfb with -displayfd writes its display number on standard output when
// it accepts clients; warnings go to standard error.
QString StartXvfb(QProcess& xvfb)
{
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"),
                                        QStringLiteral("%1x%2x24").arg(capturetest::ScreenWidth).arg(capturetest::ScreenHeight),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000))
        return {};
    QElapsedTimer timer;
    timer.start();
    while (!xvfb.canReadLine() && xvfb.state() == QProcess::Running && timer.elapsed() < 15000)
        xvfb.waitForReadyRead(100);
    return QString::fromLatin1(xvfb.readLine()).trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QProcess xvfb;
    QString display;
    // Test discovery only lists the tests: no display needed.
    if (!GTEST_FLAG_GET(list_tests))
        display = StartXvfb(xvfb);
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
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000))
            xvfb.kill();
        xvfb.waitForFinished(5000);
    }
    return result;
}
