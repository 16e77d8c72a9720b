/*
 * Submits a form to the back end, from the first refusals through an optional check to the
 * submission itself and the web filing step. Each call starts a worker and then shows the console;
 * the reply handler sets the console status, and the calling method reads its result from that
 * status once ShowConsole returns. A response record, written before the form is sent, carries the
 * outcome across runs, so that SubmitForm can ask about an unanswered submission before it sends
 * again. A second path hands the form to a TZarnDataServiceSubmission instead.
 */
#include "TZarnFormSubmitter.h"

#include "Base64.h"
#include "DateText.h"
#include "FormSubmitConstants.h"
#include "SystemConfigKey.h"
#include "TOSCUConsoleForm.h"
#include "TOSCUGetPasswordDialog.h"
#include "TOSException.h"
#include "TXmlDDocument.h"
#include "TZarnAccountHelper.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnDataServiceSubmission.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnFormResponseHelper.h"
#include "TZarnPrincipal.h"
#include "TZarnServiceCommonUI.h"
#include "TZarnSubmitSource.h"
#include "TZarnSytemConfig.h"
#include "TZarnWebFilingStep.h"
#include "TZarnXMLBeanServiceInvoker.h"
#include "ZarnMessageBox.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <exception>

using namespace formsubmit;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A TZarnException carries its text as a QString; the what() of other exceptions is read in the
// local 8-bit encoding.
QString errorText(const std::exception& error)
{
    if (const auto* zarn = dynamic_cast<const TZarnException*>(&error))
        return zarn->Message();
    return QString::fromLocal8Bit(error.what());
}

TZarnServiceCommonUI& console()
{
    return TZarnServiceCommonUI::Instance();
}

const char kCancelled[] = "请求已取消。";

} // namespace

TZarnFormSubmitter::TZarnFormSubmitter(TZarnSubmitSource& source, TZarnAccountHelper& accounts,
                                       TZarnFormHelper& forms, const TZarnSytemConfig& config,
                                       TZarnPrincipal& principal, QObject* parent)
    : QObject(parent), accounts_(accounts), forms_(forms), config_(config), principal_(principal), source_(source)
{
}

// Defined here, where TZarnXMLBeanServiceInvoker is a complete type, as deleting invoker_
// requires.
TZarnFormSubmitter::~TZarnFormSubmitter() = default;

// Runs the steps in order and stops at the first that fails. True means the form was sent or was
// found to be filed already; exceptions from the steps without their own catch pass to the caller.
bool TZarnFormSubmitter::SubmitForm(bool withWorkbook)
{
    // Before anything goes out, the question about an earlier submission too.
    if (!refuseWithoutServiceLogin())
        return false;
    // A submission whose answer never came back may have been filed: sending
    // the form again would file it twice.
    if (source_.CanSubmit()) {
        const int earlier = AskUnansweredSubmission();
        // The query has marked the form as submitted by now, so nothing is left to send.
        if (earlier == frsFiled)
            return true;
        // An outcome still unknown (frsSent) stops here too; sending again needs the back end's
        // word that the earlier form was not taken.
        if (earlier != frsNotTaken)
            return false;
    }
    // A form already marked as submitted skipped the question above and is refused here with its
    // message.
    if (!CheckCanSubmit())
        return false;
    PrepareSubmit();
    if (!BeforeSubmit())
        return false;
    const TZarnFormType type = source_.GetFormType();
    // The check bean is not even built for a type without a check, because && stops at the first
    // false.
    if (type.HasPreSubmitCheck() && !CallCheck(BuildCheckBean()))
        return false;
    if (!CallSubmit(BuildSubmitBean(withWorkbook)))
        return false;
    if (type.OpensWebFilingAfterSubmit())
        AfterSubmit();
    return true;
}

// Returns true when the submission may go on, and false once the missing login has been shown to
// the user.
bool TZarnFormSubmitter::refuseWithoutServiceLogin()
{
    const QString missing =
        accounts_.MissingServiceLoginText(source_.GetAccountID(), text(kSubmitCall), text(kSubmitAfterLogin));
    if (missing.isEmpty())
        return true;
    ZarnMessageBox::Show(source_.OwnerWindow(), missing, text(kCaptionSubmit), ZarnMessageBox::Icon::Warning);
    return false;
}

