/*
 * Sends a bean or a ready text to the core service and keeps the outcome in members. Call writes
 * the bean as XML and hands it to InvokeText, which runs the exchange directly or on a worker
 * through RunAsync. Both ways end in execute, which encodes the request, calls the service proxy
 * and decodes the reply, setting Status, ResponseText and responseBean_. Failures are reported
 * through Status rather than exceptions, with NetworkReason added for transport errors. Each
 * asynchronous call has its own abort object.
 */
#include "TZarnXMLBeanServiceInvoker.h"

#include "BeanWireCodec.h"
#include "ServiceEndpoints.h"
#include "SoapAbort.h"
#include "SoapClient.h"
#include "TZarnCommonThreadExecutor.h"
#include "TZarnServiceProxy.h"
#include "TZarnSytemConfig.h"
#include "TZarnXMLBeanParser.h"
#include "ZarnSecrets.h"

#include <array>

namespace {
// StatusText uses the status number as the index, 0 to 6, so the order here must follow the
// numbering of the bcs constants.
const std::array<const char*, 7> kStatusTexts = {
    "调用服务返回成功",
    "调用服务返回错误",
    "系统出现未知错误，请重试",
    "网络连接失败，请检查网络设置或稍候再试",
    "系统出现未知错误，请重试",
    "系统出现未知错误，请重试",
    "系统出现未知错误，请重试",
};
} // namespace

