// The tax forms list against the back-end fixture: the new-form wizard asks
// the form-initialisation service before the form is made, and the new form
// opens filled with the data it sent (the demo return and the income-tax
// build's quarterly prepayment return, through their mapping files), or is
// made empty after the user was told that the data did not read, or is not
// made at all. The list shows the modification time of each save.
#include "FilingClasses.h"
#include "FormListContext.h"
#include "FormTablesFixture.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ServicesClasses.h"
#include "SystemConfigKey.h"
#include "ProgressWindowAdapter.h"
#include "TAccountManagerForm.h"
#include "TShowProgressForm.h"
#include "TTaxListFrame.h"
#include "ZarnSecrets.h"
#include "TZarnUserHelper.h"
#include "TUserDM.h"
#include "TSwitchAccountDialog.h"
#include "BoxCloser.h"
#include "TWizardNewForm.h"
#include "TZarnEditForm.h"
#include "TZarnEditFormFrame.h"
#include "TZarnEditFrame.h"
#include "TZarnListModel.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TableQuery.h"
#include "CellAddress.h"
#include "Workbook.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

// Runs once for the whole test program, before the first suite's own set-up, so that tests of each
// suite find the root folder variable and the icon folder in place.
class ProcessRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The variable is set ahead of the call on TZarnGlobals below, so that the path asked for
        // there is asked for with the temporary root already named.
        qputenv("ZARN_ROOT", dir.path().toLocal8Bit());
        QDir().mkpath(TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("icon16"));
    }
    // Removed from disk when this object is destroyed. GoogleTest keeps the environment until the
    // program ends, so the folder outlasts the tests that work in it.
    QTemporaryDir dir;
};
// Registered while statics are initialised, which is before RUN_ALL_TESTS and therefore in time.
// GoogleTest takes ownership of the object, so nothing here may delete it.
ProcessRoot* const g_processRoot = static_cast<ProcessRoot*>(::testing::AddGlobalTestEnvironment(new ProcessRoot));

// One back end and one installed template for the suite.
BackendServer* g_backend = nullptr;
QTemporaryDir* g_templates = nullptr;

