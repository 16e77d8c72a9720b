#pragma once

#include "TTicker.h"

#include <QString>
#include <functional>

class TJabberSession;

// What the transport needs of its messaging session, and its clocks; tests
// hand in their own so that two clients share a process and time runs by hand.
struct TMediaLink
{
    // The session has a stream (is connected).
    std::function<bool()> Connected;
    // The address of this client's end of the messaging connection.
    std::function<QString()> LocalIP;
    // The messaging server's host, where address probes go.
    std::function<QString()> Server;
    TTickerFactory Tickers;
    // Milliseconds, wrapping at 2^32 like the system tick count.
    std::function<quint32()> Clock;
    quint16 ProbePort = 0;

    static TMediaLink FromSession(TJabberSession& session);
    static quint32 SystemTick();
};
