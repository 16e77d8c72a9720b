// The submission pipeline against the back-end fixture on loopback, with the
// real service console shown modally (offscreen).
#include "SubmitFixture.h"

#include "Base64.h"
#include "QtPrinters.h"
#include "TOSCUConsoleForm.h"
#include "TOSCUGetPasswordDialog.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnEitFormSubmitter.h"
#include "TZarnException.h"
#include "TZarnPrincipal.h"
#include "TZarnServiceCommonUI.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QPushButton>
#include <QRegularExpression>

namespace {

// Runs submissions against a scripted back end and checks the requests it captured, what the
// console showed and what was stored for the form. The login name picks the back end's script, so
// setLoginName() comes before the SubmitForm() call it is meant for. Answers to message boxes are
// likewise set in advance with SetNextAnswer(). The watcher closes the modal console on a final
// state, which lets SubmitForm() return. The parameterised suites run one body over a table of
// failures, lost answers, missing logins, cancellations or audit findings.
int consoleState()
{
    return TZarnServiceCommonUI::Instance().GetConsoleStatus(-1);
}

// Adds nothing to SubmitFixture; it gives the single-scenario tests a suite name apart from the
// parameterised suites built on the same fixture.
class FormSubmitterTest : public SubmitFixture {};

TEST_F(FormSubmitterTest, CheckSubmitWebFilingAndResultQueryStoreTheSerialNumber)
{
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));

    // Check, submission and result query, in that order.
    EXPECT_EQ(element(captured(1), QStringLiteral("head/service/handler")), "Zarn.FormCheckDataService");
    EXPECT_EQ(element(captured(2), QStringLiteral("head/service/handler")), "Zarn.FormSubmitDataService");
    EXPECT_EQ(element(captured(3), QStringLiteral("head/service/handler")), "Zarn.FormData");
    EXPECT_EQ(element(captured(3), QStringLiteral("head/service/action")), "checkFormDataIsDoned");
    // An empty fourth capture shows that the run made no request beyond the three above.
    EXPECT_TRUE(captured(4).isEmpty());
    EXPECT_EQ(element(captured(1), QStringLiteral("body/request/nsrxx/ssq")), "2009");
    EXPECT_EQ(element(captured(1), QStringLiteral("head/user/loginName")), "demo");
    EXPECT_EQ(element(captured(3), QStringLiteral("body/request/formGUID")),
              formHelper->GetFormMD(source.FormID).GUID);
    EXPECT_EQ(element(captured(3), QStringLiteral("head/service/synchronize")), "true");

    // The fixture opened the package with its own codec and found the XML.
    EXPECT_EQ(backend->CapturedFile(QStringLiteral("package-1.xml")), source.FormXml);
    // The web filing step ran once, for this code, and reported success. ASSERT stops here because
    // the stored results below depend on that step.
    ASSERT_EQ(webFiling.Codes, QStringList{QStringLiteral("10101")});
    EXPECT_EQ(webFiling.Results, std::vector<bool>{true});

    // Filing changes the stored form and the open one together: the serial number is kept, the
    // submit flag drops to 0, the form is saved once and becomes read-only. The failure tests look
    // for the opposite.
    EXPECT_EQ(formHelper->GetFormMD(source.FormID).SBBH, "SB00004401");
    EXPECT_FALSE(source.Submittable);
    EXPECT_EQ(source.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), "0");
    EXPECT_EQ(source.Saves, 1);
    EXPECT_TRUE(source.ReadOnly);
    ASSERT_FALSE(watcher->Texts.isEmpty());
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("申报流水号：SB00004401")));
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("本次申报成功！")));
    // Comparing the whole vector shows that the console was closed once for all three steps, not
    // once per step.
    EXPECT_EQ(watcher->ClosedStates, std::vector<int>{scsFiled});
}

TEST_F(FormSubmitterTest, ConsoleTellsEachStepInTurn)
{
    auto submitter = makeSubmitter();
    ASSERT_TRUE(submitter->SubmitForm(false));
    ASSERT_EQ(watcher->Texts.size(), 1);
    // The whole list is compared, so a missing, extra or reordered line fails. Its 14 lines are 4
    // for the check, 3 for the submission and 5 for the result query, with a dashed line between
    // steps.
    EXPECT_EQ(watcher->Texts[0].split(QLatin1Char('\n')),
              QStringList({"申报检查服务初始化成功", "发送请求...", "正在进行申报检查...", "请求已成功处理。",
                           "-----------------------------------", "提交申报表服务初始化成功。", "发送请求...",
                           "请求已成功处理。", "-----------------------------------", "检查申报结果服务初始化成功。",
                           "发送请求...", "正在进行申报结果检查...", "本次申报成功！", "申报流水号：SB00004401"}));
}

