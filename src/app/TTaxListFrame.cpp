/*
 * Fetches a new form's starting data from a remote service before the wizard creates the form, and
 * passes the decoded text to the edit frame. WizardBeforeCreate leads into FetchInitialData, which
 * checks the login, sends a signed request through InvokeInitDataService and turns the reply into
 * a yes or no. InitialData links the two halves: the fetch fills it and CreateEditFrame copies it,
 * so the fetch has to run first. Decoding has two stages that fail differently: text that is not
 * Base64 stops the creation, while an unreadable document only brings a warning.
 */
#include "TTaxListFrame.h"

#include "Base64.h"
#include "FilingXmlImport.h"
#include "SystemConfigKey.h"
#include "TWizardNewForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnPrincipal.h"
#include "TZarnSytemConfig.h"
#include "TZarnXMLBeanServiceInvoker.h"
#include "XmlTextEncoding.h"
#include "ZarnMessageBox.h"

#include <QCoreApplication>

namespace {

const char* const kService = "Zarn.FormInitDataService";
const char* const kCaption = "获取初始化数据";
const char* const kCommunicationFailed = "与服务器通讯异常；获取初始化数据失败";
const char* const kUnreadableData =
    "服务器发来的初始化数据无法读取（不是有效的报表数据），已忽略。\n新报表将不带初始化数据创建，请自行填写报表数据。";

QString caption()
{
    return QString::fromUtf8(kCaption);
}

} // namespace

TTaxListFrame::TTaxListFrame(QWidget* parent, const TZarnListFrameContext& context) : TZarnListFrame(parent, context)
{
    setObjectName(QStringLiteral("TTaxListFrame"));
}

TTaxListFrame::~TTaxListFrame() = default;

// Collects the current account's service login and the wizard's choices into one request. The bean
// is signed after everything else is set, so a new parameter belongs above that call.
std::unique_ptr<TZarnCommonXmlBean> TTaxListFrame::BuildInitDataBean(TWizardNewForm* wizard)
{
    const TZarnListFrameContext& context = Context();
    const QString accountId = context.Globals->CurrentAccountId;
    auto bean = std::make_unique<TZarnCommonXmlBean>();
    bean->Service.Handler = QString::fromLatin1(kService);
    bean->Service.Synchronize = true;
    bean->User.LoginName = context.Accounts->GetTaxPayerLoginName(accountId);
    bean->User.Password = context.Accounts->GetTaxPayerPassword(accountId);
    bean->User.UserType =
        context.Accounts->GetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"));
    TRequest& request = bean->Request;
    request.SetParam(QStringLiteral("pzzl_dm"), wizard->PzzlDm);
    request.SetParam(QStringLiteral("nsrsbh"),
                     TZarnAccountHelper::NormalizeTaxpayerId(wizard->GetPropertyValue(QStringLiteral("NSRSBH"))));
    // Both ends of the period travel as eight digits: 1 March 2024 is sent as 20240301.
    request.SetParam(QStringLiteral("sssqq"), wizard->PeriodBegin.date().toString(QStringLiteral("yyyyMMdd")));
    request.SetParam(QStringLiteral("sssqz"), wizard->PeriodEnd.date().toString(QStringLiteral("yyyyMMdd")));
    TZarnPrincipal::Instance().SignBean(*bean);
    return bean;
}

std::unique_ptr<TZarnXMLBeanServiceInvoker> TTaxListFrame::InvokeInitDataService(TWizardNewForm* wizard)
{
    TZarnSytemConfig* config = Context().Config ? Context().Config : TZarnSytemConfig::Instance();
    // The context's configuration wins over the shared one. With neither, FetchInitialData catches
    // this exception and shows its general communication failure.
    if (!config)
        throw TZarnException(QStringLiteral("The forms list has no configuration"));
    auto invoker = std::make_unique<TZarnXMLBeanServiceInvoker>();
    invoker->SetBaseURL(config->Text(ConfigKey::TaxServiceURL));
    invoker->EncryptKey = config->Text(ConfigKey::TaxEncryptPsw).toLatin1();
    invoker->ShowProgress = true;
    // The wait may last the whole timeout: the user can give it up (取消 or
    // Escape), which leaves the wizard open as a refusal would.
    invoker->AllowCancel = true;
    invoker->TimeoutMs = TimeoutMs;
    const std::unique_ptr<TZarnCommonXmlBean> bean = BuildInitDataBean(wizard);
    // With the progress window the call returns once the worker has ended.
    invoker->Call(*bean, true);
    return invoker;
}

// Writes `bytes` only on success. Empty or blank text succeeds and gives no bytes.
bool TTaxListFrame::DecodeStrictBase64(const QByteArray& text, QByteArray& bytes)
{
    QByteArray plain;
    plain.reserve(text.size());
    // Blanks and line breaks go first, so that the padding and length tests below count only real
    // characters.
    for (const char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            plain += c;
    qsizetype end = plain.size();
    // Takes off at most two "=" signs; a third stays in the range and fails the alphabet test.
    // Padding may also be missing altogether.
    while (end > 0 && plain.at(end - 1) == '=' && plain.size() - end < 2)
        --end;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = plain.at(i);
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                              c == '/';
        if (!alphabet)
            return false;
    }
    // One character alone cannot carry a byte.
    if (end % 4 == 1)
        return false;
    // For "QUI=" the loop above leaves `end` at 3, so "QUI" is decoded, giving the two bytes "AB".
    bytes = DecodeBase64(plain.left(end));
    return true;
}

