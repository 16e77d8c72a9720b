#pragma once

#include <QString>

class SoapClient;
class TZarnSytemConfig;

// The proxy settings the typed SOAP clients use (the CoreService client never
// does: it follows the system's own configuration). One object per process.
class TZarnProxy {
public:
    static TZarnProxy& Instance();

    bool FirstUse = true;
    QString Host;
    QString Port;
    QString UserName;
    QString Password;
    bool Enabled = false;
    bool NeedAuthentication = false;
    QString ProxyType;

    // Type "0": no proxy; "5": the system's settings; any other: the
    // configured host and port.
    void LoadSettings(const TZarnSytemConfig& config);
    // Gives the client the proxy (always spoken to as an HTTP proxy). The first
    // use sends one GET to the tax service URL through it.
    void ApplyTo(SoapClient& client, const QString& taxServiceUrl);
};