TEST_F(FormSubmitterTest, ASubmittedFormIsNeverSubmittedAgain)
{
    auto submitter = makeSubmitter();
    ASSERT_TRUE(submitter->SubmitForm(false));
    // The second attempt is refused in a message box, which needs its answer before the call.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(submitter->SubmitForm(false));
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, "该报表已经成功申报，不允许再次申报！");
    EXPECT_EQ(shown->caption, "报表申报");
    // The first attempt used requests 1 to 3, so an empty fourth means the second sent nothing.
    // The package count of 1 shows that the refusal came before any package was built.
    EXPECT_TRUE(captured(4).isEmpty());
    EXPECT_EQ(source.PackagesBuilt, 1);
}

TEST_F(FormSubmitterTest, SubmissionBeanCarriesTheFormDataInOrder)
{
    // With this setting the submission is the first request, so captured(1) is the submission bean
    // and not the check.
    setFtConfig(QStringLiteral("0001"));
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    const QString bean = captured(1);
    EXPECT_EQ(element(bean, QStringLiteral("head/service/synchronize")), "true");
    EXPECT_EQ(element(bean, QStringLiteral("head/user/loginName")), "demo");
    EXPECT_EQ(element(bean, QStringLiteral("head/user/password")), "PW-STORED");
    EXPECT_EQ(element(bean, QStringLiteral("head/user/userType")), "2");
    // List comparison is sensitive to order and length, so this fixes the exact set of properties
    // as well as their sequence.
    EXPECT_EQ(propNames(bean, QStringLiteral("FormData")),
              QStringList({"formGUID", "pID", "bizDateBegin", "bizDateEnd", "versionNumber", "buildNumber",
                           "fileName", "formType", "modifiedDate", "fileContent", "pzzlDm"}));
    const TZarnFormMD form = formHelper->GetFormMD(source.FormID);
    // Takes the text up to the next tag. A property that is absent gives an empty string, which
    // fails against the non-empty values expected below.
    auto prop = [&](const QString& name) {
        const QRegularExpression re(QStringLiteral("<prop name=\"%1\">([^<]*)</prop>").arg(name));
        return re.match(bean).captured(1);
    };
    EXPECT_EQ(prop(QStringLiteral("formGUID")), form.GUID);
    EXPECT_EQ(prop(QStringLiteral("pID")), "110101000000001");
    EXPECT_EQ(prop(QStringLiteral("bizDateBegin")), "2009-01-01");
    EXPECT_EQ(prop(QStringLiteral("bizDateEnd")), "2009-12-31");
    EXPECT_EQ(prop(QStringLiteral("modifiedDate")), "2009-03-01");
    EXPECT_EQ(prop(QStringLiteral("fileName")), form.URL);
    EXPECT_EQ(prop(QStringLiteral("formType")), QString::number(typeId));
    EXPECT_EQ(prop(QStringLiteral("pzzlDm")), "10101");
    // The package as unpadded Base64: decoding and encoding again without
    // padding gives the same text.
    const QByteArray content = prop(QStringLiteral("fileContent")).toLatin1();
    EXPECT_FALSE(content.endsWith('='));
    // fromBase64() skips characters outside its alphabet, so decoding alone would accept stray
    // text; encoding again exposes it. Unpadded means that 16 bytes, for instance, give 22
    // characters and not 24.
    EXPECT_EQ(EncodeBase64(QByteArray::fromBase64(content)), content);
    EXPECT_EQ(QByteArray::fromBase64(content).size() % 8, 0);
    // Without the web filing step the form stays submittable.
    EXPECT_TRUE(webFiling.Codes.isEmpty());
    // The back end accepted the form, yet acceptance alone neither locks it nor gives it a serial
    // number.
    EXPECT_TRUE(source.Submittable);
    EXPECT_TRUE(formHelper->GetFormMD(source.FormID).SBBH.isEmpty());
}

TEST_F(FormSubmitterTest, CheckWarningAnsweredNoStopsThePipeline)
{
    setLoginName(QStringLiteral("check-warn"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    auto submitter = makeSubmitter();
    EXPECT_FALSE(submitter->SubmitForm(false));
    // The user's No ends in the same state as a refusal by the service. The state can still be
    // read after the watcher has closed the console.
    EXPECT_EQ(consoleState(), scsCheckRefused);
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, "本期收入为零，是否继续申报？");
    EXPECT_EQ(shown->caption, "申报检查");
    // The check was request 1, so an empty second capture means the form itself was not sent.
    EXPECT_TRUE(captured(2).isEmpty());
    ASSERT_FALSE(watcher->Texts.isEmpty());
    // The warning is kept in the console text as well as shown in the message box.
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("本期收入为零，是否继续申报？")));
}