bool TTaxListFrame::ReadableInitialData(const QByteArray& bytes, QString& text)
{
    text.clear();
    // Read as the editor will import it: text in its declared encoding, one
    // well-formed document with an element.
    std::vector<TOTExport> items;
    // Anything in the returned value counts as a refusal. The items are read for this test alone
    // and then dropped; the editor gets the text.
    if (!ReadFilingXmlItems(bytes, items).isEmpty())
        return false;
    text = xmltext::Decode(bytes).Text;
    return true;
}

QString TTaxListFrame::MissingLoginText() const
{
    const TZarnListFrameContext& context = Context();
    return context.Accounts->MissingServiceLoginText(context.Globals->CurrentAccountId,
                                                     QStringLiteral("获取初始化数据"), QStringLiteral("新建报表"));
}

// Says yes only for result code "0", or for "2" when the user answers Yes. Each way to a refusal
// tells the user why, except his own cancelling or his No.
bool TTaxListFrame::FetchInitialData(TWizardNewForm* wizard)
{
    QWidget* owner = wizard ? static_cast<QWidget*>(wizard) : this;
    if (const QString missing = MissingLoginText(); !missing.isEmpty()) {
        // Drops what an earlier fetch may have left, so that it cannot end up in another form.
        InitialData.clear();
        ZarnMessageBox::Show(owner, missing, caption(), ZarnMessageBox::Icon::Warning);
        return false;
    }
    try {
        const std::unique_ptr<TZarnXMLBeanServiceInvoker> invoker = InvokeInitDataService(wizard);
        // Tested before the reply, so that a user who gave up the wait is not shown an error for
        // it.
        if (invoker->Cancelled()) {
            InitialData.clear();
            return false;
        }
        const TZarnCommonXmlBean* reply = invoker->GetResponseBean();
        if (!reply) {
            ZarnMessageBox::Show(owner, invoker->GetStatusMessage(), caption(), ZarnMessageBox::Icon::Error);
            return false;
        }
        // Two codes have to pass: this one belongs to the service call as a whole, while
        // resultCode below is the answer about this form.
        if (reply->Service.ReplyCode != QLatin1String("0")) {
            ZarnMessageBox::Show(owner, TZarnXMLBeanServiceInvoker::ReplyErrorMessage(*reply), caption(),
                                 ZarnMessageBox::Icon::Error);
            return false;
        }
        const QString code = reply->Response.GetParam(QStringLiteral("resultCode"));
        const QString message = reply->Response.GetParam(QStringLiteral("resultMessage"));
        const QByteArray data = reply->Response.GetParam(QStringLiteral("resultData")).toLatin1();
        // Cleared before decoding, so that an answer without data leaves it empty instead of
        // keeping the previous form's text.
        InitialData.clear();
        bool unreadable = false;
        if (!data.trimmed().isEmpty()) {
            QByteArray bytes;
            // The exception is caught at the end of this method, so the user sees the
            // communication message and not this text.
            if (!DecodeStrictBase64(data, bytes))
                throw TZarnException(QStringLiteral("The initial data is not Base64"));
            unreadable = !ReadableInitialData(bytes, InitialData);
        }
        // The data only fills in a form the service lets the user make: data
        // that cannot be read is no reason to keep him from filing, but he
        // must know that the form starts empty.
        const auto goOn = [&] {
            // The warning waits until the creation is sure to go on. With code "2" it therefore
            // follows the user's Yes, and a refusal does not show it.
            if (unreadable)
                ZarnMessageBox::Show(owner, QString::fromUtf8(kUnreadableData), caption(), ZarnMessageBox::Icon::Warning);
            return true;
        };
        if (code == QLatin1String("0"))
            return goOn();
        if (code == QLatin1String("2")) {
            // Without the service's question the user is still asked, in words.
            const QString question =
                message.trimmed().isEmpty()
                    ? TZarnXMLBeanServiceInvoker::ReplyErrorMessage(message, code) + QStringLiteral("，是否继续创建新报表？")
                    : message;
            const auto answer = ZarnMessageBox::Show(owner, question, caption(), ZarnMessageBox::Icon::Question,
                                                     QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return false;
            // Lets pending events, such as repainting after the question box has closed, run
            // before the creation goes on.
            QCoreApplication::processEvents();
            return goOn();
        }
        // Any other code, an empty one included, refuses the form.
        ZarnMessageBox::Show(owner, TZarnXMLBeanServiceInvoker::ReplyErrorMessage(message, code), caption(),
                             ZarnMessageBox::Icon::Error);
        return false;
    } catch (const std::exception&) {
        // Data that did not decode is no data for the next form either.
        InitialData.clear();
        ZarnMessageBox::Show(owner, QString::fromUtf8(kCommunicationFailed), caption(), ZarnMessageBox::Icon::Error);
        return false;
    }
}

bool TTaxListFrame::WizardBeforeCreate(TWizardNewForm* wizard)
{
    return FetchInitialData(wizard);
}

TZarnEditFrame* TTaxListFrame::CreateEditFrame()
{
    TZarnEditFrame* frame = TZarnListFrame::CreateEditFrame();
    // The base class may give no frame. An empty InitialData is passed on as well and means there
    // is nothing to import.
    if (frame)
        frame->InitialData = InitialData;
    return frame;
}