// Base for the plain tests and for the parameterised classes below. A test works on the tables,
// facades and globals of FormTablesFixture, and picks the back end's answer by the login name it
// stores in the account. GoogleTest treats each derived class as a suite of its own, and each of
// them inherits the static set-up and so gets a new back end and freshly built templates.
class TaxListFrameTest : public FormTablesFixture {
protected:
    static void SetUpTestSuite()
    {
        g_backend = new BackendServer;
        g_templates = new QTemporaryDir;
        QProcess p;
        // The tool turns the workbooks into the .zfd templates that SetUp copies. Its first
        // argument is the output folder, the others are the sources.
        p.start(QStringLiteral(TOOL_PATH), {g_templates->path(), QStringLiteral(TEMPLATE_DIR "/demo-income-tax.xlsx"),
                                            QStringLiteral(TEMPLATE_DIR "/eit-prepay.xlsx")});
        // False on a time-out after two minutes and also when the tool could not be started, so
        // the exit code is looked at only for a process that ended.
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    static void TearDownTestSuite()
    {
        delete g_backend;
        delete g_templates;
        // Set back to null because the next suite derived from this class runs SetUpTestSuite
        // again and fills both pointers anew.
        g_backend = nullptr;
        g_templates = nullptr;
    }

    void SetUp() override
    {
        // The base comes first: the config, database, accounts, globals and facades used from here
        // on are its members. The list is made last, since it needs the facades, the module and
        // the main window.
        FormTablesFixture::SetUp();
        RegisterServicesClasses();
        RegisterFilingClasses();
        // The singleton gets a bare pointer to the fixture's object, which is why TearDown sets it
        // to null before the base takes its objects down.
        TZarnSytemConfig::SetInstance(config.get());
        config->Set(ConfigKey::TaxServiceURL, g_backend->BaseUrl() + QStringLiteral("/zarn"));
        modules = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
        TZarnModuleHelper::SetInstance(modules.get());
        mainForm = std::make_unique<TZarnMainForm>();
        mainForm->resize(1000, 700);

        QDir().mkpath(globals->TemplateFolder());
        // QFile::copy does not overwrite and returns false when the target exists, so these checks
        // also require a template folder that holds none of the files yet.
        ASSERT_TRUE(QFile::copy(g_templates->path() + QStringLiteral("/demo-income-tax.zfd"),
                                globals->TemplateFolder() + QStringLiteral("demo-income-tax.zfd")));
        for (const char* file : {"eit-prepay.zfd"})
            ASSERT_TRUE(QFile::copy(g_templates->path() + QLatin1Char('/') + QLatin1String(file),
                                    globals->TemplateFolder() + QLatin1String(file)));
        for (const char* file : {"QYSDS_YJ_A.xml", "TAX_QYSDSJD_JMA.xml"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(MAPPING_DIR "/") + QLatin1String(file),
                                    globals->TemplateFolder() + QLatin1String(file)));
        // Two form types are installed side by side and told apart by SubCategory, which equals
        // the ModuleName of the list that shows them: M_EIT_QUARTER is the module set below,
        // QYSDSND the one useIncomeTaxModule switches to. The PzzlDm of the type is what the
        // request carries as pzzl_dm, here 10104.
        exec(QStringLiteral("insert into FormType (Category, SubCategory, Name, Description, TemplateURL, Version, "
                            "Build, BizDateType, PzzlDm, FtConfig) values ('TAX', 'M_EIT_QUARTER', 'QYSDS_YJ_A', "
                            "'企业所得税季度预缴', 'demo-income-tax.zfd', '2026.1', '1', '1,2', '10104', '10111100')"));
        // As the income-tax build seeds it.
        exec(QStringLiteral("insert into FormType (Category, SubCategory, Name, Description, TemplateURL, Version, "
                            "Build, BizDateType, PzzlDm, FtConfig) values ('TAX', 'QYSDSND', 'TAX_QYSDSJD_JMA', "
                            "'居民企业所得税季度预缴纳税申报表（A类）', 'eit-prepay.zfd', '2026.1', '1', '2', '10406', "
                            "'00100000')"));
        exec(QStringLiteral("insert into Account (ID, FullName, TaxpayerID, TaxpayerPWD, TaxpayerLoginName, AccountType) "
                            "values ('%1', '示例公司', '440301000000001', 'tp123', 'tp-demo', '0')")
                 .arg(kAccount));
        // The names are plain Latin-1, but one value is Chinese text, hence the two different
        // conversions. The NSRSBH value is the number that the wizard's property page and the
        // request bean are later checked against.
        for (const auto& [name, value] : {std::pair{"NSRSBH", "440301000000001"}, std::pair{"NSRMC", "示例公司"},
                                          std::pair{"USER_TYPE", "1"}})
            accounts->SetAccountProp(kAccount, QStringLiteral("TAX"), QStringLiteral("INFO"), QString::fromLatin1(name),
                                     QString::fromUtf8(value));

        module.ModuleName = QStringLiteral("M_EIT_QUARTER");
        module.DisplayName = QStringLiteral("企业所得税季度预缴");
        module.BizCategory = QStringLiteral("TAX");
        module.ExtProps = QStringLiteral("0011");
        list = std::make_unique<TTaxListFrame>(nullptr, FormListContext(*facades));
        // Two seconds keep a case in which the answer is late from holding up the run; the
        // cancelling test raises the limit for itself.
        list->TimeoutMs = 2000;
        list->SetModule(&module);
        list->SetMainWindow(mainForm.get());
        list->SetActive(true);
        // The last message box is remembered process-wide. Without this, a box from an earlier
        // test would fail the checks that no box was shown.
        ZarnMessageBox::ClearLastShown();
    }

    void TearDown() override
    {
        // The editor frame is one instance for the process, so a form left open would still be
        // there in the next test. It is closed while the list and the main window it belongs to
        // still exist.
        if (TZarnEditForm* form = TZarnEditFormFrame::Instance()->EditForm())
            form->FormClose();
        // The list was given a bare pointer to the main window, so it goes first. The two
        // singletons are cleared only after both, and before the base fixture ends.
        list.reset();
        mainForm.reset();
        TZarnModuleHelper::SetInstance(nullptr);
        TZarnSytemConfig::SetInstance(nullptr);
        FormTablesFixture::TearDown();
    }

    void exec(const QString& sql) { tabledb::Query(dm->Database(), sql).exec(); }
    void setLogin(const QString& login)
    {
        // The login name selects what the back end sends: "tp-demo" gets good data, the "init-..."
        // names get the special answers. It is put into the SQL text as it is, so it must not
        // contain a quote; a null string is stored as an empty one.
        exec(QStringLiteral("update Account set TaxpayerLoginName='%1' where ID='%2'").arg(login, kAccount));
    }
    // Counts the rows of kAccount alone, so a form added for another account does not show up
    // here.
    int formRows() { return int(formHelper->GetFormIDs(kAccount).size()); }
    // A forms list on the program's one globals object, which the account
    // window and the chooser work on (the fixture's own stands aside).
    std::unique_ptr<TTaxListFrame> listOnProcessGlobals()
    {
        // The facades stay those of the fixture; only the globals are exchanged, so the current
        // user and account come from the process-wide object. The caller must let the frame go
        // before TearDown, because it points at the main window; a local variable of the test
        // does.
        TZarnListFrameContext context = FormListContext(*facades);
        context.Globals = &TZarnGlobals::Instance();
        auto frame = std::make_unique<TTaxListFrame>(nullptr, context);
        frame->SetModule(&module);
        frame->SetMainWindow(mainForm.get());
        frame->SetActive(true);
        return frame;
    }
    // The next wizard: its period set, the number its property page shows
    // read into `number`, then cancelled.
    static void readNumberInWizard(QString& number)
    {
        // The handler has to be set before AddItem, which does not return while the modal wizard
        // is open. It writes through the reference, so the caller's string must live until AddItem
        // is back. Cancelling at the end lets AddItem return without making a form.
        WhenModal([&number](QWidget* modal) {
            auto* wizard = qobject_cast<TWizardNewForm*>(modal);
            ASSERT_TRUE(wizard);
            wizard->edtBizDateBegin()->setDate(QDate(2026, 1, 15));
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            number = wizard->GetPropertyValue(QStringLiteral("NSRSBH"));
            QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
        });
    }
    // The request beans the back end has decoded so far (over the suite).
    static int capturedBeans()
    {
        // Beans are numbered from 1, and the first empty answer ends the count: with none captured
        // the result is 0. Since the number grows over the suite, tests compare it before and
        // after a step instead of expecting a fixed value.
        int n = 0;
        while (!g_backend->CapturedBean(n + 1).isEmpty())
            ++n;
        return n;
    }
    int accountFiles()
    {
        // Counts form files on disk, where formRows counts table rows; a refused form must leave
        // neither. A folder that does not exist gives 0.
        return int(QDir(globals->DataFolder() + kAccount).entryList({QStringLiteral("*.zfd")}, QDir::Files).size());
    }

    // New form: the period set into the first quarter of 2026, the property
    // page passed, "完成" pressed with `answer` for the message box it may
    // bring. The wizard stays open when it refused; `stillOpen` tells.
    void addItem(QMessageBox::StandardButton answer, bool* stillOpen = nullptr)
    {
        // Set up before list->AddItem() at the end, which blocks in the wizard while this handler
        // drives it. The same button is pressed twice: first it leads to the property page, then
        // it finishes and starts the service call.
        WhenModal([answer, stillOpen](QWidget* modal) {
            auto* wizard = qobject_cast<TWizardNewForm*>(modal);
            ASSERT_TRUE(wizard);
            // Any day inside the quarter will do, as the wizard widens it to the period: 15
            // January 2026 reaches the service as 20260101 to 20260331, which the first test
            // checks.
            wizard->edtBizDateBegin()->setDate(QDate(2026, 1, 15));
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            ASSERT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgBizProperties);
            // The answer must be waiting before the press, because the box comes up during that
            // click.
            ZarnMessageBox::SetNextAnswer(answer);
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            // Read before the cancel below, which closes the wizard and would make the result
            // false in each case.
            if (stillOpen)
                *stillOpen = wizard->isVisible() && wizard->pagesMain()->currentIndex() == TWizardNewForm::pgBizProperties;
            // A wizard that refused is still in its modal loop, and AddItem would not return if
            // nobody closed it.
            if (wizard->isVisible())
                QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
        });
        list->AddItem();
    }