TEST_F(FormSubmitterTest, CheckWarningAnsweredYesGoesOn)
{
    setLoginName(QStringLiteral("check-warn"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    // Yes lets the same run continue: the submission follows directly as request 2, without a
    // second check.
    EXPECT_EQ(element(captured(2), QStringLiteral("head/service/handler")), "Zarn.FormSubmitDataService");
}

struct FailureCase {
    const char* name;
    const char* loginName;  // the fixture's script
    // When true, the calls go to a free loopback port and not to the fixture, so loginName selects
    // no script.
    bool unreachable;
    // 800 ms is used with the slow scripts to force a timeout. The other rows allow 10 seconds, so
    // that they end by their reply and not by the clock.
    int timeoutMs;
    // Tells whether the back end took the form, not whether filing was confirmed: it is true in
    // the rows where only the result query fails.
    bool submitted;     // SubmitForm's result
    int finalState;     // the state the console was closed in
};

class SubmitFailureTest : public SubmitFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SubmitFailureTest, EndsInItsConsoleStateAndLeavesTheFormSubmittable)
{
    const FailureCase& c = GetParam();
    setLoginName(QString::fromLatin1(c.loginName));
    if (c.unreachable)
        useServiceUrl(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    auto submitter = makeSubmitter();
    submitter->TimeoutMs = c.timeoutMs;
    EXPECT_EQ(submitter->SubmitForm(false), c.submitted);
    // back() on an empty vector is undefined behaviour, so this has to stop the test and not
    // merely record a failure.
    ASSERT_FALSE(watcher->ClosedStates.empty());
    EXPECT_EQ(watcher->ClosedStates.back(), c.finalState);
    // Holds even in the rows where SubmitForm() returns true: without a confirmed result the form
    // is not locked, saved or numbered.
    EXPECT_TRUE(source.Submittable);
    EXPECT_FALSE(source.ReadOnly);
    EXPECT_EQ(source.Saves, 0);
    EXPECT_TRUE(formHelper->GetFormMD(source.FormID).SBBH.isEmpty());
}

// The state depends on the step and on the kind of failure. A check that is answered with a
// refusal ends in scsCheckRefused, but one without a usable answer ends in scsFailed. A failed
// submission is scsFailed in either case. At the result query a refusal gives scsFilingFailed,
// while garbage or a timeout gives scsResultQueryFailed.
const FailureCase kFailures[] = {
    {"CheckRefusedByService", "check-refused", false, 10000, false, scsCheckRefused},
    {"CheckNotPassed", "check-fail", false, 10000, false, scsCheckRefused},
    {"CheckGarbage", "check-garbage", false, 10000, false, scsFailed},
    {"CheckTimeout", "check-slow", false, 800, false, scsFailed},
    {"CheckUnreachable", "demo", true, 10000, false, scsFailed},
    {"SubmitRefused", "submit-refused", false, 10000, false, scsFailed},
    {"SubmitGarbage", "submit-garbage", false, 10000, false, scsFailed},
    {"SubmitTimeout", "submit-slow", false, 800, false, scsFailed},
    {"QueryRefused", "query-refused", false, 10000, true, scsFilingFailed},
    {"QueryGarbage", "query-garbage", false, 10000, true, scsResultQueryFailed},
    {"QueryTimeout", "query-slow", false, 800, true, scsResultQueryFailed},
};

// The first field becomes part of the test name, so it must be unique within the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Replies, SubmitFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The back end went away after a submission or before its result came back;
// then it is back. Whatever it did, the form is filed exactly once and its
// number comes from the result query.
struct UnansweredCase {
    const char* name;
    const char* loginName;  // the back end's script for the first attempt
    int timeoutMs;
    // True when the submission was accepted and only the result query failed; false when the
    // submission's own answer was missing.
    bool firstResult;       // SubmitForm's result the first time
    int firstState;         // the console state the first attempt ended in
    // One letter per call: C for the check, S for the submission, Q for the result query. The
    // calls of both attempts are joined without a mark between them.
    const char* calls;      // the services called over both attempts
};

class UnansweredSubmissionTest : public SubmitFixture, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(UnansweredSubmissionTest, TheNextSubmissionAsksFirstAndTheFormIsFiledOnce)
{
    const UnansweredCase& c = GetParam();
    setLoginName(QString::fromLatin1(c.loginName));
    auto submitter = makeSubmitter();
    submitter->TimeoutMs = c.timeoutMs;
    EXPECT_EQ(submitter->SubmitForm(false), c.firstResult);
    ASSERT_FALSE(watcher->ClosedStates.empty());
    EXPECT_EQ(watcher->ClosedStates.back(), c.firstState);
    EXPECT_TRUE(source.Submittable);
    // A value above 0 means that a submission still waits for its outcome. It is stored with the
    // form, which is how the next submitter learns of it.
    EXPECT_GT(formHelper->GetUnansweredSubmission(source.FormID), 0);

    // The editor closed meanwhile: a new submitter knows only what is stored.
    submitter.reset();
    setLoginName(QStringLiteral("demo"));
    // Cleared so that the exact comparison at the end covers the second attempt alone.
    watcher->ClosedStates.clear();
    submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));

    EXPECT_EQ(servicesCalled(), QLatin1String(c.calls));
    // Package files are numbered as the back end takes them. One without a second means it holds
    // the form once, even in the lost case, where the form was sent twice but taken only the
    // second time.
    EXPECT_FALSE(backend->CapturedFile(QStringLiteral("package-1.xml")).isEmpty());
    EXPECT_TRUE(backend->CapturedFile(QStringLiteral("package-2.xml")).isEmpty());
    EXPECT_EQ(formHelper->GetFormMD(source.FormID).SBBH, "SB00004401");
    EXPECT_FALSE(source.Submittable);
    EXPECT_TRUE(source.ReadOnly);
    EXPECT_EQ(source.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), "0");
    // -1 means that nothing is waiting: the confirmed result has settled the earlier submission.
    EXPECT_EQ(formHelper->GetUnansweredSubmission(source.FormID), -1);
    EXPECT_EQ(watcher->ClosedStates, std::vector<int>{scsFiled});
    ASSERT_FALSE(watcher->Texts.isEmpty());
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("申报流水号：SB00004401")));
}

