#pragma once

#include "ChildLifetime.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

// Starts Xvfb with one screen of the size ("1024x768x24") and answers its
// display number, empty when it did not start. With -displayfd the number
// comes on standard output once clients are accepted; warnings go to
// standard error. The caller ends the process after its last X connection.
inline QString StartXvfb(QProcess& xvfb, const QString& screen)
{
    EndWithTestProcess(xvfb);
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000))
        return {};
    QElapsedTimer timer;
    timer.start();
    while (!xvfb.canReadLine() && xvfb.state() == QProcess::Running && timer.elapsed() < 15000)
        xvfb.waitForReadyRead(100);
    return QString::fromLatin1(xvfb.readLine()).trimmed();
}

inline void StopXvfb(QProcess& xvfb)
{
    if (xvfb.state() == QProcess::NotRunning)
        return;
    xvfb.terminate();
    if (!xvfb.waitForFinished(5000))
        xvfb.kill();
    xvfb.waitForFinished(5000);
}
