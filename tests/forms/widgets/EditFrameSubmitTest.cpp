// The whole road of a return through the editing frame: the demo quarterly
// income-tax return installed in an account, opened in the frame, filled in
// through the frame, saved and checked, then filed with the back-end fixture
// on loopback while the real service console is shown modally (offscreen).

#include "CellAddress.h"
#include "FormFileRoutines.h"
#include "DemoQuarter.h"
#include "EditFrameFixture.h"
#include "GbkCodec.h"
#include "ServerProcess.h"
#include "SubmitFixture.h"
#include "TAccountDM.h"
#include "TEditFrameEit.h"
#include "TOSCUConsoleForm.h"
#include "TOSCUGetPasswordDialog.h"
#include "TZarnAccountHelper.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnDataServiceSubmission.h"
#include "TZarnEditFrame.h"
#include "TZarnEitFormSubmitter.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnPrincipal.h"
#include "TZarnServiceCommonUI.h"
#include "TZarnFormHelper.h"
#include "TZarnTemplateHelpers.h"
#include "TableQuery.h"
#include "TableValues.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr qint32 kQuarterlyType = 1;  // the seeded form type of demo-income-tax
constexpr int kMain = demo_quarter::kMainSheet;
constexpr int kIncome = demo_quarter::kIncomeSheet;
const char kTaxKey[] = "TaxKey01";

// The bean readers of the submission tests.
struct BeanText : SubmitFixture {
    using SubmitFixture::element;
    using SubmitFixture::propNames;
};

class EditFrameSubmitTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        TZarnSytemConfig::SetInstance(config.get());
        backend = std::make_unique<BackendServer>(QString::fromLatin1(kTaxKey));
        setRow(0, QStringLiteral("TAX.ENCRYPTPSW"), QString::fromLatin1(kTaxKey), QString());
        setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), backend->BaseUrl() + QStringLiteral("/zarn"), QString());
        config->Load();

        UseAccount(QStringLiteral("A&B<C>"), QStringLiteral("91440300MA5F0XYZ1K"), QStringLiteral("demo"),
                   QStringLiteral("PW-STORED"));
        accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                                 QStringLiteral("2"));

        watcher = std::make_unique<ConsoleWatcher>();
    }

    void TearDown() override
    {
        frame.reset();
        // The frame's submitter held the principal registered by a test.
        TZarnPrincipal::UnregisterClass();
        watcher.reset();
        TZarnSytemConfig::SetInstance(nullptr);
        EditFrameFixture::TearDown();
    }

    // The seeded quarterly type with the given options, and a new form of the
    // first quarter of 2026 written from its template into the account's folder.
    void installReturn(const QString& ftConfig)
    {
        tabledb::Query(dm->Database(), QStringLiteral("update FormType set FtConfig=:f where ID=:i"))
            .bind(QStringLiteral("f"), ftConfig)
            .bind(QStringLiteral("i"), kQuarterlyType)
            .exec();
        formType = formHelper->GetFormType(kQuarterlyType);
        ASSERT_EQ(formType.TemplateURL, QStringLiteral("demo-income-tax.zfd"));

        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/demo-income-tax.xlsx"), source);
        TZarnFormMD form;
        form.AccountID = accountId;
        form.FormType = kQuarterlyType;
        form.URL = QStringLiteral("QYSDS_YJ_A_20260101_20260331_090000.zfd");
        form.Version = formType.Version;
        form.Build = formType.Build;
        form.BizDateBegin = date(2026, 1, 1);
        form.BizDateEnd = date(2026, 3, 31);
        form.CreateDate = form.ModifiedDate = QDateTime(QDate(2026, 4, 10), QTime(9, 0));
        formId = formHelper->InsertForm(form, QStringLiteral("op1"));
        formMD = formHelper->GetFormMD(formId);
        fileName = writeFormFile(source, formMD.URL);
    }

    template <typename Frame = TZarnEditFrame>
    TZarnEditFrame& openFrame()
    {
        makeFrame<Frame>(true);
        frame->SetWebFilingStep(&webFiling);
        frame->SetActive(true);
        return *frame;
    }

    void reopen()
    {
        frame->SetActive(false);
        frame->SetActive(true);
    }

    QString shown(int sheet, const QString& cell)
    {
        int col = 0, row = 0;
        workbook::parseCellName(cell, &col, &row);
        return frame->Book().displayText(sheet, col, row);
    }

    QStringList logRows()
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select SheetName, CellXY, OldValue, NewValue, EditOr "
                                                        "from t_CellValueEdit_Log where FormUrl=:u order by rowid"));
        q.bind(QStringLiteral("u"), formMD.URL);
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString()}
                        .join(QLatin1Char('|'));
        return rows;
    }

    void setLoginName(const QString& loginName)
    {
        accounts->UpdateAccount(accountId, QStringLiteral("A&B<C>"), QStringLiteral("0"), loginName,
                                QStringLiteral("PW-STORED"), QStringLiteral("91440300MA5F0XYZ1K"));
    }

    QString captured(int n) const { return gbk::Decode(backend->CapturedBean(n)); }
    static QString handler(const QString& bean)
    {
        return BeanText::element(bean, QStringLiteral("head/service/handler"));
    }
    QString storedSBBH() const { return formHelper->GetFormMD(formId).SBBH; }
    // op1's right on the return's type and period.
    void grantRight(int rightSet)
    {
        tabledb::Query(dm->Database(), QStringLiteral("insert into UserFormRight (ID, UserID, Name, TaxID, BizDateBegin, "
                                                      "BizDateEnd, RightSet) values (1, 'op1', :n, '', :b, :e, :r)"))
            .bind(QStringLiteral("n"), formType.Name)
            .bind(QStringLiteral("b"), DateTimeValue(formMD.BizDateBegin))
            .bind(QStringLiteral("e"), DateTimeValue(formMD.BizDateEnd))
            .bind(QStringLiteral("r"), rightSet)
            .exec();
    }

    std::unique_ptr<BackendServer> backend;
    ClosingWebFiling webFiling;
    std::unique_ptr<ConsoleWatcher> watcher;
};