    // The forms list of the income-tax build, which lists its quarterly
    // prepayment return (the data the fixture sends for it fills four cells).
    void useIncomeTaxModule()
    {
        // Changed in place: the list was given the module's address in SetUp, so no new SetModule
        // call is made. Call this before addItem, since the module decides which form type the
        // wizard offers.
        module.ModuleName = QStringLiteral("QYSDSND");
        module.DisplayName = QStringLiteral("企业所得税申报");
    }

    // The editing frame of the docked editor, loaded; null without one.
    static TZarnEditFrame* openedFrame()
    {
        TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
        TZarnEditFrame* frame = dock->IsDocked() && dock->EditForm() ? dock->EditForm()->EditFrame() : nullptr;
        // The frame reads its form when it is activated, which may not have happened yet in a
        // test. Loaded is asked again afterwards, so a form that failed to load gives null and not
        // a frame without cells.
        if (frame && !frame->Loaded())
            frame->SetActive(true);
        return frame && frame->Loaded() ? frame : nullptr;
    }

    // A cell's text on the form's first page as the editor shows it, without
    // thousands separators.
    static QString cell(TZarnEditFrame& frame, const char* name)
    {
        int col = 0;
        int row = 0;
        // A misspelt name gives a text that equals no expected figure, so the comparison fails
        // with a readable reason.
        if (!workbook::parseCellName(QString::fromLatin1(name), &col, &row))
            return QStringLiteral("(bad cell name)");
        // Sheet 0 is the first page. The display text carries grouping, so "860,000.00" is
        // returned as "860000.00"; the decimals stay as the cell's format shows them.
        return frame.Book().displayText(0, col, row).remove(QLatin1Char(','));
    }

    QString storedModifiedDate(qint32 formId)
    {
        // Reads the table directly, past the list model, so that the model's text can be checked
        // against what was stored. No row gives an empty string.
        tabledb::Query q(dm->Database(), QStringLiteral("select ModifiedDate from Form where ID=:id"));
        q.bind(QStringLiteral("id"), formId);
        return q.next() ? q.value(0).toString() : QString();
    }

    std::unique_ptr<TZarnModuleHelper> modules;
    std::unique_ptr<TZarnMainForm> mainForm;
    std::unique_ptr<TTaxListFrame> list;
    // Lists hold its address, so it must outlive them: TearDown resets the member list, and lists
    // made inside a test end with the test body.
    TZarnModule module;
};

// Follows one value the whole way: from the answer of the service into the list's InitialData,
// from there to the editor's frame, and through the mapping file into a cell.
TEST_F(TaxListFrameTest, TheBeanCarriesTheTaxpayerTypeAndPeriodAndTheFormOpensFilled)
{
    setLogin(QStringLiteral("tp-demo"));
    addItem(QMessageBox::Ok);
    // The text after << is evaluated only when the check fails, that is when there is a box, so
    // the null pointer of the good case is not followed.
    EXPECT_FALSE(ZarnMessageBox::LastShown()) << ZarnMessageBox::LastShown()->text.toStdString();
    // Bean 1 is the first one this suite's back end decoded, so the test counts on being the first
    // in its suite to send a request.
    const QByteArray bean = g_backend->CapturedBean(1);
    EXPECT_TRUE(bean.contains("<handler>Zarn.FormInitDataService</handler>")) << bean.toStdString();
    EXPECT_TRUE(bean.contains("<sssqq>20260101</sssqq>"));
    EXPECT_TRUE(bean.contains("<sssqz>20260331</sssqz>"));
    EXPECT_TRUE(bean.contains("<pzzl_dm>10104</pzzl_dm>"));
    EXPECT_TRUE(bean.contains("<nsrsbh>440301000000001</nsrsbh>"));
    EXPECT_TRUE(bean.contains("tp-demo"));
    EXPECT_TRUE(list->InitialData.contains(QStringLiteral("<tdywjsdynssde>12345.67</tdywjsdynssde>")));

    ASSERT_EQ(formRows(), 1);
    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    ASSERT_TRUE(dock->IsDocked());
    TZarnEditFrame* frame = dock->EditForm()->EditFrame();
    ASSERT_TRUE(frame);
    // The frame must have been handed exactly the data the list fetched, not a second answer or an
    // altered copy.
    EXPECT_EQ(frame->InitialData, list->InitialData);
    if (!frame->Loaded())
        frame->SetActive(true);
    ASSERT_TRUE(frame->Loaded());
    int col = 0;
    int row = 0;
    ASSERT_TRUE(workbook::parseCellName(u"C11", &col, &row));
    // The 12345.67 found in the data above has to arrive in C11, the cell that the form type's
    // mapping file ties to it.
    EXPECT_EQ(frame->Book().displayText(0, col, row).remove(QLatin1Char(',')), QStringLiteral("12345.67"));
}

