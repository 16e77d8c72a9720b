#pragma once

#include "NetworkErrorText.h"
#include "SoapValue.h"

#include <QNetworkProxy>
#include <QString>
#include <optional>
#include <stdexcept>

class SoapAbort;

// The HTTP exchange failed (refused, unreachable, timed out, an HTTP error).
// The message is the transport's own (for logs); Reason() is the user's.
class SoapTransportError : public std::runtime_error {
public:
    explicit SoapTransportError(const QString& message, QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError)
        : std::runtime_error(message.toStdString()), code_(code)
    {
    }
    QNetworkReply::NetworkError Code() const { return code_; }
    QString Reason() const { return NetworkErrorText(code_); }

private:
    QNetworkReply::NetworkError code_;
};

// The service answered with a SOAP fault, or with something that is not SOAP.
class SoapFault : public std::runtime_error {
public:
    explicit SoapFault(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A small SOAP 1.1 RPC client over HTTP POST (UTF-8, empty SOAPAction). Each
// call runs to its end on the calling thread, which may be a worker.
class SoapClient {
public:
    static constexpr int kDefaultTimeoutMs = 60000;
    // The namespace of the remotable types.
    static constexpr const char* kTypesNamespace = "urn:ZarnService";

    SoapClient(QString endpoint, QString interfaceNamespace);

    const QString& Endpoint() const { return endpoint_; }
    void SetEndpoint(const QString& endpoint) { endpoint_ = endpoint; }
    // No proxy set: the system's own configuration (the environment) decides.
    void SetProxy(const QNetworkProxy& proxy) { proxy_ = proxy; }
    const std::optional<QNetworkProxy>& Proxy() const { return proxy_; }
    void SetTimeout(int ms) { timeoutMs_ = ms; }
    // Lets another thread cut off the calls of this client; none: each call
    // runs until the server answers or the time-out.
    void SetAbort(SoapAbort* abort) { abort_ = abort; }

    // The return value of the operation.
    SoapValue Call(const QString& operation, const std::vector<SoapValue>& parameters) const;
    // A plain GET whose answer is not read (the proxy's first contact).
    void Get(const QString& url) const;

    // The return value in a service's answer; SoapFault for a fault or an
    // answer that is not SOAP.
    static SoapValue ReadReturn(const QByteArray& answer);

    // The envelope of a call, as sent.
    QByteArray Envelope(const QString& operation, const std::vector<SoapValue>& parameters) const;

private:
    QByteArray exchange(const QString& url, const QByteArray* body) const;

    QString endpoint_;
    QString namespace_;
    std::optional<QNetworkProxy> proxy_;
    int timeoutMs_ = kDefaultTimeoutMs;
    SoapAbort* abort_ = nullptr;
};
