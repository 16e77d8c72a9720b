#pragma once

#include "TZarnCommonThreadExecutor.h"
#include "TZarnCommonXmlBean.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class SoapAbort;

// Status of a bean call.
enum BeanCallStatus : int {
    bcsSuccess = 0,         // reply received, its code is "0"
    bcsServiceError = 1,    // reply received with another code
    bcsUnknownError = 2,    // anything else; also while a call runs
    bcsNetworkFailure = 3,  // the HTTP exchange failed
    bcsEncodingFailure = 4,
    bcsDecodingFailure = 5,
    bcsOther = 6,
};

// Sends one request bean to a CoreService endpoint and keeps the reply bean,
// the decoded reply text and the status. Every failure ends in a status;
// nothing escapes Execute.
class TZarnXMLBeanServiceInvoker : public QObject {
    Q_OBJECT
public:
    // The endpoint is the security service's; the key is the built-in
    // transport key (a machine setting).
    explicit TZarnXMLBeanServiceInvoker(QObject* parent = nullptr);
    ~TZarnXMLBeanServiceInvoker() override;

    QByteArray RequestText;
    QByteArray ResponseText;
    bool Async = false;
    bool ShowProgress = false;
    int Status = bcsSuccess;
    QString CompressType = QStringLiteral("ZIP");
    QString EncryptType = QStringLiteral("DES");
    QByteArray EncryptKey;
    QString ServiceURL;
    int TimeoutMs = 60000;
    // With bcsNetworkFailure: why the exchange failed, in the user's words.
    QString NetworkReason;

    void SetBaseURL(const QString& baseUrl);
    // Serialises the bean and calls; true when the status is 0. The caller
    // keeps the request bean.
    bool Call(const TZarnCommonXmlBean& bean, bool async = false);
    bool InvokeText(const QByteArray& text, bool async);
    void Execute();
    // Abandons the asynchronous call under way: its exchange is cut off and
    // the worker ends soon with a network failure. Freeing the invoker does
    // this too, so a worker never outlives the object it writes into.
    void Abort();
    // Lets the user abandon the call from the progress window (取消). Set
    // before the call.
    bool AllowCancel = false;
    // The user abandoned the call: whatever it brings is not to be used.
    bool Cancelled() const { return cancelled_; }

    const TZarnCommonXmlBean* GetResponseBean() const { return responseBean_.get(); }
    // Hands the reply bean to the caller.
    std::unique_ptr<TZarnCommonXmlBean> TakeResponseBean() { return std::move(responseBean_); }
    const QByteArray& GetResponseText() const { return ResponseText; }
    QString GetStatusMessage() const;
    static QString StatusText(int status);
    // What to tell the user of a reply that refused the call: the back end's
    // message, or without one the invoker's own text with the reply code,
    // never an empty box.
    static QString ReplyErrorMessage(const TZarnCommonXmlBean& reply);
    // The same for a message and code a service gives in its response
    // parameters.
    static QString ReplyErrorMessage(const QString& message, const QString& code);

signals:
    // After an asynchronous call, on the GUI thread.
    void OnDone(TZarnCommonThreadExecutor* sender);

private:
    void RunAsync();
    void execute(SoapAbort* abort);
    bool encode();
    bool decode();

    std::unique_ptr<TZarnCommonXmlBean> responseBean_;
    TZarnCommonThreadExecutor* executor_ = nullptr;
    // The asynchronous call's; its worker keeps its own share.
    std::shared_ptr<SoapAbort> abort_;
    bool cancelled_ = false;
};