TEST_F(TaxListFrameTest, TheIncomeTaxPrepaymentReturnOpensWithTheFiguresTheServiceSent)
{
    useIncomeTaxModule();
    setLogin(QStringLiteral("tp-demo"));
    addItem(QMessageBox::Ok);
    EXPECT_FALSE(ZarnMessageBox::LastShown()) << ZarnMessageBox::LastShown()->text.toStdString();
    ASSERT_EQ(formRows(), 1);
    const qint32 formId = formHelper->GetFormIDs(kAccount).front();

    // Income, cost, rate and tax prepaid, which the fixture sends for this
    // return's filing code alone; the computed lines follow them.
    const std::pair<const char*, const char*> expected[] = {
        {"C3", "860000.00"}, {"C4", "612500.00"}, {"C5", "247500.00"}, {"C6", "0.25"},
        {"C7", "61875.00"},  {"C8", "30000.00"},  {"C9", "31875.00"},
    };
    TZarnEditFrame* frame = openedFrame();
    ASSERT_TRUE(frame);
    for (const auto& [name, value] : expected)
        EXPECT_EQ(cell(*frame, name), QString::fromLatin1(value)) << name;

    // The figures were saved with the new form: it opens again with them.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    // The editor has to be closed first, so that the next call opens the stored form and does not
    // merely show the one already on the screen. Yes answers a question the closing may ask.
    ASSERT_TRUE(list->CloseOpenEditor());
    ASSERT_TRUE(list->OpenEditor(formId, false));
    frame = openedFrame();
    ASSERT_TRUE(frame);
    // Makes sure the second opening went the way of an existing form, so the figures below come
    // from the saved file and not from initial data.
    EXPECT_FALSE(frame->IsNewForm);
    for (const auto& [name, value] : expected)
        EXPECT_EQ(cell(*frame, name), QString::fromLatin1(value)) << name;
}

struct DataCase {
    // Also becomes the end of the test's name, for which GoogleTest takes letters, digits and
    // underscores but no blanks.
    const char* name;
    const char* login;
    bool told;  // the data was there but did not read
};

class InitDataContentTest : public TaxListFrameTest, public ::testing::WithParamInterface<DataCase> {};