TZarnXMLBeanServiceInvoker::TZarnXMLBeanServiceInvoker(QObject* parent)
    : QObject(parent), EncryptKey(ZarnSecrets::Current().BeanTransportKey.toLatin1())
{
    // Without a configuration instance ServiceURL is not set here, and SetBaseURL has to be called
    // before the first invocation.
    if (const TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        SetBaseURL(config->Text(ConfigKey::SecurityServiceURL));
}

TZarnXMLBeanServiceInvoker::~TZarnXMLBeanServiceInvoker()
{
    // The worker writes into this object's members, which go before QObject
    // frees its children: its call is cut off and it ends here.
    Abort();
    delete executor_;
}

void TZarnXMLBeanServiceInvoker::Abort()
{
    if (abort_)
        abort_->Abort();
}

void TZarnXMLBeanServiceInvoker::SetBaseURL(const QString& baseUrl)
{
    // The two parts are simply joined and no slash is added between them, so the base URL has to
    // fit the start of the path constant.
    ServiceURL = baseUrl + QLatin1String(endpoints::kCoreServicePath);
}

QString TZarnXMLBeanServiceInvoker::StatusText(int status)
{
    return status >= 0 && status < int(kStatusTexts.size()) ? QString::fromUtf8(kStatusTexts[size_t(status)])
                                                             : QString();
}

QString TZarnXMLBeanServiceInvoker::GetStatusMessage() const
{
    // A message from the service takes precedence over the general text. Without one, success (0)
    // and numbers outside 1 to 6 give an empty string.
    if (responseBean_ && !responseBean_->Service.ReplyMessage.trimmed().isEmpty())
        return responseBean_->Service.ReplyMessage;
    return Status >= 1 && Status <= 6 ? StatusText(Status) : QString();
}

QString TZarnXMLBeanServiceInvoker::ReplyErrorMessage(const TZarnCommonXmlBean& reply)
{
    return ReplyErrorMessage(reply.Service.ReplyMessage, reply.Service.ReplyCode);
}

QString TZarnXMLBeanServiceInvoker::ReplyErrorMessage(const QString& message, const QString& code)
{
    if (!message.trimmed().isEmpty())
        return message;
    const QString text = StatusText(bcsServiceError);
    // With a blank message and the code " 12 ", the result is the general error text followed by
    // the trimmed code 12 in brackets.
    return code.trimmed().isEmpty() ? text : QStringLiteral("%1（错误代码：%2）").arg(text, code.trimmed());
}

bool TZarnXMLBeanServiceInvoker::Call(const TZarnCommonXmlBean& bean, bool async)
{
    QByteArray text;
    try {
        // WriteBean throws when the raw XML of a part is malformed. That becomes an encoding
        // failure, and nothing is sent.
        text = TZarnXMLBeanParser::WriteBean(bean);
    } catch (...) {
        Status = bcsEncodingFailure;
        return false;
    }
    return InvokeText(text, async);
}

bool TZarnXMLBeanServiceInvoker::InvokeText(const QByteArray& text, bool async)
{
    Async = async;
    RequestText = text;
    if (Async)
        RunAsync();
    else
        Execute();
    return Status == bcsSuccess;
}

void TZarnXMLBeanServiceInvoker::RunAsync()
{
    try {
        // The executor is created on first use and then kept, so the signal is connected once and
        // OnDone does not run several times per call.
        if (!executor_) {
            executor_ = new TZarnCommonThreadExecutor(this);
            connect(executor_, &TZarnCommonThreadExecutor::done, this, &TZarnXMLBeanServiceInvoker::OnDone);
        }
        // A fresh object per call keeps an earlier abort from cutting off this one. The worker's
        // lambda holds its own shared pointer, so the object stays alive even after abort_ is
        // replaced.
        abort_ = std::make_shared<SoapAbort>();
        executor_->WorkerMethod = [this, abort = abort_](QObject*) { execute(abort.get()); };
        executor_->ShowProgress = ShowProgress;
        cancelled_ = false;
        // Cleared first, so a call with AllowCancel off does not keep the cancel action of the
        // call before it.
        executor_->CancelAction = nullptr;
        if (AllowCancel)
            executor_->CancelAction = [this] {
                // The flag is set before the abort, so it already stands when the call that was
                // cut off ends.
                cancelled_ = true;
                Abort();
            };
        // Must come before the start: set afterwards, it could overwrite the result the worker has
        // already stored.
        Status = bcsUnknownError;
        executor_->Execute();
    } catch (...) {
        Status = bcsUnknownError;
    }
}

bool TZarnXMLBeanServiceInvoker::encode()
{
    // The former reply is dropped first, so a call that fails later does not leave an old bean to
    // be taken for its own.
    responseBean_.reset();
    ResponseText.clear();
    try {
        // The encoded form replaces RequestText, which is why InvokeText sets the plain text anew
        // for each call. Only the exact names "ZIP" and "DES" turn the two steps on.
        RequestText = beanwire::EncodeRequest(RequestText, CompressType == QLatin1String("ZIP"),
                                              EncryptType == QLatin1String("DES"), EncryptKey);
        return true;
    } catch (...) {
        return false;
    }
}

bool TZarnXMLBeanServiceInvoker::decode()
{
    try {
        ResponseText = beanwire::DecodeReply(ResponseText, CompressType == QLatin1String("ZIP"),
                                             EncryptType == QLatin1String("DES"), EncryptKey);
    } catch (...) {
        return false;
    }
    // ResponseText keeps the decoded bytes even when no bean can be built from them; the caller
    // then reports a decoding failure.
    responseBean_ = TZarnXMLBeanParser::ParseBean(ResponseText);
    return responseBean_ != nullptr;
}

void TZarnXMLBeanServiceInvoker::Execute()
{
    execute(nullptr);
}

void TZarnXMLBeanServiceInvoker::execute(SoapAbort* abort)
{
    Status = bcsUnknownError;
    NetworkReason.clear();
    try {
        if (!encode()) {
            Status = bcsEncodingFailure;
            return;
        }
        // One of the two settings is enough to choose the encoded call, which also passes their
        // names on. The plain call is used only when both are empty.
        if (!EncryptType.isEmpty() || !CompressType.isEmpty())
            ResponseText = TZarnServiceProxy::InvokeXmlEncoded(RequestText, EncryptType, CompressType, ServiceURL,
                                                               TimeoutMs, abort);
        else
            ResponseText = TZarnServiceProxy::InvokeXml(RequestText, ServiceURL, TimeoutMs, abort);
        if (!decode()) {
            Status = bcsDecodingFailure;
            return;
        }
        // Only the exact code "0" counts as success; an empty code or "00" is a service error.
        Status = responseBean_->Service.ReplyCode == QLatin1String("0") ? bcsSuccess : bcsServiceError;
    } catch (const SoapTransportError& error) {
        // This handler has to stand before the general one, which would otherwise swallow the
        // error and lose its reason. Between them no exception leaves the method, whether it runs
        // on the worker or directly.
        Status = bcsNetworkFailure;
        NetworkReason = error.Reason();
    } catch (...) {
        Status = bcsUnknownError;
    }
}