// Online submission, pre-submission check and the web filing window.
const QString kWholeRoad = QStringLiteral("10111100");

TEST_F(EditFrameSubmitTest, FilledSavedCheckedAndFiledThroughTheFrame)
{
    installReturn(kWholeRoad);
    TZarnEditFrame& f = openFrame();
    ASSERT_TRUE(f.Loaded());
    ASSERT_TRUE(f.CanSubmit());
    EXPECT_EQ(f.FindingsCount(), 0);

    // A negative main income is a finding, and a form with findings is refused
    // before anything is sent (the template does not allow it).
    demo_quarter::Fill(f);
    f.ActivateSheet(f.FindSheetPosition(kIncome));
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("-1200000")));
    ASSERT_TRUE(f.SaveForm());
    EXPECT_FALSE(f.Modified());
    // It also turns the profit negative and the tax paid above the tax due.
    QStringList findings = f.FindingKeys();
    findings.sort();
    EXPECT_EQ(findings, QStringList({QStringLiteral("0_2_20"), QStringLiteral("0_2_9"), QStringLiteral("1_2_2")}));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(f.SubmitForm(false));
    auto box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, QStringLiteral("报表有审核问题，不能进行申报。请按照审核问题说明修改后再行申报。"));
    EXPECT_TRUE(captured(1).isEmpty());

    // Corrected and saved: no findings, and every edit is in the log.
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C3"), QStringLiteral("1200000")));
    ASSERT_TRUE(f.SaveForm());
    EXPECT_EQ(f.FindingsCount(), 0);
    EXPECT_EQ(shown(kMain, QStringLiteral("C10")), QStringLiteral("310,000.00"));
    EXPECT_EQ(shown(kMain, QStringLiteral("C22")), QStringLiteral("62,500.00"));
    const QStringList log = logRows();
    // One row per edited cell and save: seven cells, then C3 again.
    EXPECT_EQ(log.size(), 8) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("附表一|C3|1,200,000.00|-1,200,000.00|op1")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("附表一|C3|-1,200,000.00|1,200,000.00|op1")));
    EXPECT_TRUE(log.contains(QStringLiteral("主表|C21||15,000.00|op1")));

    ZarnMessageBox::ClearLastShown();
    ASSERT_TRUE(f.SubmitForm(false));
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());

    // Check, submission, result query, in that order, with the frame's form.
    EXPECT_EQ(handler(captured(1)), QStringLiteral("Zarn.FormCheckDataService"));
    EXPECT_EQ(BeanText::element(captured(1), QStringLiteral("body/request/sbjcRequest/nsrmc")),
              QStringLiteral("A&B<C>"));
    EXPECT_EQ(BeanText::element(captured(1), QStringLiteral("body/request/sbjcRequest/lrze")),
              QStringLiteral("310000.00"));
    EXPECT_EQ(handler(captured(2)), QStringLiteral("Zarn.FormSubmitDataService"));
    EXPECT_EQ(handler(captured(3)), QStringLiteral("Zarn.FormData"));
    EXPECT_EQ(BeanText::element(captured(3), QStringLiteral("body/request/formGUID")), formMD.GUID);
    EXPECT_TRUE(captured(4).isEmpty());
    const QStringList props = BeanText::propNames(captured(2), QStringLiteral("FormData"));
    EXPECT_EQ(props.last(), QStringLiteral("pzzlDm"));
    EXPECT_TRUE(captured(2).contains(QStringLiteral("<prop name=\"pzzlDm\">10104</prop>")));
    EXPECT_TRUE(captured(2).contains(QStringLiteral("<prop name=\"bizDateEnd\">2026-03-31</prop>")));
    // The fixture opened the package with its own codec: the frame's data
    // sheet, and nothing else.
    const QString package = gbk::Decode(backend->CapturedFile(QStringLiteral("package-1.xml")));
    EXPECT_EQ(backend->CapturedFile(QStringLiteral("package-1.entries")),
              QFileInfo(formMD.URL).completeBaseName().toUtf8() + ".xml\n");
    EXPECT_TRUE(package.contains(QStringLiteral("<nsrmc>A&amp;B&lt;C&gt;</nsrmc>"))) << package.toStdString();
    EXPECT_TRUE(package.contains(QStringLiteral("<nsrsbh>91440300MA5F0XYZ1K</nsrsbh>")));

    // The web filing window closed and its result query stored the number.
    EXPECT_EQ(webFiling.Codes, QStringList{QStringLiteral("10104")});
    EXPECT_EQ(webFiling.Results, std::vector<bool>{true});
    EXPECT_EQ(storedSBBH(), QStringLiteral("SB00004401"));
    EXPECT_EQ(watcher->ClosedStates, std::vector<int>{scsFiled});
    ASSERT_FALSE(watcher->Texts.isEmpty());
    EXPECT_TRUE(watcher->Texts.last().contains(QStringLiteral("申报流水号：SB00004401")));

    // Filed: not submittable, read-only, saved so.
    EXPECT_FALSE(f.CanSubmit());
    EXPECT_TRUE(f.IsReadOnly());
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(f.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("0"));

    // Reloaded from the file, the form stays filed and is refused again. (Its
    // protection on reload follows the operator's right: see below.)
    reopen();
    ASSERT_TRUE(f.Loaded());
    EXPECT_FALSE(f.CanSubmit());
    EXPECT_EQ(f.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("0"));
    EXPECT_EQ(shown(kMain, QStringLiteral("C21")), QStringLiteral("15,000.00"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(f.SubmitForm(false));
    box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, QStringLiteral("该报表已经成功申报，不允许再次申报！"));
    EXPECT_EQ(box->caption, QStringLiteral("报表申报"));
    EXPECT_TRUE(captured(4).isEmpty());
}