// Returns true when nothing stands against filing. The first refusal that applies is shown and
// ends the test, so the user sees one message at a time.
bool TZarnFormSubmitter::refuseUnsubmittable()
{
    QWidget* owner = source_.OwnerWindow();
    if (!source_.CanSubmit()) {
        ZarnMessageBox::Show(owner, text(kAlreadySubmitted), text(kCaptionSubmit), ZarnMessageBox::Icon::Error);
        return false;
    }
    // A return filed by a user who may not store it would keep no filed
    // mark, and be open to a second filing.
    if (const QString refusal = source_.StoreRefusal(); !refusal.isEmpty()) {
        ZarnMessageBox::Show(owner, refusal, text(kCaptionSubmit), ZarnMessageBox::Icon::Error);
        return false;
    }
    // Never asked about like the findings: such values are not filed at all.
    if (const QString refusal = source_.UnfileableValues(); !refusal.isEmpty()) {
        ZarnMessageBox::Show(owner, refusal, text(kCaptionSubmit), ZarnMessageBox::Icon::Error);
        return false;
    }
    return true;
}

// Any text other than "1", an empty one included, makes findings block the filing.
bool TZarnFormSubmitter::findingsMayBeFiled() const
{
    return source_.GetFormProperty(text(kPropSubmitInvalidData)).trimmed() == QLatin1String("1");
}

void TZarnFormSubmitter::refuseFindings()
{
    ZarnMessageBox::Show(source_.OwnerWindow(), text(kFindingsRefused), text(kCaptionSubmit),
                         ZarnMessageBox::Icon::Error);
}