// The second attempt starts with Q in each row. "CSQQ" splits into CSQ and Q, and "CSQ" into CS
// and Q: the query finds the form, so nothing is sent again. "CSQCSQ" splits into CS and QCSQ: the
// query finds none, and the full sequence runs.
const UnansweredCase kUnanswered[] = {
    // Taken, then the result query went unanswered: asked again, not sent.
    {"ResultQueryDropped", "query-droponce", 10000, true, scsResultQueryFailed, "CSQQ"},
    {"ResultQueryUnreadable", "query-garbage", 10000, true, scsResultQueryFailed, "CSQQ"},
    // Taken, and the submission's own answer never came (or came too late).
    {"SubmissionDropped", "submit-drop", 10000, false, scsFailed, "CSQ"},
    {"SubmissionUnreadable", "submit-garbage", 10000, false, scsFailed, "CSQ"},
    {"SubmissionAnsweredLate", "submit-slow", 800, false, scsFailed, "CSQ"},
    // Lost before the back end took it: it holds none, so the form goes again.
    {"SubmissionLost", "submit-lost", 10000, false, scsFailed, "CSQCSQ"},
};

INSTANTIATE_TEST_SUITE_P(BackEnds, UnansweredSubmissionTest, ::testing::ValuesIn(kUnanswered),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the form's account or its online login nothing goes out, not even
// the question about an earlier submission: the user is told what is
// missing, in the words the other service calls use.
struct MissingLoginCase {
    const char* name;
    const char* loginName;
    const char* password;
    // The account is deleted after its login has been written, so the deletion is what the user is
    // told about, although the login was complete.
    bool accountGone;
    bool earlierUnanswered;  // a submission whose answer never came waits
    const char* text;
};

class SubmitWithoutLoginTest : public SubmitFixture, public ::testing::WithParamInterface<MissingLoginCase> {};

TEST_P(SubmitWithoutLoginTest, NoSubmissionGoesOutWithoutTheLogin)
{
    const MissingLoginCase& c = GetParam();
    // Produces a waiting submission by a real run: the back end takes the form, but its first
    // result query is dropped.
    if (c.earlierUnanswered) {
        setLoginName(QStringLiteral("query-droponce"));
        ASSERT_TRUE(makeSubmitter()->SubmitForm(false));
        ASSERT_GT(formHelper->GetUnansweredSubmission(source.FormID), 0);
    }
    // Taken after the preparation above, so the comparisons below measure only the attempt under
    // test, whether or not earlier calls were made.
    const QString calls = servicesCalled();
    const int packages = source.PackagesBuilt;
    setLoginName(QString::fromUtf8(c.loginName));
    // Written straight to the account's row, and before the account may be deleted, while there is
    // still a row to change.
    tabledb::Query(dm->Database(), QStringLiteral("update Account set TaxpayerPWD=:p where ID=:id"))
        .bind(QStringLiteral("p"), QString::fromUtf8(c.password))
        .bind(QStringLiteral("id"), accountId)
        .exec();
    if (c.accountGone)
        accounts->DeleteAccount(accountId, true);
    // Forgets any box from the preparation, so the one examined below must come from this attempt.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    watcher->ClosedStates.clear();
    EXPECT_FALSE(makeSubmitter()->SubmitForm(false));
    EXPECT_EQ(servicesCalled(), calls);
    EXPECT_EQ(source.PackagesBuilt, packages);
    // The refusal comes as a message box alone; the watcher saw no console in a final state to
    // close.
    EXPECT_TRUE(watcher->ClosedStates.empty());
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->caption, "报表申报");
    EXPECT_EQ(shown->text, QString::fromUtf8(c.text));
    EXPECT_TRUE(source.Submittable);
    // The refusal must not discard the earlier submission, or a later attempt could send a form
    // that was already taken.
    if (c.earlierUnanswered)
        EXPECT_GT(formHelper->GetUnansweredSubmission(source.FormID), 0);
}