TEST_F(EditFrameSubmitTest, ReloadedFiledFormIsReadOnlyForAnOperatorWithoutFullRight)
{
    installReturn(kWholeRoad);
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    ASSERT_TRUE(f.SubmitForm(false));
    ASSERT_EQ(storedSBBH(), QStringLiteral("SB00004401"));
    // The loader opens a form for editing only for an operator whose right is
    // exactly 1 (the default without a right row); any other right leaves a
    // filed form read-only.
    grantRight(2);
    reopen();
    EXPECT_FALSE(f.CanSubmit());
    EXPECT_TRUE(f.IsReadOnly());
}

// A user who may only read the return is refused its filing before anything
// goes out: the filed mark could not be stored, and the return would stay
// open to a second filing.
TEST_F(EditFrameSubmitTest, AUserWhoMayOnlyReadTheReturnCannotFileIt)
{
    installReturn(kWholeRoad);
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    grantRight(0);
    reopen();
    ASSERT_TRUE(f.CanSubmit());
    for (const auto& [road, filed] : {std::pair{"before asking", std::function<bool()>([&] { return f.CheckSubmitBeforeAsking(); })},
                                      std::pair{"filing", std::function<bool()>([&] { return f.SubmitForm(false); })}}) {
        SCOPED_TRACE(road);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        EXPECT_FALSE(filed());
        const auto box = ZarnMessageBox::LastShown();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, TZarnFormHelper::kReadOnlyWriteRefusal);
        EXPECT_EQ(box->caption, QStringLiteral("报表申报"));
    }
    EXPECT_TRUE(backend->CapturedBean(1).isEmpty());  // nothing went out
    EXPECT_TRUE(f.CanSubmit());
    EXPECT_EQ(storedSBBH(), QString());
}

