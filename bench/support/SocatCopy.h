#pragma once

// The outside anchor of the transfer benchmarks: socat copying a file over
// one TCP connection on loopback, into /dev/null on the other end.
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <benchmark/benchmark.h>

// Seconds for the copy, or -1 when socat failed.
inline double SocatTcpCopy(const QString& source)
{
    const quint16 port = FreeLoopbackPort();
    QProcess listener;
    listener.start(QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("TCP4-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                                             QStringLiteral("OPEN:/dev/null")});
    listener.waitForStarted();
    QProcess copy;
    QElapsedTimer timer;
    // The listener may need a moment to bind; socat retries the connect.
    copy.start(QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("OPEN:") + source,
                                         QStringLiteral("TCP4:127.0.0.1:%1,retry=50,interval=0.01").arg(port)});
    timer.start();
    copy.waitForFinished(120000);
    listener.waitForFinished(120000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return copy.exitCode() == 0 ? seconds : -1;
}

// The benchmark's loop over the copy, with MB/s of `total` bytes.
inline void RunSocatAnchor(benchmark::State& state, const QString& source, qint64 total, double& seconds)
{
    for (auto _ : state) {
        seconds = SocatTcpCopy(source);
        if (seconds <= 0) {
            state.SkipWithError("socat failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["MB_per_s"] = total / 1e6 / seconds;
}
