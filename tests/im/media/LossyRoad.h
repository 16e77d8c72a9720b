#pragma once

// A UDP road on loopback between one client's task and the other client's
// socket that loses exactly the datagrams a test names (the relay of
// tests/fixtures/udprelay loses at random). The connecting side is given
// the road's address instead of its peer's; the peer learns the road's
// other end from the first handshake.
#include "TMivoUDPHeader.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>
#include <gtest/gtest.h>

class LossyRoad
{
public:
    // `toConnecting`: the datagram goes from the listening peer to the
    // connecting one. True loses it.
    using TLose = std::function<bool(const TMivoUDPHeader& header, bool toConnecting)>;

    explicit LossyRoad(quint16 listeningPort) : m_listeningPort(listeningPort)
    {
        EXPECT_TRUE(m_connectingSide.bind(QHostAddress::LocalHost, 0));
        EXPECT_TRUE(m_listeningSide.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&m_connectingSide, &QUdpSocket::readyRead, [this] {
            while (m_connectingSide.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_connectingSide.receiveDatagram();
                m_connectingPort = quint16(d.senderPort());
                Pass(d.data(), false, m_listeningSide, m_listeningPort);
            }
        });
        QObject::connect(&m_listeningSide, &QUdpSocket::readyRead, [this] {
            while (m_listeningSide.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_listeningSide.receiveDatagram();
                if (m_connectingPort != 0)
                    Pass(d.data(), true, m_connectingSide, m_connectingPort);
            }
        });
    }

    // The candidate "ip:port" the connecting side is given.
    QString Candidate() const { return QStringLiteral("127.0.0.1:%1").arg(m_connectingSide.localPort()); }
    int Lost() const { return m_lost; }

    TLose Lose;

private:
    void Pass(const QByteArray& datagram, bool toConnecting, QUdpSocket& out, quint16 port)
    {
        TMivoUDPHeader header;
        if (Lose && TMivoUDPHeader::Read(datagram.constData(), datagram.size(), header) && Lose(header, toConnecting)) {
            ++m_lost;
            return;
        }
        out.writeDatagram(datagram, QHostAddress::LocalHost, port);
    }

    QUdpSocket m_connectingSide;
    QUdpSocket m_listeningSide;
    quint16 m_listeningPort;
    quint16 m_connectingPort = 0;
    int m_lost = 0;
};