TEST_F(EditFrameSubmitTest, SeededOptionsFileWithoutTheWebFilingWindow)
{
    // The seed's options: checked and submitted, no web filing page, so no
    // result query and the form stays submittable.
    installReturn(QStringLiteral("10111000"));
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    EXPECT_TRUE(f.SubmitForm(false));
    EXPECT_EQ(handler(captured(1)), QStringLiteral("Zarn.FormCheckDataService"));
    EXPECT_EQ(handler(captured(2)), QStringLiteral("Zarn.FormSubmitDataService"));
    EXPECT_TRUE(captured(3).isEmpty());
    EXPECT_TRUE(webFiling.Codes.isEmpty());
    EXPECT_TRUE(f.CanSubmit());
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_TRUE(storedSBBH().isEmpty());
}

TEST_F(EditFrameSubmitTest, CheckWarningAnsweredNoStopsBeforeSubmission)
{
    installReturn(kWholeRoad);
    setLoginName(QStringLiteral("check-warn"));
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(f.SubmitForm(false));
    EXPECT_EQ(TZarnServiceCommonUI::Instance().GetConsoleStatus(-1), scsCheckRefused);
    EXPECT_EQ(watcher->ClosedStates, std::vector<int>{scsCheckRefused});
    const auto box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, QStringLiteral("申报检查"));
    EXPECT_EQ(handler(captured(1)), QStringLiteral("Zarn.FormCheckDataService"));
    EXPECT_TRUE(captured(2).isEmpty());
    EXPECT_TRUE(f.CanSubmit());
}

struct FailureCase {
    const char* name;
    const char* loginName;  // the fixture's script
    bool submitted;         // SubmitForm's result
    int finalState;         // the state the console was closed in
};

class EditFrameSubmitFailureTest : public EditFrameSubmitTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EditFrameSubmitFailureTest, EndsInItsConsoleStateAndTheFormStaysSubmittable)
{
    const FailureCase& c = GetParam();
    installReturn(kWholeRoad);
    setLoginName(QString::fromLatin1(c.loginName));
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    EXPECT_EQ(f.SubmitForm(false), c.submitted);
    ASSERT_FALSE(watcher->ClosedStates.empty());
    EXPECT_EQ(watcher->ClosedStates.back(), c.finalState);
    EXPECT_TRUE(f.CanSubmit());
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_TRUE(storedSBBH().isEmpty());
    reopen();
    EXPECT_TRUE(f.CanSubmit());
    EXPECT_EQ(f.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("1"));
}

const FailureCase kFailures[] = {
    {"CheckNotPassed", "check-fail", false, scsCheckRefused},
    {"SubmitRefused", "submit-refused", false, scsFailed},
    {"QueryGarbage", "query-garbage", true, scsResultQueryFailed},
    {"QueryRefused", "query-refused", true, scsFilingFailed},
};

