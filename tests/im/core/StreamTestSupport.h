#pragma once

#include "IMConstants.h"
#include "TJabberProfile.h"
#include "TXMLSocketStream.h"
#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// Drives one socket stream the way the session does and records the events:
// "connected", "xml <element name>", "commerror", "commtimeout",
// "disconnected". It sends the stream header on "connected" and closes the
// stream once the server's features (or its header, for servers that send
// no features) have arrived.
class StreamRecorder
{
public:
    explicit StreamRecorder(const QString& domain = QStringLiteral("localhost"))
        : stream(XMLConst::StreamRootName), domain_(domain)
    {
        stream.SetConnectTimeout(10000);
        stream.RegisterStreamCallback([this](const QString& event, TXMLTag* tag) {
            if (event == IMConst::StreamXml) {
                events << QStringLiteral("xml ") + tag->GetName();
                if (tag->GetName() == closeAfter)
                    stream.Disconnect();
                return;
            }
            events << event;
            if (event == IMConst::StreamConnected && sendHeader)
                stream.Send(QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                                           "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
                                .arg(domain_));
            if (event == IMConst::StreamDisconnected)
                done = true;
        });
    }

    // Runs the event loop until "disconnected" or the time is up.
    bool Run(TJabberProfile& profile, int ms = 20000)
    {
        stream.Connect(profile);
        return Wait([this] { return done; }, ms);
    }

    static bool Wait(const std::function<bool()>& condition, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return condition();
    }

    TXMLSocketStream stream;
    QStringList events;
    bool done = false;
    bool sendHeader = true;
    QString closeAfter = QStringLiteral("stream:features");

private:
    QString domain_;
};

// A TCP server on a free loopback port that runs a script on each
// connection: what to send at once, whether to close afterwards, and it
// keeps what the client sent.
class ScriptedServer : public QObject
{
public:
    explicit ScriptedServer(std::function<void(QTcpSocket&)> onConnect) : onConnect_(std::move(onConnect))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received += socket->readAll(); });
                onConnect_(*socket);
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }

    QByteArray received;

private:
    QTcpServer server_;
    std::function<void(QTcpSocket&)> onConnect_;
};
