/*
 * Builds a SOAP RPC request, sends it over HTTP and turns the answer back into a value. Call hands
 * the text from Envelope to exchange and the answer's bytes to ReadReturn, where a BeanXmlNode
 * tree becomes a SoapValue tree; writeValue and readValue are the two recursive halves of that
 * mapping. Get uses the same exchange without a body. exchange blocks in a local event loop and
 * reports a failed transfer as SoapTransportError, while ReadReturn reports a fault or a malformed
 * answer as SoapFault.
 */
#include "SoapClient.h"

#include "BeanXmlNode.h"
#include "SoapAbort.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamWriter>
#include <cstring>

namespace {

constexpr char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
// Replies larger than this are not what a service of ours sends.
constexpr qint64 kMaxReplyBytes = qint64(256) << 20;

// Struct fields and array items take the same recursion. The xsi and SOAP-ENC prefixes are written
// as literal text, so the output is valid only inside an element that declares them, as Envelope's
// root does.
void writeValue(QXmlStreamWriter& w, const SoapValue& v)
{
    w.writeStartElement(v.name);
    if (v.isNull) {
        w.writeAttribute(QStringLiteral("xsi:nil"), QStringLiteral("true"));
    } else {
        if (!v.xsiType.isEmpty())
            w.writeAttribute(QStringLiteral("xsi:type"), v.xsiType);
        if (!v.arrayType.isEmpty())
            w.writeAttribute(QStringLiteral("SOAP-ENC:arrayType"), v.arrayType);
        // Text is written only for a value without fields; when both are set, the fields win.
        if (v.fields.empty())
            w.writeCharacters(v.text);
        for (const SoapValue& f : v.fields)
            writeValue(w, f);
    }
    w.writeEndElement();
}

// Servers pick their own prefixes, so names are compared without them: "ns1:item" and "item" both
// give "item". The namespace itself is not checked.
QString localName(const QString& qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Element names lose their prefix here, but xsiType keeps its own, as in "xsd:string".
SoapValue readValue(const BeanXmlNode& node)
{
    SoapValue v;
    v.name = localName(node.name);
    for (const auto& [name, value] : node.attributes) {
        if (localName(name) == QLatin1String("type"))
            v.xsiType = value;
        else if (localName(name) == QLatin1String("nil") && value == QLatin1String("true"))
            v.isNull = true;
        else if (localName(name) == QLatin1String("arrayType"))
            v.arrayType = value;
    }
    bool hasElements = false;
    for (const auto& child : node.children) {
        if (!child->isText()) {
            hasElements = true;
            v.fields.push_back(readValue(*child));
        }
    }
    // Text beside child elements, such as indentation, is dropped; only a leaf keeps its text.
    if (!hasElements)
        v.text = node.textContent();
    return v;
}

// Null in gives null out, so ReadReturn can pass on a failed lookup and test once at the end.
const BeanXmlNode* firstElement(const BeanXmlNode* node)
{
    if (!node)
        return nullptr;
    for (const auto& c : node->children)
        if (!c->isText())
            return c.get();
    return nullptr;
}

const BeanXmlNode* childByLocalName(const BeanXmlNode* node, const char* name)
{
    if (!node)
        return nullptr;
    for (const auto& c : node->children)
        if (!c->isText() && localName(c->name) == QLatin1String(name))
            return c.get();
    return nullptr;
}

// A request body that can be read once. Qt's HTTP layer sends a request again
// when the server closes the connection before answering; a call that went
// out must not go twice (the server may have acted on it), so the body
// refuses to be rewound and the exchange fails instead.
class OneShotBody : public QIODevice {
    Q_OBJECT
public:
    explicit OneShotBody(const QByteArray& data) : data_(data) { open(QIODevice::ReadOnly); }
    // A sequential device has no known size, which is why exchange sets the Content-Length itself.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // The base class counts what it has buffered but not yet handed out. With 1000 bytes, 400
    // taken by readData and 100 of those still buffered, this gives 600 + 100 = 700.
    qint64 bytesAvailable() const override { return data_.size() - read_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, data_.size() - read_);
        std::memcpy(data, data_.constData() + read_, size_t(n));
        read_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray data_;
    qint64 read_ = 0;
};

} // namespace

SoapClient::SoapClient(QString endpoint, QString interfaceNamespace)
    : endpoint_(std::move(endpoint)), namespace_(std::move(interfaceNamespace))
{
}

QByteArray SoapClient::Envelope(const QString& operation, const std::vector<SoapValue>& parameters) const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("SOAP-ENV:Envelope"));
    w.writeAttribute(QStringLiteral("xmlns:SOAP-ENV"), QLatin1String(kEnvelopeNs));
    w.writeAttribute(QStringLiteral("xmlns:SOAP-ENC"), QLatin1String(kEncodingNs));
    w.writeAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    w.writeAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    w.writeAttribute(QStringLiteral("xmlns:ns2"), QLatin1String(kTypesNamespace));
    w.writeStartElement(QStringLiteral("SOAP-ENV:Body"));
    w.writeAttribute(QStringLiteral("SOAP-ENV:encodingStyle"), QLatin1String(kEncodingNs));
    // NS1 is declared on the operation's own element and bound to the interface namespace given to
    // the constructor.
    w.writeStartElement(QStringLiteral("NS1:") + operation);
    w.writeAttribute(QStringLiteral("xmlns:NS1"), namespace_);
    for (const SoapValue& p : parameters)
        writeValue(w, p);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// A null `body` makes a GET, any other pointer a POST, even one of zero bytes.