INSTANTIATE_TEST_SUITE_P(Replies, EditFrameSubmitFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The back end took the return and then went away: its result query failed,
// or it never answered and the user cancelled from the console. The form is
// as it was; closed and opened again, 联网申报 asks the back end first and
// takes the filing from its answer instead of sending the return twice.
struct UnansweredCase {
    const char* name;
    const char* loginName;  // the back end's script for the first attempt
    const char* heldFile;   // cancel once the back end captured it; none: no cancel
    int firstState;         // the console state the first attempt ended in
};

class EditFrameUnansweredTest : public EditFrameSubmitTest, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(EditFrameUnansweredTest, TheReopenedFormIsFiledOnceFromTheResultQuery)
{
    const UnansweredCase& c = GetParam();
    installReturn(kWholeRoad);
    setLoginName(QString::fromLatin1(c.loginName));
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    // Only the cancellation can end a held call before the test's own limit.
    f.Submitter().TimeoutMs = 600000;
    std::unique_ptr<ConsoleCanceller> canceller;
    if (c.heldFile)
        canceller = std::make_unique<ConsoleCanceller>(
            [&] { return !backend->CapturedFile(QString::fromLatin1(c.heldFile)).isEmpty(); });
    f.SubmitForm(false);
    if (canceller) {
        EXPECT_EQ(canceller->Presses, 1);
    }
    canceller.reset();
    ASSERT_FALSE(watcher->ClosedStates.empty());
    EXPECT_EQ(watcher->ClosedStates.back(), c.firstState);
    EXPECT_TRUE(f.CanSubmit());
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(storedSBBH().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    file.close();

    // The editor closed and opened again; the back end answers again.
    frame.reset();
    setLoginName(QStringLiteral("demo"));
    watcher->ClosedStates.clear();
    TZarnEditFrame& reopened = openFrame();
    ASSERT_TRUE(reopened.CanSubmit());
    EXPECT_TRUE(reopened.SubmitForm(false));
    EXPECT_EQ(handler(captured(1)), QStringLiteral("Zarn.FormCheckDataService"));
    EXPECT_EQ(handler(captured(2)), QStringLiteral("Zarn.FormSubmitDataService"));
    const int asked = c.firstState == scsResultQueryFailed ? 4 : 3;
    EXPECT_EQ(handler(captured(asked)), QStringLiteral("Zarn.FormData"));
    EXPECT_TRUE(captured(asked + 1).isEmpty());
    EXPECT_TRUE(backend->CapturedFile(QStringLiteral("package-2.xml")).isEmpty());
    EXPECT_EQ(storedSBBH(), QStringLiteral("SB00004401"));
    EXPECT_EQ(watcher->ClosedStates, std::vector<int>{scsFiled});
    EXPECT_FALSE(reopened.CanSubmit());
    EXPECT_TRUE(reopened.IsReadOnly());
    EXPECT_EQ(reopened.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("0"));
}

const UnansweredCase kUnanswered[] = {
    {"ResultQueryDropped", "query-droponce", nullptr, scsResultQueryFailed},
    {"HungSubmissionCancelled", "submit-hang", "package-1.xml", scsFailed},
};

INSTANTIATE_TEST_SUITE_P(BackEnds, EditFrameUnansweredTest, ::testing::ValuesIn(kUnanswered),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditFrameSubmitTest, IncomeTaxFrameFilesThroughItsOwnPipeline)
{
    installReturn(kWholeRoad);
    TZarnEditFrame& f = openFrame<TEditFrameEit>();
    demo_quarter::Fill(f);
    ASSERT_TRUE(f.SaveForm());
    auto* submitter = dynamic_cast<TZarnEitFormSubmitter*>(&f.Submitter());
    ASSERT_NE(submitter, nullptr);
    const std::unique_ptr<TZarnCommonXmlBean> check = submitter->BuildCheckBean();
    EXPECT_EQ(check->Request.RawXml, f.GetRegionText(QStringLiteral("CR_REQ_XML_PRE_SUB")));
    EXPECT_EQ(check->Request.Params.size(), 5u);
    EXPECT_TRUE(f.SubmitForm(false));
    EXPECT_EQ(storedSBBH(), QStringLiteral("SB00004401"));
    EXPECT_FALSE(f.CanSubmit());
}

// A certificate that signs by naming what it signed.
class NamingPrincipal : public TZarnPrincipal {
public:
    QString Sign(const QString& content, const QString& signer) override
    {
        return QStringLiteral("sig(%1,%2)").arg(content, signer);
    }
};

// The data service's submission, as the filing layer's keeps what it is given.
class KeptSubmission : public TZarnDataServiceSubmission {
public:
    qint32 FormID() const override { return 0; }
    void SetProperty(const QString& name, const QString& value) override { Props[name] = value; }
    void Start(const Principal&) override {}
    bool HasResponse() const override { return false; }
    std::map<QString, QString> Props;
};

TEST_F(EditFrameSubmitTest, DataServiceSignsTheFormDataOfTheDataSheet)
{
    installReturn(kWholeRoad);
    TZarnPrincipal::RegisterClass([] { return std::make_unique<NamingPrincipal>(); });
    TZarnEditFrame& f = openFrame();
    demo_quarter::Fill(f);
    KeptSubmission data;
    f.Submitter().AddSignedFormData(data);
    const QString signedData = data.Props[QStringLiteral("SignedFormData")];
    EXPECT_TRUE(signedData.startsWith(QStringLiteral("sig("))) << signedData.toStdString();
    EXPECT_TRUE(signedData.endsWith(QStringLiteral(",demo)")));
    // The form-data XML, not the first page's cells.
    EXPECT_TRUE(signedData.contains(QStringLiteral("<nsrsbh>91440300MA5F0XYZ1K</nsrsbh>")));
    EXPECT_TRUE(signedData.contains(QStringLiteral("<lrze>310000.00</lrze>")));
    EXPECT_EQ(data.Props[QStringLiteral("nsbm")], QStringLiteral("demo"));
}

TEST_F(EditFrameSubmitTest, NothingIsSubmittedWithoutAnOpenForm)
{
    installReturn(kWholeRoad);
    frame = std::make_unique<TZarnEditFrame>(nullptr, context);
    frame->FormID = formId;
    frame->FormMD = &formMD;
    EXPECT_FALSE(frame->CheckCanSubmit());
    EXPECT_FALSE(frame->SubmitForm(false));
    EXPECT_FALSE(frame->QuerySubmitResult());
    EXPECT_TRUE(captured(1).isEmpty());
}

} // namespace
