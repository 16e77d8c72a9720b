#pragma once

#include "RemotableTypes.h"

#include <QObject>
#include <QString>
#include <memory>

class TZarnAccountHelper;
class TZarnCommonThreadExecutor;
class TZarnDataServiceSubmission;
class TZarnCommonXmlBean;
class TZarnFormHelper;
class TZarnPrincipal;
class TZarnSubmitSource;
class TZarnSytemConfig;
class TZarnWebFilingStep;
class TZarnXMLBeanServiceInvoker;

// Online filing of one form: the local check, the back end's pre-submission
// check, the submission of the form data, the web filing window and the query
// of the filing result. Each back-end call runs on the invoker's worker while
// the service console is shown modally; the reply handler sets the console's
// state and the state the console ends in decides the step. Every step is
// virtual so that a variant can replace one. GUI thread only.
class TZarnFormSubmitter : public QObject {
    Q_OBJECT
public:
    TZarnFormSubmitter(TZarnSubmitSource& source, TZarnAccountHelper& accounts, TZarnFormHelper& forms,
                       const TZarnSytemConfig& config, TZarnPrincipal& principal, QObject* parent = nullptr);
    ~TZarnFormSubmitter() override;

    // The web filing window; none: the pipeline ends after the submission.
    void SetWebFilingStep(TZarnWebFilingStep* step) { webFiling_ = step; }
    // Time allowed for one back-end exchange.
    int TimeoutMs = 60000;

    // The whole pipeline; false at the first step that fails. Errors while
    // building or starting the check pass to the caller. A form whose last
    // submission never had its answer asks the back end first and goes again
    // only when the back end holds none. Without the account's online login
    // the user is told what is missing and nothing is sent.
    virtual bool SubmitForm(bool withWorkbook);
    virtual bool CheckCanSubmit();
    // The refusals that need no answer of the user (no online login for the
    // account, a form already filed or holding values no filing may carry,
    // findings the form type does not let through), shown before the user is
    // asked or anything is saved; false when one was shown.
    bool CheckBeforeAsking();
    // Runs when the web filing window closes; false when the back end did not
    // confirm the filing. Never raises.
    virtual bool QuerySubmitResult();
    // The result query for the form's last submission when its outcome is
    // unknown (the answer, or the result query after it, never came back):
    // frsFiled (the form is marked submitted), frsNotTaken (also when there is
    // nothing to ask) or frsSent (still unknown). Errors while building the
    // query pass to the caller.
    virtual int AskUnansweredSubmission();

    virtual void PrepareSubmit();
    virtual bool BeforeSubmit();
    virtual std::unique_ptr<TZarnCommonXmlBean> BuildCheckBean();
    virtual bool CallCheck(std::unique_ptr<TZarnCommonXmlBean> bean);
    virtual std::unique_ptr<TZarnCommonXmlBean> BuildSubmitBean(bool withWorkbook);
    virtual bool CallSubmit(std::unique_ptr<TZarnCommonXmlBean> bean);
    virtual void AfterSubmit();
    virtual std::unique_ptr<TZarnCommonXmlBean> BuildQueryResultBean();
    virtual bool CallQueryResult(std::unique_ptr<TZarnCommonXmlBean> bean);
    virtual void MarkSubmitted();
    virtual bool AcceptServiceResult() { return true; }

    // The data-service path, kept for variants (nothing in the program calls
    // it): records the submission, signs the form data, sends it on the
    // submission's worker while the console is shown; true when the console
    // ends in success, after which the form is marked submitted. Any error
    // leaves the console failed and raises TOSException.
    virtual bool SubmitViaDataService(TZarnDataServiceSubmission& data);
    // "SignedFormData" (the signature of the form-data XML by the account's
    // online login) and "nsbm" (that login).
    virtual void AddSignedFormData(TZarnDataServiceSubmission& data);
    // The account's principal; an empty password is replaced by the
    // signature of the one the user is asked for.
    virtual Principal GetPrincipal();
    virtual void OnDataServiceDone(TZarnDataServiceSubmission& data);
    // The response row of the last data-service submission.
    qint32 ResponseID = -1;

    // A bean to the named service with the account's user header, signed.
    virtual std::unique_ptr<TZarnCommonXmlBean> NewServiceBean(const QString& serviceName);

    TZarnXMLBeanServiceInvoker* Invoker() const { return invoker_.get(); }
    TZarnSubmitSource& Source() const { return source_; }

protected:
    // Reply handlers, on the GUI thread while the console is shown.
    virtual void OnCheckReply(TZarnCommonThreadExecutor* sender);
    virtual void OnSubmitReply(TZarnCommonThreadExecutor* sender);
    virtual void OnQueryResultReply(TZarnCommonThreadExecutor* sender);
    // The answer to AskUnansweredSubmission: as the result query's, but a
    // back end without the filing closes the console so that the form goes.
    virtual void OnUnansweredQueryReply(TZarnCommonThreadExecutor* sender);

    TZarnAccountHelper& accounts_;
    TZarnFormHelper& forms_;
    const TZarnSytemConfig& config_;
    TZarnPrincipal& principal_;

private:
    using ReplyHandler = void (TZarnFormSubmitter::*)(TZarnCommonThreadExecutor*);
    // A new invoker for the tax service with `handler` as its done event; the
    // call is started and the bean freed.
    void startCall(std::unique_ptr<TZarnCommonXmlBean> bean, ReplyHandler handler);
    // The reply of the finished call; without one, the console tells why
    // the call failed (the network, an unreadable reply).
    std::unique_ptr<TZarnCommonXmlBean> takeReply();
    // Sets the console's state from the result query's reply, stores the
    // filing number and records the submission's outcome.
    void takeQueryResult();
    // Records the outcome of the form's submission still waiting for one.
    void recordOutcome(int state);
    // Shows the console modally with 取消 while the call runs; a cancelled
    // call is abandoned and ends the console in `cancelledState`.
    void showConsole(int cancelledState);
    void abandonCall(int cancelledState);
    // The result query's console: after a submission it goes on below the
    // submission's lines, before one it starts afresh.
    void showQueryConsole(bool afterSubmission);
    // Each shows its refusal and gives false, or gives true.
    bool refuseWithoutServiceLogin();
    bool refuseUnsubmittable();
    void refuseFindings();
    // FORM.SUBMITINVALIDDATA lets a form with findings go after a question.
    bool findingsMayBeFiled() const;

    TZarnSubmitSource& source_;
    TZarnWebFilingStep* webFiling_ = nullptr;
    std::unique_ptr<TZarnXMLBeanServiceInvoker> invoker_;
    QMetaObject::Connection replyConnection_;
};
