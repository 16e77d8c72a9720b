#pragma once

// The UDP fixtures of tests/fixtures: the lossy relay and the probe answerer.
#include "ServerProcess.h"

#include <QStringList>
#include <gtest/gtest.h>

// A Python program can take longer than the common 15 s to start on a
// machine busy with builds.
inline constexpr int UdpFixtureStartMs = 60000;
// The fixtures quit on their own after this long, in case a test dies
// without stopping them; a starved machine's case may run for minutes.
inline constexpr int UdpFixtureLifetimeS = 900;

// Forwards to `target` with seeded loss, repeats and swaps.
class UdpRelay
{
public:
    // `rate` caps the datagrams forwarded each second, both ways together.
    UdpRelay(quint16 target, double drop, double dup, double reorder, int seed = 7, int rate = 50000)
    {
        const QString line = m_process.Start(QStringLiteral("python3"),
                                             {QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/udprelay/udprelay.py"),
                                              QStringLiteral("--target"), QString::number(target), QStringLiteral("--drop"),
                                              QString::number(drop), QStringLiteral("--dup"), QString::number(dup),
                                              QStringLiteral("--reorder"), QString::number(reorder), QStringLiteral("--seed"),
                                              QString::number(seed), QStringLiteral("--rate"), QString::number(rate),
                                              QStringLiteral("--lifetime"), QString::number(UdpFixtureLifetimeS)},
                                             QStringLiteral("READY"), UdpFixtureStartMs);
        m_port = quint16(line.section(u' ', 1, 1).toUInt());
        EXPECT_NE(m_port, 0) << m_process.Output().toStdString();
    }
    quint16 Port() const { return m_port; }
    QString Candidate() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Stops the relay; its last line counts what it forwarded, lost, repeated and swapped.
    QString StopAndReport()
    {
        m_process.Stop();
        const QStringList lines = QString::fromUtf8(m_process.Output()).split(u'\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }

private:
    ServerProcess m_process;
    quint16 m_port = 0;
};

// Answers probes with the address it saw, or with `answer`.
class UdpProbe
{
public:
    explicit UdpProbe(const QString& answer = {})
    {
        QStringList args{QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/udpprobe/udpprobe.py"), QStringLiteral("--lifetime"),
                         QString::number(UdpFixtureLifetimeS)};
        if (!answer.isEmpty())
            args << QStringLiteral("--answer") << answer;
        const QString line = m_process.Start(QStringLiteral("python3"), args, QStringLiteral("READY"), UdpFixtureStartMs);
        m_port = quint16(line.section(u' ', 1, 1).toUInt());
        EXPECT_NE(m_port, 0);
    }
    quint16 Port() const { return m_port; }

private:
    ServerProcess m_process;
    quint16 m_port = 0;
};
