#pragma once

#include <QString>

// The proxy a socket connection goes through, with the proxy types of
// TJabberProfile (0 none, 1 SOCKS 4, 2 SOCKS 4A, 3 SOCKS 5, 4 HTTP CONNECT;
// the system's proxy, type 5, is resolved to 4 or 0 before connecting).
struct TProxySettings
{
    int Type = 0;
    QString Host;
    quint16 Port = 0;
    bool Auth = false;
    QString Username;
    QString Password;
};