// Data that cannot be read makes an empty form after saying so; no data at
// all makes one without a word.
TEST_P(InitDataContentTest, TheFormIsMadeEmpty)
{
    useIncomeTaxModule();
    setLogin(QString::fromLatin1(GetParam().login));
    addItem(QMessageBox::Ok);
    if (GetParam().told) {
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text,
                  QStringLiteral("服务器发来的初始化数据无法读取（不是有效的报表数据），已忽略。\n"
                                 "新报表将不带初始化数据创建，请自行填写报表数据。"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("获取初始化数据"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
    } else {
        EXPECT_FALSE(ZarnMessageBox::LastShown()) << ZarnMessageBox::LastShown()->text.toStdString();
    }
    // Unreadable data must be dropped by the list too, not just left out of the cells; otherwise
    // it would be handed on to the editor.
    EXPECT_TRUE(list->InitialData.isEmpty());
    EXPECT_EQ(formRows(), 1);
    EXPECT_EQ(accountFiles(), 1);
    TZarnEditFrame* frame = openedFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->InitialData.isEmpty());
    // C3 tells an empty form from a filled one, which shows 860000.00 there. C6 cannot: its 0.25
    // stands in the form without any data sent, so here it shows that the template's own content
    // survived.
    EXPECT_EQ(cell(*frame, "C3"), QStringLiteral("0.00"));
    EXPECT_EQ(cell(*frame, "C6"), QStringLiteral("0.25"));
}

// The line between the two outcomes is whether the answer held anything: blanks alone count as
// data that did not read and bring the warning, while an empty or absent result element counts as
// no data and stays silent.
INSTANTIATE_TEST_SUITE_P(Data, InitDataContentTest,
                         ::testing::Values(DataCase{"NotXml", "init-notxml", true},
                                           DataCase{"OnlyBlanks", "init-blank", true},
                                           DataCase{"EmptyResultData", "init-emptydata", false},
                                           DataCase{"NoResultData", "init-nodata", false}),
                         [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

TEST_F(TaxListFrameTest, TheRowShowsTheModificationTimeOfEachSave)
{
    useIncomeTaxModule();
    setLogin(QStringLiteral("tp-demo"));
    addItem(QMessageBox::Ok);
    ASSERT_EQ(formRows(), 1);
    ASSERT_EQ(list->ListModel()->rowCount(), 1);
    const qint32 formId = list->ListModel()->FormID(0);
    // The displayed time goes down to seconds only, so a save right after the creation could carry
    // the same text. Moving the stored time far back makes a change by the save certain to be
    // seen.
    const QString longAgo = QStringLiteral("2026-01-02 03:04:05");
    tabledb::Query(dm->Database(), QStringLiteral("update Form set ModifiedDate=:md where ID=:id"))
        .bind(QStringLiteral("md"), longAgo)
        .bind(QStringLiteral("id"), formId)
        .exec();
    // The update went past the list, which must read the table again to show it. The check that
    // follows proves that column 3 really starts from the old time.
    list->Refresh();
    ASSERT_EQ(list->ListModel()->index(0, 3).data().toString(), longAgo);
    ASSERT_EQ(list->ListModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改时间"));

    TZarnEditFrame* frame = openedFrame();
    ASSERT_TRUE(frame);
    // An edit gives the form something to save; the save button is checked to be enabled
    // afterwards.
    ASSERT_TRUE(frame->EnterCellText(QStringLiteral("C4"), QStringLiteral("600000")));
    TZarnEditForm* editor = TZarnEditFormFrame::Instance()->EditForm();
    auto* save = editor->findChild<QToolButton*>(QStringLiteral("btnFormSave"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->isEnabled());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    save->click();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("报表数据保存成功！"));

    // Without reading the list again by hand.
    ASSERT_EQ(list->ListModel()->rowCount(), 1);
    const QString modified = list->ListModel()->index(0, 3).data().toString();
    EXPECT_NE(modified, longAgo);
    EXPECT_EQ(modified, storedModifiedDate(formId));
    // The row is refreshed after the save without losing the user's place in the list.
    EXPECT_EQ(list->FocusedFormID(), formId);
}

// Both logins lead to a question and not to an error, and No must leave no trace: no row, no file,
// and a wizard that can be tried again. The question itself is shown when the service sends one;
// otherwise the text is built from the code, here 2.
TEST_F(TaxListFrameTest, AQuestionAnsweredNoKeepsTheWizardOpen)
{
    // The service's question, and without its text the code it came with.
    const std::pair<const char*, QString> questions[] = {
        {"init-ask", QStringLiteral("上期报表尚未申报，是否继续创建？")},
        {"init-result2", QStringLiteral("调用服务返回错误（错误代码：2），是否继续创建新报表？")},
    };
    for (const auto& [login, question] : questions) {
        SCOPED_TRACE(login);
        setLogin(QString::fromLatin1(login));
        // Cleared on each pass, or the question of the first login could be taken for the second
        // one's.
        ZarnMessageBox::ClearLastShown();
        bool stillOpen = false;
        addItem(QMessageBox::No, &stillOpen);
        EXPECT_TRUE(stillOpen);
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, question);
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("获取初始化数据"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Question);
        EXPECT_EQ(formRows(), 0);
        EXPECT_EQ(accountFiles(), 0);
    }

    ZarnMessageBox::ClearLastShown();
    // The account still has the login of the last pass, init-result2, so the same question is
    // asked again. Answered Yes it makes the form, which shows that only the answer stopped it
    // before.
    addItem(QMessageBox::Yes);
    EXPECT_EQ(formRows(), 1);
}

// 取消 and Escape in the wait for the initial data give the call up at once:
// no form, no message, and the wizard stays open for another try.
TEST_F(TaxListFrameTest, TheInitialDataWaitCanBeCancelled)
{
    RegisterProgressWindow();
    // A wait that ended by itself would say so in a message.
    list->TimeoutMs = 60000;
    setLogin(QStringLiteral("init-hang"));
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "取消");
        bool offered = false;
        // Created before addItem because the window appears in the middle of it, and inside the
        // loop so that each pass watches with its own way of cancelling.
        ShowWatch<TShowProgressForm> giveUp([&offered, escape](TShowProgressForm* progress) {
            // Put off to the next turn of the event loop, as the watch fires while the window is
            // only being shown; by then the button can be visible and take a click. With progress
            // as the context object the call is dropped if the window is gone first.
            QTimer::singleShot(0, progress, [&offered, escape, progress] {
                // Noted before the press, after which the window may no longer be there to ask.
                offered = progress->btnCancel()->isVisible() && progress->btnCancel()->text() == QStringLiteral("取消");
                if (escape)
                    QTest::keyClick(progress, Qt::Key_Escape);
                else
                    QTest::mouseClick(progress->btnCancel(), Qt::LeftButton);
            });
        });
        ZarnMessageBox::ClearLastShown();
        bool stillOpen = false;
        addItem(QMessageBox::Ok, &stillOpen);
        EXPECT_TRUE(offered);
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(ZarnMessageBox::LastShown()) << ZarnMessageBox::LastShown()->text.toStdString();
        EXPECT_EQ(formRows(), 0);
        EXPECT_EQ(accountFiles(), 0);
    }
}

// One answer that ends the attempt. Cases with a null message are checked for some text only,
// because its wording is not fixed by the list itself.
struct RefusalCase {
    const char* name;
    const char* login;
    const char* message;  // null: the transport's status message
};

class InitDataRefusalTest : public TaxListFrameTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal is an error box and not a question, so there is no answer that continues: the wizard
// stays open, and neither table nor folder has gained anything.
TEST_P(InitDataRefusalTest, LeavesNoFileAndNoRow)
{
    setLogin(QString::fromLatin1(GetParam().login));
    bool stillOpen = false;
    addItem(QMessageBox::Ok, &stillOpen);
    EXPECT_TRUE(stillOpen);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("获取初始化数据"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
    if (GetParam().message)
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QString::fromUtf8(GetParam().message));
    else
        EXPECT_FALSE(ZarnMessageBox::LastShown()->text.isEmpty());
    EXPECT_EQ(formRows(), 0);
    EXPECT_EQ(accountFiles(), 0);
}

// Codes 1 and 77 end the attempt, unlike code 2 in the question test above. Where the service
// sends no text, the code is quoted in the message; data that is not valid Base64 is refused here,
// whereas data that decodes but is not a valid form only brings a warning.
INSTANTIATE_TEST_SUITE_P(
    Answers, InitDataRefusalTest,
    ::testing::Values(RefusalCase{"Refusal", "init-refuse", "该所属时期不能申报此报表"},
                      RefusalCase{"ServiceRefused", "init-refused", "初始化数据服务暂停"},
                      RefusalCase{"Garbage", "init-garbage", nullptr},
                      RefusalCase{"BadBase64", "init-badbase64", "与服务器通讯异常；获取初始化数据失败"},
                      RefusalCase{"Slow", "init-slow", nullptr},
                      RefusalCase{"CodeWithoutMessage", "init-code77", "调用服务返回错误（错误代码：77）"},
                      RefusalCase{"RefusalWithoutMessage", "init-result1", "调用服务返回错误（错误代码：1）"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(TaxListFrameTest, AnUnreachableServiceMakesNoForm)
{
    // A loopback port picked as free has nobody listening, so the connection fails without any
    // network outside the machine. The address set in SetUp is replaced before the call.
    config->Set(ConfigKey::TaxServiceURL, QStringLiteral("http://127.0.0.1:%1/zarn").arg(FreeLoopbackPort()));
    setLogin(QStringLiteral("tp-demo"));
    bool stillOpen = false;
    addItem(QMessageBox::Ok, &stillOpen);
    EXPECT_TRUE(stillOpen);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("获取初始化数据"));
    EXPECT_EQ(formRows(), 0);
}

// A user without accounts downloads the first one in the account manager:
// it is current at once, and the new-form wizard shows its number. (The
// program has one globals object; the fixture's own stands aside here.)
TEST_F(TaxListFrameTest, AFirstAccountDownloadedIsTheNewFormsAccount)
{
    // The rows that refer to accounts go before the accounts themselves, so no step leaves a link
    // to an account that is gone.
    exec(QStringLiteral("delete from AccountProp"));
    exec(QStringLiteral("delete from UserAccount"));
    exec(QStringLiteral("delete from Account"));
    TZarnGlobals& process = TZarnGlobals::Instance();
    process.CurrentUserId = globals->CurrentUserId;
    // "-1" stands for no current account, here and in the other checks of this id.
    process.CurrentAccountId = QStringLiteral("-1");
    const std::unique_ptr<TTaxListFrame> ownList = listOnProcessGlobals();
    TTaxListFrame& frame = *ownList;

    setRow(0, QStringLiteral("SYSTEM.ALLOWONLINETXN"), QStringLiteral("1"), QStringLiteral("0"));
    config->Load();
    // Set again after the load, so that the download goes to this suite's back end whatever
    // address the tables hold.
    config->Set(ConfigKey::TaxServiceURL, g_backend->BaseUrl() + QStringLiteral("/zarn"));
    RegisterProgressWindow();
    TAccountManagerForm::SetServices({accounts, nullptr, misc});
    TAccountManagerForm& manager = TAccountManagerForm::Instance();
    manager.show();
    // With no account to show, the window must start in the mode for a new one, which the download
    // below fills.
    ASSERT_TRUE(manager.NewMode());
    manager.edtTPLN()->setText(QStringLiteral("tp-demo"));
    manager.edtTPPWD()->setText(QStringLiteral("tp123"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    manager.btnQuery()->click();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("账号信息下载成功！您可以继续填写或修改帐号信息。"));
    manager.btnClose()->click();
    const QString id = accounts->GetAccountIDByLoginName(QStringLiteral("tp-demo"), QStringLiteral("0"));
    ASSERT_NE(id, QStringLiteral("-1"));
    // The download alone must make the account current; the test does not select it anywhere.
    EXPECT_EQ(process.CurrentAccountId, id);

    QString taxpayerId;
    readNumberInWizard(taxpayerId);
    frame.AddItem();
    EXPECT_EQ(taxpayerId, QStringLiteral("440301000000001"));
    // The window and its services are process-wide and refer to this fixture's objects, so they
    // are let go before the fixture ends. The user and account are reset for the same reason.
    TAccountManagerForm::ReleaseInstance();
    TAccountManagerForm::SetServices({});
    process.CurrentUserId = -1;
    process.CurrentAccountId = QStringLiteral("-1");
}

// Where the one account window is opened from; the main window has not
// opened it itself before.
struct AccountWindowCase {
    const char* name;
    // Must not return before the account window is closed, because the test looks at the result of
    // the deletion directly after it.
    std::function<void(TZarnMainForm&)> open;
};

class AccountDeletionTest : public TaxListFrameTest, public ::testing::WithParamInterface<AccountWindowCase> {};

// Deletions in the account window while a form of the current account is
// open in the main window's editor: another account goes without touching
// the current one, its list or its editor; the current one takes its editor
// and its forms off the screen and leaves no account current, after which
// 新建报表 says so before any wizard and offers the chooser.
TEST_P(AccountDeletionTest, DeletingAnAccountClosesItsEditorAndEmptiesItsList)
{
    TZarnGlobals& process = TZarnGlobals::Instance();
    // A guard and not closing lines, since a failed ASSERT leaves the test body early and the
    // process-wide state would otherwise reach the next test. As a local it also runs before
    // TearDown.
    const auto restore = qScopeGuard([&process] {
        TAccountManagerForm::ReleaseInstance();
        TAccountManagerForm::SetServices({});
        TSwitchAccountDialog::ReleaseInstance();
        process.CurrentUserId = -1;
        process.CurrentAccountId = QStringLiteral("-1");
    });
    process.CurrentUserId = 1;
    process.CurrentAccountId = kAccount;
    exec(QStringLiteral("delete from UserAccount"));
    const QString other = accounts->InsertAccount(QStringLiteral("另一企业"), QStringLiteral("440301000000777"),
                                                  QStringLiteral("0"), QStringLiteral("tp-other"), QStringLiteral("x"));
    // The user is linked to both accounts, so the account window has a card for each of them to
    // select.
    for (const QString& id : {kAccount, other})
        accounts->LinkUserAccount(1, id);
    tabledb::Query typeQuery(dm->Database(), QStringLiteral("select ID from FormType where Name='QYSDS_YJ_A'"));
    ASSERT_TRUE(typeQuery.next());
    const qint32 type = typeQuery.value(0).toInt();
    // Gives the other account a form of its own, so that its deletion has a row to take away,
    // which is checked below.
    addForm(other, type, date(2026, 1, 1), date(2026, 3, 31), QString());
    TUserDM userDM(dm->Database(), ZarnSecrets::Current().LegacyPasswordKey);
    TZarnUserHelper users(userDM, process, config.get(), accounts);
    // The user helper deletes accounts but reaches the form rows through this callback; the counts
    // of form rows after each deletion depend on it.
    users.SetAccountFormRowsRemover([this](const QString& id) { return formHelper->DeleteAccountFormRows(id); });
    TAccountManagerForm::SetServices({accounts, &users, misc});
    // The program's globals work in this test's root, as the facades do.
    const QString processRoot = process.InstallRoot;
    // Declared before the list, so at the end the list is destroyed first, while the test's root
    // is still in force, and the old root comes back after that.
    const auto rootBack = qScopeGuard([&process, processRoot] { process.InstallRoot = processRoot; });
    process.InstallRoot = globals->InstallRoot;

    const std::unique_ptr<TTaxListFrame> ownList = listOnProcessGlobals();
    TTaxListFrame& frame = *ownList;
    setLogin(QStringLiteral("tp-demo"));
    // The same steps as in addItem, which cannot be used here because it drives the member list
    // and not the one on the process globals.
    WhenModal([](QWidget* modal) {
        auto* wizard = qobject_cast<TWizardNewForm*>(modal);
        ASSERT_TRUE(wizard);
        wizard->edtBizDateBegin()->setDate(QDate(2026, 1, 15));
        QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
        if (wizard->isVisible()) {
            // Puts the reason into the test's output and then closes the wizard, so that a refusal
            // ends as a failure and not as a run that hangs in AddItem.
            ADD_FAILURE() << "the wizard stayed open: "
                          << (ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text.toStdString() : "");
            QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
        }
    });
    frame.AddItem();
    ASSERT_EQ(formRows(), 1);
    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    ASSERT_TRUE(dock->IsDocked());
    ASSERT_EQ(frame.ListModel()->rowCount(), 1);

    // Deletes the account in the account window the case opens.
    BoxCloser closer;
    // The handler is armed first, then the case opens the modal window and blocks until the
    // handler has closed it.
    const auto deleteInWindow = [&](const QString& id) {
        WhenModal([id](QWidget* modal) {
            auto* manager = qobject_cast<TAccountManagerForm*>(modal);
            ASSERT_TRUE(manager);
            QTableWidget* cards = manager->gridAccountDBCardView();
            // The card is found by the account id in column 0. That the window took over the
            // selection is checked before the delete button is pressed, as the deletion applies to
            // its current account.
            for (int row = 0; row < cards->rowCount(); ++row)
                if (cards->item(row, 0)->text() == id)
                    cards->setCurrentCell(row, 2);
            ASSERT_EQ(manager->CurrentAccountId(), id);
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            manager->btnDelete()->click();
            manager->btnClose()->click();
        });
        GetParam().open(*mainForm);
    };

    // The other account goes first, while the current one still has its form open; the checks
    // after it show that the editor, the list row and the current id stayed.
    deleteInWindow(other);
    EXPECT_EQ(accounts->GetFullName(other), QString());
    EXPECT_EQ(int(formHelper->GetFormIDs(other).size()), 0);
    EXPECT_EQ(process.CurrentAccountId, kAccount);
    EXPECT_TRUE(dock->IsDocked());
    EXPECT_EQ(frame.ListModel()->rowCount(), 1);

    // Cleared so that the box checked further down can only come from the second deletion.
    ZarnMessageBox::ClearLastShown();
    deleteInWindow(kAccount);
    EXPECT_EQ(accounts->GetFullName(kAccount), QString());
    EXPECT_EQ(formRows(), 0);
    EXPECT_EQ(process.CurrentAccountId, QStringLiteral("-1"));
    EXPECT_FALSE(dock->IsDocked());
    // The editor must leave no tab behind in the main window either, whatever position it had
    // among the pages.
    for (int i = 0; i < mainForm->pagesMain()->count(); ++i)
        EXPECT_NE(mainForm->pagesMain()->tabText(i), TZarnListFrame::EditorTabCaption(module.DisplayName));
    EXPECT_EQ(frame.ListModel()->rowCount(), 0);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, TAccountManagerForm::NoCurrentAccountAfterDeleteText());

    // 新建报表 without an account: no wizard, no call; the answer No ends it.
    const int beans = capturedBeans();
    int wizards = 0;
    // Counts wizards as they are shown. A modal handler would not do here, because none is
    // expected to come.
    ShowWatch<TWizardNewForm> watch([&wizards](TWizardNewForm*) { ++wizards; });
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    frame.AddItem();
    EXPECT_EQ(wizards, 0);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, TZarnListFrame::NoCurrentAccountText());
    EXPECT_EQ(capturedBeans(), beans);
}

// The first case goes through the main window, the second through the handler of the chooser's
// button, called directly without showing the chooser.
const AccountWindowCase kAccountWindows[] = {
    {"AccountManagement", [](TZarnMainForm& main) { main.ShowAccountManager(); }},
    {"AccountChooser", [](TZarnMainForm&) { TSwitchAccountDialog::Instance().btnAccountManagerClick(); }},
};

INSTANTIATE_TEST_SUITE_P(OpenedFrom, AccountDeletionTest, ::testing::ValuesIn(kAccountWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// 新建报表 without a current account offers the chooser: the account it
// chooses is the new form's, and the wizard opens for it.
TEST_F(TaxListFrameTest, WithoutACurrentAccountNewFormOffersTheChooser)
{
    TZarnGlobals& process = TZarnGlobals::Instance();
    const auto restore = qScopeGuard([&process] {
        TSwitchAccountDialog::ReleaseInstance();
        process.CurrentUserId = -1;
        process.CurrentAccountId = QStringLiteral("-1");
    });
    process.CurrentUserId = 1;
    process.CurrentAccountId = QStringLiteral("-1");
    exec(QStringLiteral("delete from UserAccount"));
    // With the other links removed, kAccount is the one account this user has, so the chooser can
    // arrive at no other.
    accounts->LinkUserAccount(1, kAccount);
    const std::unique_ptr<TTaxListFrame> ownList = listOnProcessGlobals();
    TTaxListFrame& frame = *ownList;

    QString taxpayerId;
    // Armed before AddItem, since the question, the choice and the wizard all happen inside that
    // one call.
    readNumberInWizard(taxpayerId);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    frame.AddItem();
    // The last box is still the question, so nothing was reported between the choice and the
    // wizard.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, TZarnListFrame::NoCurrentAccountText());
    EXPECT_EQ(process.CurrentAccountId, kAccount);
    EXPECT_EQ(taxpayerId, QStringLiteral("440301000000001"));
}

// The initial-data service is not called for an account without its online
// login name or password, nor without an account: the wizard stays open with
// the reason.
TEST_F(TaxListFrameTest, NoInitialDataCallGoesOutWithoutTheLogin)
{
    // Each case takes away one condition and leaves the others met, so a refusal can be put down
    // to that one. The blank login name shows that a name of spaces counts as none.
    struct Case {
        const char* name;
        QString login;
        QString password;
        bool accountGone;
    } cases[] = {
        {"no login name", QString(), QStringLiteral("tp123"), false},
        {"a blank login name", QStringLiteral("  "), QStringLiteral("tp123"), false},
        {"no password", QStringLiteral("tp-demo"), QString(), false},
        {"the account deleted elsewhere", QStringLiteral("tp-demo"), QStringLiteral("tp123"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLogin(c.login);
        tabledb::Query(dm->Database(), QStringLiteral("update Account set TaxpayerPWD=:p where ID=:id"))
            .bind(QStringLiteral("p"), c.password)
            .bind(QStringLiteral("id"), kAccount)
            .exec();
        if (c.accountGone)
            globals->CurrentAccountId = QStringLiteral("0123456789ABCDEF0123456789ABCDEE");
        const int beans = capturedBeans();
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        // Called directly, without the wizard, to look at the refusal by itself; the last part of
        // the test goes through the wizard.
        EXPECT_FALSE(list->FetchInitialData(nullptr));
        EXPECT_EQ(capturedBeans(), beans);
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("获取初始化数据"));
        // The expected text is asked for while the case's account is still the current one, so the
        // current id is put back only after these checks.
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, list->MissingLoginText());
        EXPECT_TRUE(ZarnMessageBox::LastShown()->text.contains(QStringLiteral("不能获取初始化数据")));
        globals->CurrentAccountId = kAccount;
    }
    // Through the wizard: 完成 leaves it open with the reason, and no form is made.
    setLogin(QString());
    const int beans = capturedBeans();
    bool stillOpen = false;
    addItem(QMessageBox::Ok, &stillOpen);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(capturedBeans(), beans);
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, list->MissingLoginText());
    EXPECT_EQ(formRows(), 0);
}

// Accepted are line breaks inside the text and missing padding: "aGVs" and "bG8" give the same
// five bytes as "aGVsbG8=". Refused are characters outside the alphabet, anything after the
// padding, and a single leftover character, whose 6 bits do not make a byte.
TEST_F(TaxListFrameTest, StrictBase64)
{
    QByteArray bytes;
    EXPECT_TRUE(TTaxListFrame::DecodeStrictBase64("aGVsbG8=", bytes));
    EXPECT_EQ(bytes, QByteArray("hello"));
    EXPECT_TRUE(TTaxListFrame::DecodeStrictBase64("aGVs\r\nbG8", bytes));
    EXPECT_EQ(bytes, QByteArray("hello"));
    EXPECT_FALSE(TTaxListFrame::DecodeStrictBase64("@@not*base64@@", bytes));
    EXPECT_FALSE(TTaxListFrame::DecodeStrictBase64("aGVsbG8=x", bytes));
    EXPECT_FALSE(TTaxListFrame::DecodeStrictBase64("a", bytes));
}

} // namespace
