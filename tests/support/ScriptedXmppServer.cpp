/*
 * Starts the scripted server, takes its port from the "ready" line, and from then on reads its
 * output as the record of received stanzas. Each look gathers new output into the list, which is
 * never cleared.
 */
#include "ScriptedXmppServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#ifndef ZARN_SOURCE_DIR
#error ZARN_SOURCE_DIR must name the source tree
#endif

ScriptedXmppServer::ScriptedXmppServer(const QString& domain) : domain_(domain)
{
    const QString ready = process_.Start(QStringLiteral("python3"),
                                         {QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/xmppscript/scripted_xmpp.py"),
                                          QStringLiteral("--domain"), domain_},
                                         QStringLiteral("ready "));
    port_ = quint16(ready.section(u' ', 1, 1).toUInt());
    if (!port_)
        ADD_FAILURE() << "the scripted XMPP server did not start: " << process_.Output().toStdString();
}

QStringList ScriptedXmppServer::Received()
{
    partial_ += process_.Output();
    // Only whole lines are taken: from "got a\ngot b" the first is stored and "got b" waits for
    // its newline.
    const qsizetype end = partial_.lastIndexOf('\n');
    if (end >= 0) {
        for (const QByteArray& line : partial_.left(end).split('\n'))
            if (line.startsWith("got "))
                lines_ << QString::fromUtf8(line);
        partial_.remove(0, end + 1);
    }
    return lines_;
}

bool ScriptedXmppServer::WaitForReceived(const QString& text, int ms)
{
    QTimer tick;  // wakes the event loop to look again
    tick.start(20);
    QElapsedTimer timer;
    timer.start();
    // Looks at least once, even with ms at 0, and lines that came before the call match too.
    do {
        for (const QString& line : Received())
            if (line.contains(text))
                return true;
        // This blocks until an event arrives; without the 20 ms tick it could sleep past the
        // limit.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (timer.elapsed() < ms);
    return false;
}