const char kNoLoginText[] =
    "当前企业帐号没有网上办税登录名或密码，不能联网申报。请先在“纳税人账户管理”中填写后再申报。";
const char kNoAccountText[] = "现在没有当前企业帐号，不能联网申报。请先在“纳税人账户管理”中选择或新建一个企业帐号。";

// A login name of two blanks counts as missing, just like an empty one. The last row repeats the
// first with an earlier submission waiting, to show that even the result query needs a login.
const MissingLoginCase kMissingLogins[] = {
    {"NoLoginName", "", "PW-STORED", false, false, kNoLoginText},
    {"BlankLoginName", "  ", "PW-STORED", false, false, kNoLoginText},
    {"NoPassword", "demo", "", false, false, kNoLoginText},
    {"AccountDeleted", "demo", "PW-STORED", true, false, kNoAccountText},
    {"NoLoginWhileAnEarlierAnswerIsAwaited", "", "PW-STORED", false, true, kNoLoginText},
};

INSTANTIATE_TEST_SUITE_P(Accounts, SubmitWithoutLoginTest, ::testing::ValuesIn(kMissingLogins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormSubmitterTest, WhileTheOutcomeStaysUnknownNothingIsSent)
{
    setLoginName(QStringLiteral("query-droponce"));
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    // SubmitForm() returned true because the form was taken, but its result is unknown. The rest
    // of the test depends on that starting point.
    ASSERT_EQ(watcher->ClosedStates.back(), scsResultQueryFailed);

    // The back end still does not answer the result query: nothing goes.
    setLoginName(QStringLiteral("query-garbage"));
    // False although the first attempt gave true: this time only the question went out, and no
    // form was submitted.
    EXPECT_FALSE(submitter->SubmitForm(false));
    EXPECT_EQ(watcher->ClosedStates.back(), scsResultQueryFailed);
    // The first attempt made CSQ and the second a single Q, so neither the check nor the
    // submission was repeated.
    EXPECT_EQ(servicesCalled(), QStringLiteral("CSQQ"));
    EXPECT_TRUE(source.Submittable);
    EXPECT_GT(formHelper->GetUnansweredSubmission(source.FormID), 0);
    // Still 1: the query comes before a package is built, so an unknown outcome costs no second
    // package.
    EXPECT_EQ(source.PackagesBuilt, 1);

    // It answers that it holds none (say, the filing was withdrawn): the form
    // goes again.
    setLoginName(QStringLiteral("query-refused"));
    // A refusal is a definite answer, unlike garbage or silence, so it frees the form to go again.
    // The result is true although the final query of this run is refused too, since the submission
    // itself was accepted.
    EXPECT_TRUE(submitter->SubmitForm(false));
    // The three attempts read CSQ, Q and QCSQ: the last one asks first, learns that nothing is
    // held and then runs all the steps.
    EXPECT_EQ(servicesCalled(), QStringLiteral("CSQQQCSQ"));
    EXPECT_EQ(source.PackagesBuilt, 2);
}

// A back end that takes the connection and never answers: the user cancels
// from the console; the request is abandoned and the form stays as it was.
struct HungCase {
    const char* name;
    const char* loginName;
    const char* heldFile;  // the back end's capture that shows the step is held
    bool result;           // SubmitForm's result
    int cancelledState;
    // False for the check, since the form had not been sent when that step was cancelled; true
    // once the back end has taken it.
    bool unanswered;      // the submission's outcome is unknown afterwards
};

class HungBackEndTest : public SubmitFixture, public ::testing::WithParamInterface<HungCase> {};

TEST_P(HungBackEndTest, CancelledFromTheConsole)
{
    const HungCase& c = GetParam();
    setLoginName(QString::fromLatin1(c.loginName));
    auto submitter = makeSubmitter();
    // Only the cancellation can end the call before the test's own limit.
    submitter->TimeoutMs = 600000;
    {
        // Waiting for the capture makes sure that the intended step is the one cancelled, not an
        // earlier one. The block ends the canceller's life before the second submission: the
        // capture would still be there, so it would cancel that run as well.
        ConsoleCanceller canceller(
            [&] { return !backend->CapturedFile(QString::fromLatin1(c.heldFile)).isEmpty(); });
        EXPECT_EQ(submitter->SubmitForm(false), c.result);
        // The canceller looks every 10 ms and would press again while the console is busy and the
        // button visible. A count of 1 shows that the first press was enough.
        EXPECT_EQ(canceller.Presses, 1);
    }
    ASSERT_FALSE(watcher->ClosedStates.empty());
    EXPECT_EQ(watcher->ClosedStates.back(), c.cancelledState);
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("请求已取消。")));
    // isHidden() asks about the button itself. With the console closed, isVisible() would be false
    // for a button that had never been hidden.
    EXPECT_TRUE(TZarnServiceCommonUI::Instance().Console()->btnCancel()->isHidden());
    EXPECT_TRUE(source.Submittable);
    EXPECT_FALSE(source.ReadOnly);
    EXPECT_EQ(source.Saves, 0);
    EXPECT_TRUE(formHelper->GetFormMD(source.FormID).SBBH.isEmpty());
    // Compares two truth values, so the test fails both when a waiting submission is lost and when
    // one is recorded without cause.
    EXPECT_EQ(formHelper->GetUnansweredSubmission(source.FormID) > 0, c.unanswered);
    // Freeing the submitter ends the abandoned worker at once.
    submitter.reset();

    // The back end answers again: the form is filed once.
    setLoginName(QStringLiteral("demo"));
    submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    EXPECT_EQ(formHelper->GetFormMD(source.FormID).SBBH, "SB00004401");
    // The form was taken once in total: by the first attempt if that got past the check, otherwise
    // by the second.
    EXPECT_TRUE(backend->CapturedFile(QStringLiteral("package-2.xml")).isEmpty());
}