QByteArray SoapClient::exchange(const QString& url, const QByteArray* body) const
{
    // A manager must be used on the thread that created it; a local one lets each call run on its
    // caller's thread.
    QNetworkAccessManager manager;
    if (proxy_) {
        manager.setProxy(*proxy_);
    } else {
        // The system may list several proxies in order of preference; only the first is tried.
        const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url)));
        manager.setProxy(system.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : system.first());
    }
    // Braces, because parentheses would declare a function here.
    QNetworkRequest request{QUrl(url)};
    // A redirect is returned as the answer, so a POST is not repeated at another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt aborts when no bytes move for this long; a slow but steady transfer may take longer in
    // total.
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply;
    // An authenticating proxy refuses the first request without passing it
    // on and wants it again with the credentials: there the body is buffered.
    const QNetworkProxy& used = manager.proxy();
    const bool proxyAsksCredentials = used.type() == QNetworkProxy::HttpProxy && !used.user().isEmpty();
    // Qt reads from this device while the transfer runs, so it must outlive the reply, which is
    // deleted below before this goes out of scope.
    OneShotBody upload(body ? *body : QByteArray());
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
        // Required by Qt for an unbuffered upload from a sequential device.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        request.setRawHeader("SOAPAction", "\"\"");
        // Streamed from the one-shot body, not buffered where it could be
        // sent again.
        if (proxyAsksCredentials) {
            reply = manager.post(request, *body);
        } else {
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            reply = manager.post(request, &upload);
        }
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The limit is 256 << 20 = 268435456 bytes. Aborting emits finished, which ends the loop.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
    if (abort_ && !abort_->Attach(reply))
        reply->abort();
    // An abort above may already have emitted finished; entering the loop then would wait for a
    // signal that has passed.
    if (!reply->isFinished())
        loop.exec();
    // Must come before the delete below, while the pointer given to Attach is still valid.
    if (abort_)
        abort_->Detach();
    const QByteArray data = reply->readAll();
    // 0 when no HTTP answer arrived. A GET answered with 404 therefore returns normally, while a
    // POST answered with 404, or with 500 and no content, throws.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    delete reply;
    // A SOAP fault comes with HTTP 500: it is the service's answer, not a
    // transport failure.
    if (body && httpStatus == 500 && !data.isEmpty())
        return data;
    // A GET only has to reach the server; what it answers is not read.
    if (error != QNetworkReply::NoError && (body || httpStatus == 0))
        throw SoapTransportError(errorText, error);
    return data;
}

SoapValue SoapClient::Call(const QString& operation, const std::vector<SoapValue>& parameters) const
{
    const QByteArray body = Envelope(operation, parameters);
    return ReadReturn(exchange(endpoint_, &body));
}

SoapValue SoapClient::ReadReturn(const QByteArray& answer)
{
    // Decoded as UTF-8 whatever encoding the answer's XML declaration names.
    const std::unique_ptr<BeanXmlNode> envelope = BeanXmlNode::parse(QString::fromUtf8(answer));
    if (!envelope || localName(envelope->name) != QLatin1String("Envelope"))
        throw SoapFault(QStringLiteral("The service's answer is not a SOAP envelope"));
    const BeanXmlNode* bodyNode = childByLocalName(envelope.get(), "Body");
    const BeanXmlNode* response = firstElement(bodyNode);
    if (!response)
        throw SoapFault(QStringLiteral("The service's answer has no body"));
    if (localName(response->name) == QLatin1String("Fault")) {
        const BeanXmlNode* text = childByLocalName(response, "faultstring");
        throw SoapFault(text ? text->textContent() : QStringLiteral("SOAP fault"));
    }
    // The return value is taken by position, not by name: the first element in the response. A
    // response without one gives a default value, whose isNull is false.
    const BeanXmlNode* result = firstElement(response);
    if (!result)
        return SoapValue{};
    return readValue(*result);
}

void SoapClient::Get(const QString& url) const
{
    exchange(url, nullptr);
}

#include "SoapClient.moc"
