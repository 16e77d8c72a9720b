#pragma once

#include "RemotableTypes.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <memory>

class SoapAbort;
class SoapClient;
class TZarnSytemConfig;

// A client of the custom service at `address` (blank: the configured data
// service), with the proxy applied when it is enabled.
std::unique_ptr<SoapClient> GetZarnCustomServiceEntry(const TZarnSytemConfig& config, const QString& address = {});
// A client of the support service at `address` (blank: the configured one).
std::unique_ptr<SoapClient> GetZarnSupportServiceEntry(const TZarnSytemConfig& config, const QString& address = {});
// A client of the bean protocol's CoreService at `endpoint`: no configured
// proxy, the system's own configuration.
std::unique_ptr<SoapClient> GetCoreService(const QString& endpoint);

// The process's client of the custom service, rebuilt when the data service
// URL or the proxy settings change.
class TZarnServiceProxy {
public:
    static TZarnServiceProxy& Instance();
    ~TZarnServiceProxy();

    // The cached client; `config` tells whether it is stale.
    SoapClient& GetCustomService(TZarnSytemConfig& config);
    CustomEntity CallService(TZarnSytemConfig& config, const Principal& principal, const QString& serviceId,
                             const CustomEntity& parameter);

    // `abort`, when given, lets another thread cut the exchange off.
    static QByteArray InvokeXml(const QByteArray& xml, const QString& url, int timeoutMs,
                                SoapAbort* abort = nullptr);
    static QByteArray InvokeXmlEncoded(const QByteArray& xml, const QString& encryptType,
                                       const QString& compressType, const QString& url, int timeoutMs,
                                       SoapAbort* abort = nullptr);

private:
    QMutex mutex_;
    std::unique_ptr<SoapClient> customService_;
};

// The support service's echo test.
class TZarnUpdateServiceProxy {
public:
    static bool TestConnection(TZarnSytemConfig& config);
};