// The held file follows the order of requests: 1.xml is the check and 3.xml the result query. For
// the submission it is the opened package, which shows that the form was taken and not just that a
// request arrived.
const HungCase kHung[] = {
    {"Check", "check-hang", "1.xml", false, scsFailed, false},
    // Cancelled once the back end has taken the form.
    {"Submission", "submit-hang", "package-1.xml", false, scsFailed, true},
    {"ResultQuery", "query-hang", "3.xml", true, scsResultQueryFailed, true},
};

INSTANTIATE_TEST_SUITE_P(Steps, HungBackEndTest, ::testing::ValuesIn(kHung),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormSubmitterTest, RefusedSubmissionShowsTheReplyMessage)
{
    setLoginName(QStringLiteral("submit-refused"));
    auto submitter = makeSubmitter();
    EXPECT_FALSE(submitter->SubmitForm(false));
    ASSERT_FALSE(watcher->Texts.isEmpty());
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("申报期已过，不能申报")));
    // Text from the start of the step is still there next to the refusal, so messages are added to
    // the console and do not replace earlier ones.
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("提交申报表服务初始化成功。")));
}

TEST_F(FormSubmitterTest, AnUnreachableServiceIsToldInTheConsole)
{
    // A free port on loopback plays the unreachable service without depending on any outside
    // network.
    useServiceUrl(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    auto submitter = makeSubmitter();
    EXPECT_FALSE(submitter->SubmitForm(false));
    ASSERT_FALSE(watcher->Texts.isEmpty());
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("网络连接失败，请检查网络设置或稍候再试")))
        << watcher->Texts.last().toStdString();
    // The return never reached the check: the console does not say it failed one.
    EXPECT_FALSE(watcher->Texts.last().contains(QStringLiteral("申报检查不通过！"))) << watcher->Texts.last().toStdString();
}

