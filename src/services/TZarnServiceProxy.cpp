/*
 * Builds the SOAP clients for the back end's services and runs calls through them. Custom and
 * support clients come from makeProxiedClient, which chooses the endpoint and applies the shared
 * proxy settings, while CoreService clients take their endpoint as given and are made anew for
 * each exchange. TZarnServiceProxy keeps one custom client and replaces it once the configuration
 * marks the data service dirty.
 */
#include "TZarnServiceProxy.h"

#include "GbkCodec.h"
#include "ServiceEndpoints.h"
#include "SoapClient.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "TZarnXMLBeanParser.h"

#include <QDateTime>

namespace {

// A given address is used whole; the path is appended only to the configured URL, with no
// separator added. With the proxy enabled, the first client of the process also sends the GET in
// ApplyTo, so building one can wait on the network.
std::unique_ptr<SoapClient> makeProxiedClient(const TZarnSytemConfig& config, const QString& address,
                                              ConfigKey urlKey, const char* path, const char* ns)
{
    const QString endpoint = address.isEmpty() ? config.Text(urlKey) + QLatin1String(path) : address;
    auto client = std::make_unique<SoapClient>(endpoint, QLatin1String(ns));
    TZarnProxy& proxy = TZarnProxy::Instance();
    if (proxy.Enabled)
        proxy.ApplyTo(*client, config.Text(ConfigKey::TaxServiceURL));
    return client;
}

} // namespace

std::unique_ptr<SoapClient> GetZarnCustomServiceEntry(const TZarnSytemConfig& config, const QString& address)
{
    return makeProxiedClient(config, address, ConfigKey::DataServiceURL, endpoints::kCustomServicePath,
                             endpoints::kCustomServiceNamespace);
}

std::unique_ptr<SoapClient> GetZarnSupportServiceEntry(const TZarnSytemConfig& config, const QString& address)
{
    return makeProxiedClient(config, address, ConfigKey::SupportServiceURL, endpoints::kSupportServicePath,
                             endpoints::kSupportServiceNamespace);
}

std::unique_ptr<SoapClient> GetCoreService(const QString& endpoint)
{
    return std::make_unique<SoapClient>(endpoint, QLatin1String(endpoints::kCoreServiceNamespace));
}

TZarnServiceProxy& TZarnServiceProxy::Instance()
{
    static TZarnServiceProxy proxy;
    return proxy;
}

TZarnServiceProxy::~TZarnServiceProxy() = default;

// The lock covers both the check and the replacement. A rebuild destroys the earlier client, so do
// not keep the returned reference across a settings change.
SoapClient& TZarnServiceProxy::GetCustomService(TZarnSytemConfig& config)
{
    QMutexLocker lock(&mutex_);
    if (!customService_ || (config.ServiceDirty() & TZarnSytemConfig::DataService)) {
        customService_ = GetZarnCustomServiceEntry(config);
        // Cleared only once the new client exists, so a failed build leaves the bit set and the
        // next call tries again.
        config.ClearServiceDirty(TZarnSytemConfig::DataService);
    }
    return *customService_;
}

CustomEntity TZarnServiceProxy::CallService(TZarnSytemConfig& config, const Principal& principal,
                                            const QString& serviceId, const CustomEntity& parameter)
{
    const SoapValue result = GetCustomService(config).Call(
        QStringLiteral("callService"),
        {ToSoap(principal, QStringLiteral("prcp")), SoapValue::String(QStringLiteral("sid"), serviceId),
         ToSoap(parameter, QStringLiteral("param"))});
    return CustomEntityFromSoap(result);
}

// The client serves this one exchange, so the timeout and abort handle affect no other call.
QByteArray TZarnServiceProxy::InvokeXml(const QByteArray& xml, const QString& url, int timeoutMs, SoapAbort* abort)
{
    auto client = GetCoreService(url);
    client->SetTimeout(timeoutMs);
    client->SetAbort(abort);
    // The string parameter carries the characters; the request's bytes are
    // the code page's, the reply's those of the encoding it declares.
    return TZarnXMLBeanParser::EncodeText(
        client->Call(QStringLiteral("invoke"), {SoapValue::String(QStringLiteral("xml"), gbk::Decode(xml))}).text);
}

// The two type names are only passed on; nothing is encrypted or compressed here. The reply is
// turned back into GBK bytes, whereas InvokeXml goes by the encoding the reply declares.
QByteArray TZarnServiceProxy::InvokeXmlEncoded(const QByteArray& xml, const QString& encryptType,
                                               const QString& compressType, const QString& url, int timeoutMs,
                                               SoapAbort* abort)
{
    auto client = GetCoreService(url);
    client->SetTimeout(timeoutMs);
    client->SetAbort(abort);
    return gbk::Encode(client
                           ->Call(QStringLiteral("invoke"),
                                  {SoapValue::String(QStringLiteral("xml"), gbk::Decode(xml)),
                                   SoapValue::String(QStringLiteral("encryptType"), encryptType),
                                   SoapValue::String(QStringLiteral("compressType"), compressType)})
                           .text);
}

// Sends the current time as text and succeeds only if the same text returns. Any exception counts
// as a failed test. The client is built for each test, so it uses the current settings.
bool TZarnUpdateServiceProxy::TestConnection(TZarnSytemConfig& config)
{
    try {
        config.ClearServiceDirty(TZarnSytemConfig::SupportService);
        const QString sent = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const SoapValue echo = GetZarnSupportServiceEntry(config)->Call(
            QStringLiteral("ping"), {SoapValue::String(QStringLiteral("str"), sent)});
        return echo.text == sent;
    } catch (...) {
        return false;
    }
}