// Findings lead either to a question or to a refusal, as the form's own property decides. With the
// question, any answer but Yes counts as no.
bool TZarnFormSubmitter::CheckCanSubmit()
{
    if (!refuseUnsubmittable())
        return false;
    if (source_.FindingsCount() == 0)
        return true;
    if (findingsMayBeFiled())
        return ZarnMessageBox::Show(source_.OwnerWindow(), text(kAskSubmitWithFindings), text(kCaptionSubmit),
                                    ZarnMessageBox::Icon::Warning,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    refuseFindings();
    return false;
}

// Makes the same refusals as SubmitForm but leaves out the question about findings and the query
// about an earlier submission. SubmitForm makes the refusals again, so passing here does not
// replace its checks.
bool TZarnFormSubmitter::CheckBeforeAsking()
{
    if (!refuseWithoutServiceLogin() || !refuseUnsubmittable())
        return false;
    if (source_.FindingsCount() > 0 && !findingsMayBeFiled()) {
        refuseFindings();
        return false;
    }
    return true;
}

// Does nothing here; SubmitForm calls it after the refusals and before a bean is built.
void TZarnFormSubmitter::PrepareSubmit() {}

// A false result would end SubmitForm before the check or the form is sent.
bool TZarnFormSubmitter::BeforeSubmit()
{
    return true;
}

// Makes the part that the check, submission and query beans share: service name, taxpayer login
// and signature. The caller owns the bean and fills in its request.
std::unique_ptr<TZarnCommonXmlBean> TZarnFormSubmitter::NewServiceBean(const QString& serviceName)
{
    auto bean = std::make_unique<TZarnCommonXmlBean>();
    bean->Service.Handler = serviceName;
    bean->Service.Synchronize = true;
    const QString accountId = source_.GetAccountID();
    bean->User.LoginName = accounts_.GetTaxPayerLoginName(accountId);
    bean->User.Password = accounts_.GetTaxPayerPassword(accountId);
    bean->User.UserType =
        accounts_.GetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"));
    // Signed once the login fields are in place. The builders add the action, parameters and form
    // content after this, so SignBean does not see them.
    principal_.SignBean(*bean);
    return bean;
}

std::unique_ptr<TZarnCommonXmlBean> TZarnFormSubmitter::BuildCheckBean()
{
    std::unique_ptr<TZarnCommonXmlBean> bean = NewServiceBean(text(kCheckService));
    bean->Request.RawXml = source_.GetRegionText(text(kPreSubmitRegion));
    return bean;
}

std::unique_ptr<TZarnCommonXmlBean> TZarnFormSubmitter::BuildSubmitBean(bool withWorkbook)
{
    std::unique_ptr<TZarnCommonXmlBean> bean = NewServiceBean(text(kSubmitService));
    const TZarnFormMD form = forms_.GetFormMD(source_.GetFormID());
    const TZarnFormType type = source_.GetFormType();
    // The package travels as unpadded Base64, as every stream of the protocol.
    const QString content = QString::fromLatin1(EncodeBase64(source_.BuildZfdStream(withWorkbook, true, -1)));

    TRequest& request = bean->Request;
    const QString group = text(kFormDataGroup);
    // Puts each value into the one FormData group, under the name the service expects.
    auto add = [&](const char* name, const QString& value) { request.AddItemProperty(group, text(name), value); };
    add("formGUID", form.GUID);
    add("pID", accounts_.GetTaxPayerID(source_.GetAccountID()));
    add("bizDateBegin", FormatShortDate(form.BizDateBegin.date()));
    add("bizDateEnd", FormatShortDate(form.BizDateEnd.date()));
    add("versionNumber", form.Version);
    add("buildNumber", form.Build);
    add("fileName", form.URL);
    add("formType", QString::number(form.FormType));
    add("modifiedDate", FormatShortDate(form.ModifiedDate.date()));
    add("fileContent", content);
    // The signature is made over the Base64 text, not the raw package, so it has to use the very
    // string sent as fileContent.
    if (config_.Flag(ConfigKey::CheckCA))
        add("signedFormXml", principal_.Sign(content, bean->User.LoginName));
    add("pzzlDm", type.PzzlDm);
    return bean;
}

std::unique_ptr<TZarnCommonXmlBean> TZarnFormSubmitter::BuildQueryResultBean()
{
    std::unique_ptr<TZarnCommonXmlBean> bean = NewServiceBean(text(kFormDataService));
    bean->Service.Action = text(kQueryResultAction);
    // The same GUID that BuildSubmitBean sends as formGUID, which ties the question to that
    // submission.
    bean->Request.SetParam(text(kFormGuid), forms_.GetFormMD(source_.GetFormID()).GUID);
    return bean;
}

// Starts one call and returns while its worker runs; the reply goes to the given member function.
// invoker_ and replyConnection_ hold a single call, so a new one replaces the last. Throws when
// the bean cannot be encoded, which CallSubmit relies on to tell an unsent form from an unanswered
// one.
void TZarnFormSubmitter::startCall(std::unique_ptr<TZarnCommonXmlBean> bean, ReplyHandler handler)
{
    invoker_.reset();
    invoker_ = std::make_unique<TZarnXMLBeanServiceInvoker>();
    invoker_->SetBaseURL(config_.Text(ConfigKey::TaxServiceURL));
    invoker_->EncryptKey = config_.Text(ConfigKey::TaxEncryptPsw).toLatin1();
    invoker_->ShowProgress = false;
    invoker_->TimeoutMs = TimeoutMs;
    // With this as the context object, the connection ends when the submitter is destroyed. The
    // connection is kept so that abandonCall can cut it.
    replyConnection_ = connect(invoker_.get(), &TZarnXMLBeanServiceInvoker::OnDone, this,
                               [this, handler](TZarnCommonThreadExecutor* sender) { (this->*handler)(sender); });
    invoker_->Call(*bean, true);
    // A bean that cannot be written starts no worker and so brings no done
    // event: the console would wait for it for ever.
    if (invoker_->Status == bcsEncodingFailure)
        throw TZarnException(TZarnXMLBeanServiceInvoker::StatusText(bcsEncodingFailure));
}

// Moves the reply out of the invoker. Null means no usable answer came; the invoker's status
// message, if it has one, is then already on the console, so handlers need not repeat the cause.
std::unique_ptr<TZarnCommonXmlBean> TZarnFormSubmitter::takeReply()
{
    std::unique_ptr<TZarnCommonXmlBean> reply = invoker_ ? invoker_->TakeResponseBean() : nullptr;
    if (!reply && invoker_ && !invoker_->GetStatusMessage().isEmpty())
        console().AddConsoleLine(invoker_->GetStatusMessage());
    return reply;
}

// Shows the console with a cancel action that leaves it in the given state. Callers pass the state
// that their own reading of the result takes for a failure.
void TZarnFormSubmitter::showConsole(int cancelledState)
{
    TZarnServiceCommonUI& ui = console();
    ui.SetConsoleCancel([this, cancelledState] { abandonCall(cancelledState); });
    // Clears the cancel action on every way out, an exception included, because the callback holds
    // this and must not outlive the call.
    struct NoCancel {
        ~NoCancel() { console().SetConsoleCancel({}); }
    } noCancel;
    ui.ShowConsole();
}

// Shared by the query that follows a submission and the one that precedes a new one. After a
// submission, a rule sets the query's lines apart from the earlier ones.
void TZarnFormSubmitter::showQueryConsole(bool afterSubmission)
{
    TZarnServiceCommonUI& ui = console();
    ui.PrepareConsole(source_.OwnerWindow(), !afterSubmission);
    if (afterSubmission)
        ui.AddConsoleLine(text(kRule));
    ui.AddConsoleLine(text(kQueryReady));
    ui.SetConsoleStatus(scsSending);
    ui.SetConsoleStatus(scsQueryingResult);
    // A cancelled query counts as one without an answer, so the filing is not taken as failed.
    showConsole(scsResultQueryFailed);
}

// The request is left to the worker, which ends once its exchange is cut
// off; its reply, should one come, reaches no handler.
void TZarnFormSubmitter::abandonCall(int cancelledState)
{
    // Cut before Abort, so that a done event caused by the abort cannot reach the handler and
    // overwrite the cancelled state.
    QObject::disconnect(replyConnection_);
    if (invoker_)
        invoker_->Abort();
    TZarnServiceCommonUI& ui = console();
    ui.AddConsoleLine(text(kCancelled));
    // Replaces the busy state, in which the console refuses to close.
    ui.SetConsoleStatus(cancelledState);
}

bool TZarnFormSubmitter::CallCheck(std::unique_ptr<TZarnCommonXmlBean> bean)
{
    // There is no catch here: an exception leaves before the console is prepared and passes
    // through SubmitForm to its caller.
    startCall(std::move(bean), &TZarnFormSubmitter::OnCheckReply);
    TZarnServiceCommonUI& ui = console();
    ui.PrepareConsole(source_.OwnerWindow(), true);
    ui.AddConsoleLine(text(kCheckReady));
    ui.SetConsoleStatus(scsSending);
    ui.SetConsoleStatus(scsChecking);
    showConsole(scsFailed);
    // OnCheckReply sets scsSucceeded for a passed check or a user's Yes; a refusal, a failure and
    // a cancel all give false.
    return ui.GetConsoleStatus(scsFailed) == scsSucceeded;
}

// Records the submission, sends it and waits in the console. Exceptions end as a failed status and
// false rather than reaching SubmitForm.
bool TZarnFormSubmitter::CallSubmit(std::unique_ptr<TZarnCommonXmlBean> bean)
{
    TZarnServiceCommonUI& ui = console();
    qint32 record = -1;
    bool started = false;
    try {
        // Recorded before it goes: should its answer never come back, the
        // next submission asks the back end first.
        record = forms_.AddFormResponse(source_.GetFormID(), frsSent, QDateTime::currentDateTime());
        startCall(std::move(bean), &TZarnFormSubmitter::OnSubmitReply);
        started = true;
        ui.PrepareConsole(source_.OwnerWindow(), false);
        ui.AddConsoleLine(text(kRule));
        ui.AddConsoleLine(text(kSubmitReady));
        ui.SetConsoleStatus(scsSending);
        // A cancel runs no reply handler, so the record stays at frsSent and the next SubmitForm
        // asks the back end before sending.
        showConsole(scsFailed);
        return ui.GetConsoleStatus(scsFailed) == scsSucceeded;
    } catch (const std::exception&) {
        // A record without a started call means that nothing went out, so it is settled as not
        // taken. After the start the form may have arrived, and the record is left open. If
        // AddFormResponse itself failed, record is still -1 and there is nothing to settle.
        if (record >= 0 && !started)
            recordOutcome(frsNotTaken);
        ui.SetConsoleStatus(scsFailed);
        return false;
    }
}

bool TZarnFormSubmitter::CallQueryResult(std::unique_ptr<TZarnCommonXmlBean> bean)
{
    TZarnServiceCommonUI& ui = console();
    try {
        startCall(std::move(bean), &TZarnFormSubmitter::OnQueryResultReply);
        showQueryConsole(true);
        // Other states, such as a failed filing or a query without an answer, leave the form open
        // for another submission.
        if (ui.GetConsoleStatus(scsResultQueryFailed) != scsFiled)
            return false;
        MarkSubmitted();
        return true;
    } catch (const std::exception&) {
        ui.SetConsoleStatus(scsResultQueryFailed);
        return false;
    }
}

bool TZarnFormSubmitter::QuerySubmitResult()
{
    // Building the bean can throw before CallQueryResult enters its own try, so that case is
    // caught and shown here.
    try {
        return CallQueryResult(BuildQueryResultBean());
    } catch (const std::exception& error) {
        ZarnMessageBox::Show(source_.OwnerWindow(), errorText(error), text(kCaptionSubmit),
                             ZarnMessageBox::Icon::Error);
        return false;
    }
}

// Turns the state of an earlier submission into one of three answers: frsFiled, frsNotTaken, which
// lets SubmitForm send, or frsSent for an outcome still unknown.
int TZarnFormSubmitter::AskUnansweredSubmission()
{
    // A negative number means that no submission is waiting for an answer, so the form is free to
    // go.
    if (forms_.GetUnansweredSubmission(source_.GetFormID()) < 0)
        return frsNotTaken;
    startCall(BuildQueryResultBean(), &TZarnFormSubmitter::OnUnansweredQueryReply);
    showQueryConsole(false);
    switch (console().GetConsoleStatus(scsResultQueryFailed)) {
    case scsFiled:
        MarkSubmitted();
        // SubmitForm returns without calling AfterSubmit in this case, so the web filing step is
        // told of the change here.
        if (webFiling_)
            webFiling_->FormRecordChanged();
        return frsFiled;
    case scsFilingFailed:
        return frsNotTaken;
    // A cancelled query or one without a reply settles nothing.
    default:
        return frsSent;
    }
}

void TZarnFormSubmitter::AfterSubmit()
{
    if (webFiling_)
        webFiling_->Run(*this, source_.GetFormType().PzzlDm);
}

// Closes the form to further filing. The property is set before SaveForm so that the saved form
// carries it, and the form becomes read-only after the save.
void TZarnFormSubmitter::MarkSubmitted()
{
    source_.SetCanSubmit(false);
    source_.SetFormProperty(text(kPropCanSubmit), QStringLiteral("0"));
    source_.SaveForm();
    source_.SetReadOnly();
}

// The console refuses to close while it shows a busy state, so the final
// state is set before it is closed.
void TZarnFormSubmitter::OnCheckReply(TZarnCommonThreadExecutor*)
{
    TZarnServiceCommonUI& ui = console();
    const std::unique_ptr<TZarnCommonXmlBean> reply = takeReply();
    if (!reply) {
        ui.SetConsoleStatus(scsFailed);  // never checked: the line above names the cause
        return;
    }
    // ReplyCode tells whether the service handled the call at all; the verdict on the form is in
    // resultCode and is read after this.
    if (reply->Service.ReplyCode != QLatin1String("0")) {
        ui.AddConsoleLine(reply->Service.ReplyMessage);
        ui.SetConsoleStatus(scsCheckRefused);
        return;
    }
    const QString resultCode = reply->Response.GetParam(text(kResultCode));
    const QString resultMessage = reply->Response.GetParam(text(kResultMessage));
    if (resultCode == QLatin1String("0")) {
        ui.SetConsoleStatus(scsSucceeded);
        ui.CloseConsole();
        return;
    }
    // Code "2" leaves the decision to the user: Yes counts as a passed check, just like "0". A No
    // falls through to the refusal below, as other codes do, and the console stays open with the
    // message.
    if (resultCode == QLatin1String("2")
        && ZarnMessageBox::Show(ui.Console(), resultMessage, text(kCaptionCheck), ZarnMessageBox::Icon::Question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        QCoreApplication::processEvents();
        ui.SetConsoleStatus(scsSucceeded);
        ui.CloseConsole();
        return;
    }
    ui.AddConsoleLine(resultMessage);
    ui.SetConsoleStatus(scsCheckRefused);
}

// Without a reply the back end may hold the form or not: the submission's
// outcome stays unknown.
void TZarnFormSubmitter::OnSubmitReply(TZarnCommonThreadExecutor*)
{
    TZarnServiceCommonUI& ui = console();
    const std::unique_ptr<TZarnCommonXmlBean> reply = takeReply();
    if (reply && reply->Service.ReplyCode == QLatin1String("0")) {
        // A form filed through the web page waits for its result query.
        if (!source_.GetFormType().OpensWebFilingAfterSubmit())
            recordOutcome(frsAccepted);
        // For a type that opens web filing, the record is still unanswered at this point;
        // takeQueryResult settles it later.
        ui.SetConsoleStatus(scsSucceeded);
        ui.CloseConsole();
        return;
    }
    // An answer with another code is a definite refusal, so the next submission need not ask
    // first.
    if (reply) {
        recordOutcome(frsNotTaken);
        ui.AddConsoleLine(reply->Service.ReplyMessage);
    }
    ui.SetConsoleStatus(scsFailed);
}

void TZarnFormSubmitter::OnQueryResultReply(TZarnCommonThreadExecutor*)
{
    takeQueryResult();
}

// Handles the query made before a new submission, where a failed filing is good news: the form may
// be sent again.
void TZarnFormSubmitter::OnUnansweredQueryReply(TZarnCommonThreadExecutor*)
{
    takeQueryResult();
    TZarnServiceCommonUI& ui = console();
    // Closes the console so that SubmitForm can go on by itself; with other results it stays open
    // for the user to read.
    if (ui.GetConsoleStatus(scsResultQueryFailed) == scsFilingFailed)
        ui.CloseConsole();
}

void TZarnFormSubmitter::recordOutcome(int state)
{
    // The outcome stays unknown when it cannot be written: the next
    // submission asks first, which files nothing twice.
    try {
        // The record is looked up again instead of passed in, so the submission and query handlers
        // can share this method. Without an unanswered record there is nothing to write.
        const qint32 record = forms_.GetUnansweredSubmission(source_.GetFormID());
        if (record >= 0)
            forms_.SetFormResponseState(record, state);
    } catch (const std::exception& error) {
        console().AddConsoleLine(errorText(error));
    }
}

// Ends in one of three ways: no reply leaves the record open, a refusing code settles it as not
// taken, and "0" settles it as filed and stores the declaration number.
void TZarnFormSubmitter::takeQueryResult()
{
    TZarnServiceCommonUI& ui = console();
    const std::unique_ptr<TZarnCommonXmlBean> reply = takeReply();
    if (!reply) {
        ui.SetConsoleStatus(scsResultQueryFailed);
        return;
    }
    if (reply->Service.ReplyCode != QLatin1String("0")) {
        recordOutcome(frsNotTaken);
        ui.SetConsoleStatus(scsFilingFailed);
        return;
    }
    const QString declareNo = reply->Response.GetParam(text(kDeclareNo));
    ui.SetConsoleStatus(scsFiled);
    ui.AddConsoleLine(text(kDeclareNoLine) + declareNo);
    // The filing is done at the back end whatever happens here; a failure to
    // record its number is told, not turned into a failed filing.
    try {
        forms_.SetFormSBBH(source_.GetFormID(), declareNo);
    } catch (const std::exception& error) {
        ui.AddConsoleLine(errorText(error));
    }
    // Reached even when the number could not be stored, so the next submission does not ask about
    // this one again.
    recordOutcome(frsFiled);
}

// Sends the form through the typed data service instead of an XML bean. It shows the console
// directly, without a cancel action, since abandonCall works on invoker_, which this path does not
// use. The caller keeps ownership of data, which must live until the console has closed.
bool TZarnFormSubmitter::SubmitViaDataService(TZarnDataServiceSubmission& data)
{
    TZarnServiceCommonUI& ui = console();
    try {
        // Kept in a member because OnDataServiceDone needs it to settle this very record.
        ResponseID = forms_.AddFormResponse(data.FormID(), 0, QDateTime::currentDateTime());
        data.SetProperty(QStringLiteral("SidPath"), source_.GetFormProperty(QStringLiteral("SidPath")));
        AddSignedFormData(data);
        // May ask the user for a password, so it comes before the console is prepared.
        const Principal principal = GetPrincipal();
        ui.PrepareConsole(source_.OwnerWindow(), true);
        ui.SetConsoleStatus(scsInitialised);
        ui.SetConsoleStatus(scsSending);
        // Connected before Start so that the signal cannot be missed, and for a single shot so
        // that using the same object again does not run an old handler too.
        connect(&data, &TZarnDataServiceSubmission::finished, this, [this, &data] { OnDataServiceDone(data); },
                Qt::SingleShotConnection);
        data.Start(principal);
        ui.ShowConsole();
        if (ui.GetConsoleStatus(scsFailed) != scsSucceeded)
            return false;
        MarkSubmitted();
        return true;
    } catch (const std::exception&) {
        // Unlike CallSubmit, which returns false, this path reports an exception to its caller as
        // a TOSException.
        ui.SetConsoleStatus(scsFailed);
        throw TOSException();
    }
}

// Sets the signed form data and the login it was signed under; both come from the same login
// value, so they agree.
void TZarnFormSubmitter::AddSignedFormData(TZarnDataServiceSubmission& data)
{
    const QString login = accounts_.GetTaxPayerLoginName(source_.GetAccountID());
    TXmlDDocument document;
    const QByteArray xml = source_.GetFormDataXml();
    // With no form data the document stays as constructed, and its text is signed all the same.
    if (!xml.isEmpty()) {
        QBuffer buffer;
        buffer.setData(xml);
        buffer.open(QIODevice::ReadOnly);
        document.LoadFromStream(buffer);
    }
    // The signature covers the document as SaveToBytes writes it, which need not match the
    // source's XML byte for byte.
    data.SetProperty(QStringLiteral("SignedFormData"),
                     principal_.Sign(QString::fromUtf8(document.SaveToBytes()), login));
    data.SetProperty(QStringLiteral("nsbm"), login);
}

// Takes the account's stored principal, or an empty one when there is none. If that leaves the
// password empty, the user is asked for it.
Principal TZarnFormSubmitter::GetPrincipal()
{
    std::unique_ptr<Principal> principal = principal_.GetAccountPrincipal(accounts_);
    Principal result = principal ? *principal : Principal();
    // The typed password goes into the principal in signed form, made with the taxpayer's login
    // name.
    if (result.password.isEmpty())
        result.password = principal_.Sign(console().AskServicePassword(source_.OwnerWindow()),
                                          accounts_.GetTaxPayerLoginName(source_.GetAccountID()));
    return result;
}

void TZarnFormSubmitter::OnDataServiceDone(TZarnDataServiceSubmission& data)
{
    TZarnServiceCommonUI& ui = console();
    // An answer ends the console in success (a busy "receiving" state would
    // keep it open and the form would never be marked submitted).
    if (data.HasResponse()) {
        try {
            // A failure to record the state is told on the console and does not undo the success,
            // because the service has already answered.
            forms_.SetFormResponseState(ResponseID, frsFiled);
        } catch (const std::exception& error) {
            ui.AddConsoleLine(errorText(error));
        }
        ui.SetConsoleStatus(scsSucceeded);
        ui.CloseConsole();
        return;
    }
    // Without an answer the form is not marked as submitted, since SubmitViaDataService returns
    // false for this state.
    ui.SetConsoleStatus(scsFailed);
    ui.AddConsoleLine(QStringLiteral("发生未知错误，确认网络连接是否正常，请稍后再试；"));
}