TEST_F(FormSubmitterTest, WithoutCheckFlagTheFormGoesStraightToSubmission)
{
    // Unlike "0001" in the bean tests, this setting is followed by a result query, so the two
    // requests expected are submission and query, with no check before them.
    setFtConfig(QStringLiteral("000101"));
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    EXPECT_EQ(element(captured(1), QStringLiteral("head/service/handler")), "Zarn.FormSubmitDataService");
    EXPECT_EQ(element(captured(2), QStringLiteral("head/service/handler")), "Zarn.FormData");
}

struct FindingsCase {
    const char* name;
    // 0 means checked without findings, a positive number counts them, and -1 means the form was
    // never checked.
    int findings;
    const char* submitInvalidData;
    // NoButton marks a row in which no box is expected, so no answer is prepared.
    QMessageBox::StandardButton answer;
    bool allowed;
    // Empty when no message box may appear at all.
    const char* message;
};

class FindingsTest : public SubmitFixture, public ::testing::WithParamInterface<FindingsCase> {};

TEST_P(FindingsTest, DecideWhetherTheFormMayGo)
{
    const FindingsCase& c = GetParam();
    source.Findings = c.findings;
    source.Properties[QStringLiteral("FORM.SUBMITINVALIDDATA")] = QString::fromLatin1(c.submitInvalidData);
    if (c.answer != QMessageBox::NoButton)
        ZarnMessageBox::SetNextAnswer(c.answer);
    auto submitter = makeSubmitter();
    // Only the decision is tested: CheckCanSubmit() is called on its own, and SubmitForm() is not
    // involved.
    EXPECT_EQ(submitter->CheckCanSubmit(), c.allowed);
    const auto shown = ZarnMessageBox::LastShown();
    // Tests the first character, not the pointer: "" is a valid pointer to a terminating zero, so
    // it takes the else branch.
    if (*c.message) {
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->text, QString::fromUtf8(c.message));
    } else {
        EXPECT_FALSE(shown.has_value());
    }
}

const char kAsk[] = "报表有审核问题，可能不能正常申报，建议您按照审核问题说明修改后再行申报。\r\n是否仍然继续申报？";
const char kRefuse[] = "报表有审核问题，不能进行申报。请按照审核问题说明修改后再行申报。";

// With findings, the property decides: "1" asks the user, whose answer is the result, and "2"
// refuses outright. Blanks around the value are ignored, so " 1 " asks as well. A form never
// checked is refused with the same text as one with findings.
const FindingsCase kFindings[] = {
    {"NoFindings", 0, "", QMessageBox::NoButton, true, ""},
    {"FindingsAllowedWithBlanksYes", 2, " 1 ", QMessageBox::Yes, true, kAsk},
    {"FindingsAllowedNo", 2, "1", QMessageBox::No, false, kAsk},
    {"FindingsRefused", 2, "2", QMessageBox::Ok, false, kRefuse},
    {"NeverCheckedRefused", -1, "", QMessageBox::Ok, false, kRefuse},
};

INSTANTIATE_TEST_SUITE_P(Findings, FindingsTest, ::testing::ValuesIn(kFindings),
                         [](const auto& info) { return std::string(info.param.name); });

// A certificate that signs by naming what it signed.
class NamingPrincipal : public TZarnPrincipal {
public:
    NamingPrincipal()
    {
        certificateDN_ = QStringLiteral("CN=demo");
        certificateSN_ = QStringLiteral("0A1B");
    }
    QString Sign(const QString& content, const QString& signer) override
    {
        // Content is cut to 12 characters so that signing a whole form stays short. "demo" and
        // "PW-STORED" fit, so they appear in full in the signatures expected below.
        return QStringLiteral("sig(%1,%2)").arg(content.left(12), signer);
    }
};

// Serves two opposite tests: with certificates checked, its exception must stop the call; without,
// a submission that succeeds proves that Sign() was not called.
class BrokenPrincipal : public TZarnPrincipal {
public:
    QString Sign(const QString&, const QString&) override { throw TZarnException(QStringLiteral("证书不可用")); }
};

TEST_F(FormSubmitterTest, SignedBeansCarryTheSignaturesWhenCertificatesAreChecked)
{
    // The setting is changed in storage, so config->Load() has to follow before the submitter can
    // see it.
    setRow(0, QStringLiteral("SYSTEM.CHECKCA"), QStringLiteral("1"), QString());
    config->Load();
    TZarnPrincipal::RegisterClass([] { return std::make_unique<NamingPrincipal>(); });
    setFtConfig(QStringLiteral("0001"));
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    const QString bean = captured(1);
    // The dot does not match a line break, so the user block has to be on a single line in the
    // captured text.
    const QRegularExpression user(QStringLiteral("<user>(.*)</user>"));
    const QString header = user.match(bean).captured(1);
    const qsizetype login = header.indexOf(QLatin1String("<signedLoginName>sig(demo,demo)</signedLoginName>"));
    const qsizetype password = header.indexOf(QLatin1String("<signedPassword>sig(PW-STORED,demo)</signedPassword>"));
    const qsizetype dn = header.indexOf(QLatin1String("<cadn>CN=demo</cadn>"));
    const qsizetype sn = header.indexOf(QLatin1String("<casn>0A1B</casn>"));
    // indexOf() gives -1 for text that is absent, and -1 is greater than no result it can return.
    // The chain therefore proves that each signed piece is present as well as in order.
    EXPECT_GT(login, header.indexOf(QLatin1String("<userType>")));
    EXPECT_GT(password, login);
    EXPECT_GT(dn, password);
    EXPECT_GT(sn, dn);
    EXPECT_TRUE(header.endsWith(QLatin1String("<casn>0A1B</casn>"))) << header.toStdString();
    const QStringList props = propNames(bean, QStringLiteral("FormData"));
    // One more than the 11 properties of the unsigned bean; the addition is signedFormXml. mid(9)
    // takes the last three, which places it between fileContent and pzzlDm.
    ASSERT_EQ(props.size(), 12);
    EXPECT_EQ(props.mid(9), QStringList({"fileContent", "signedFormXml", "pzzlDm"}));
}

TEST_F(FormSubmitterTest, SigningFailureStopsTheCallBeforeAnythingIsSent)
{
    setRow(0, QStringLiteral("SYSTEM.CHECKCA"), QStringLiteral("1"), QString());
    config->Load();
    TZarnPrincipal::RegisterClass([] { return std::make_unique<BrokenPrincipal>(); });
    auto submitter = makeSubmitter();
    // The exception passes through SubmitForm() to its caller and is not turned into a console
    // state, so a caller has to be ready to catch it.
    EXPECT_THROW(submitter->SubmitForm(false), TZarnException);
    EXPECT_TRUE(captured(1).isEmpty());
    EXPECT_TRUE(source.Submittable);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // Here the same failure is handled inside the call: the user sees the exception's text in a
    // message box and the result is false.
    EXPECT_FALSE(submitter->QuerySubmitResult());
    EXPECT_TRUE(captured(1).isEmpty());
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, "证书不可用");
}

TEST_F(FormSubmitterTest, UnsignedWhenCertificatesAreNotChecked)
{
    TZarnPrincipal::RegisterClass([] { return std::make_unique<BrokenPrincipal>(); });
    setFtConfig(QStringLiteral("0001"));
    auto submitter = makeSubmitter();
    EXPECT_TRUE(submitter->SubmitForm(false));
    // One word covers signedLoginName, signedPassword and signedFormXml, so neither the header nor
    // the form data may carry a signature.
    EXPECT_FALSE(captured(1).contains(QLatin1String("signed")));
}

TEST_F(FormSubmitterTest, IncomeTaxVariantAddsEmptyCheckParameters)
{
    // Built directly, since this test needs the variant class and its BuildCheckBean().
    TZarnEitFormSubmitter submitter(source, *accounts, *formHelper, *config, TZarnPrincipal::Instance());
    const std::unique_ptr<TZarnCommonXmlBean> bean = submitter.BuildCheckBean();
    EXPECT_EQ(bean->Service.Handler, "Zarn.FormCheckDataService");
    EXPECT_EQ(bean->Request.RawXml, source.RegionText);
    // Together with the loop this fixes the exact set: five parameters, each present under its
    // name and each empty. count() tells an empty parameter from an absent one.
    ASSERT_EQ(bean->Request.Params.size(), 5u);
    for (const char* name : {"pzzl_dm", "nsrsbh", "sssqq", "sjynsdse", "bqytbsdse"}) {
        ASSERT_EQ(bean->Request.Params.count(QByteArray(name)), 1u) << name;
        EXPECT_TRUE(bean->Request.GetParam(QString::fromLatin1(name)).isEmpty());
    }
    // The same check goes to the back end.
    submitter.SetWebFilingStep(&webFiling);
    EXPECT_TRUE(submitter.SubmitForm(false));
    // The taxpayer number travels in the nsrxx part of the request body, even though the parameter
    // of the same name, nsrsbh, is empty.
    EXPECT_EQ(element(captured(1), QStringLiteral("body/request/nsrxx/nsrsbh")), "110101000000001");
}

} // namespace
