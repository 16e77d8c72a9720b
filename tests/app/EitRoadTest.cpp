// The road of the income-tax build through its real windows: the variant's
// login window, the main window with the attestation window embedded as its
// start page, a new account from an initialisation file, a new annual return
// through the wizard opened in the navigator and filled from that file, the
// export of the return set, a refused close, the working-paper window
// opened and minimised, and a second start of the real program that brings
// it back maximised and in front.
// Runs offscreen under ctest; with "-platform xcb" under xvfb-run and
// ZARN_ROAD_SHOTS naming a folder, the windows are saved there as eit-*.png.
#include "AppClasses.h"
#include "AppFormServices.h"
#include "AppServices.h"
#include "BoxCloser.h"
#include "BuildVariant.h"
#include "DivuvoClasses.h"
#include "EitClasses.h"
#include "FilingClasses.h"
#include "ModalDriver.h"
#include "Registry.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "SingleInstanceLock.h"
#include "TAccountManagerGDNForm.h"
#include "TDIVUvoWizardNewForm.h"
#include "TDivuvoEitMainFrame.h"
#include "TDivuvoLoginForm.h"
#include "TDivuvoMainForm.h"
#include "TEitFormEditForm.h"
#include "TEitFormEditFrame.h"
#include "TSystemDM.h"
#include "TTaxEitForm.h"
#include "TTaxEitMainForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnDM.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnTemplate.h"
#include "TempRoot.h"
#include "Workbook.h"
#include "ZarnClassRegistry.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 30000;
const QString kTaxpayer = QStringLiteral("91440300MA5FROAD01");
const QString kCompany = QStringLiteral("深圳道路测试有限公司");

void shoot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_ROAD_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("eit-%1.png").arg(QLatin1String(name)));
    QWidget* window = widget->window();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen()) {
        QTest::qWait(800);
        window->screen()->grabWindow(window->winId()).save(file);
    } else {
        window->grab().save(file);
    }
}

// The initialisation file of the new account: its information, the
// income-tax properties and the prepaid tax, the branch shares and the
// losses of the five preceding years.
QByteArray initialisationFile()
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><replyCode>0</replyCode></service>"
               "</head><body><TAX><INFO><NSRSBH>%1</NSRSBH><NSRMC>%2</NSRMC><USER_TYPE>1</USER_TYPE></INFO>"
               "<QYSDSND><NSRLB>1</NSRLB><ZSFS>1</ZSFS><YJFS>1</YJFS><QYLX>0</QYLX><SYKJZD>2</SYKJZD>"
               "<QYSDSBS>0</QYSDSBS><YYJSDSE>12345.67</YYJSDSE><ZJGFTSDSE>100</ZJGFTSDSE><ZYFPSDSE>200</ZYFPSDSE>"
               "<FZJGFTSDSE>300</FZJGFTSDSE><LJJZYHNDCCE>4000</LJJZYHNDCCE></QYSDSND><InitData><mbks>"
               "<dyn><KSYLE>-5000</KSYLE><HBFLQYZRKMBKSE>10</HBFLQYZRKMBKSE><D2N>11</D2N><D3N>12</D3N><D4N>13</D4N>"
               "<D5N>14</D5N></dyn>"
               "<den><KSYLE>-4000</KSYLE><HBFLQYZRKMBKSE>20</HBFLQYZRKMBKSE><D3N>22</D3N><D4N>23</D4N><D5N>24</D5N>"
               "</den>"
               "<dwn><KSYLE>-1000</KSYLE><HBFLQYZRKMBKSE>50</HBFLQYZRKMBKSE></dwn>"
               "</mbks></InitData></TAX></body></root>")
        .arg(kTaxpayer, kCompany)
        .toUtf8();
}

// The text of a cell given by name ("G39") on a sheet of the open form.
QString cellText(TZarnEditFrame& frame, int sheet, const QString& cell)
{
    int col = 0;
    int i = 0;
    for (; i < cell.size() && cell[i].isLetter(); ++i)
        col = col * 26 + (cell[i].toUpper().unicode() - 'A' + 1);
    const int row = cell.mid(i).toInt();
    return frame.Template()->Workbook().storedText(sheet, col - 1, row - 1);
}

template <typename T>
T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

class EitRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The single-instance socket lives here; the second program start looks for it here too.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("ZARN_ROOT", root.path().toLocal8Bit());
        root.writeFile(QStringLiteral("etc/machine.ini"), "[Build]\nVariant=eit\n");
        TZarnGlobals& globals = TZarnGlobals::Instance();
        hives = std::make_unique<registry::Registry>(globals.EtcFolder());
        dm = std::make_unique<TZarnDM>(globals.DataFolder(), ZarnSecrets::Load(*hives), QString::fromLatin1(kEitVariant));
        systemDM = std::make_unique<TSystemDM>(dm->Database());
        config = std::make_unique<TZarnSytemConfig>(*systemDM, globals, *hives);
        config->Load();
        TZarnSytemConfig::SetInstance(config.get());
        globals.ApplicationTitle = config->Text(ConfigKey::LoginTitle);
        // The name the program's own start reckons, so its second start finds this one.
        globals.SingleInstanceName = QStringLiteral("TZarnLoginForm_") + config->Text(ConfigKey::MainVersionName);
        // Held as the program's start holds it, so a second start hands over to this one.
        instanceLock = std::make_unique<ipc::SingleInstanceLock>(globals.SingleInstanceName);
        ASSERT_TRUE(instanceLock->tryLock());
        installTemplates();

        AppServices::Create();
        RegisterShellClasses();
        RegisterServicesClasses();
        RegisterFilingClasses();
        RegisterAppClasses();
        RegisterEitClasses();
        RegisterDivuvoClasses();
        main.reset(qobject_cast<TZarnMainForm*>(
            CreateFormByName(QStringLiteral("TZarnMainForm"), config->Text(ConfigKey::MainFormClassName))));
        ASSERT_TRUE(main);
        ZarnMessageBox::ClearLastShown();
    }

    void TearDown() override
    {
        if (login)
            login->LogoutIfLoggedIn();
        login.reset();
        if (TTaxEitMainForm* window = TTaxEitMainForm::Existing()) {
            window->OpenedFrames.clear();
            window->hide();
            window->setParent(nullptr);
        }
        main.reset();
        delete TTaxEitMainForm::Existing();
        AppServices::Release();
        TZarnSytemConfig::SetInstance(nullptr);
    }

    void installTemplates()
    {
        for (const char* name : {"eit-annual", "eit-prepay", "eit-small"}) {
            QProcess tool;
            tool.start(QStringLiteral(TOOL_PATH),
                       {QStringLiteral("--root"), root.path(), QStringLiteral("--name"),
                        QLatin1String(name) + QStringLiteral(".zfd"), TZarnGlobals::Instance().TemplateFolder(),
                        QStringLiteral(TEMPLATE_DIR "/") + QLatin1String(name) + QStringLiteral(".xlsx")});
            ASSERT_TRUE(tool.waitForFinished(60000));
            ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
    }

    TempRoot root;
    QTemporaryDir runtime;
    std::unique_ptr<registry::Registry> hives;
    std::unique_ptr<TZarnDM> dm;
    std::unique_ptr<TSystemDM> systemDM;
    std::unique_ptr<TZarnSytemConfig> config;
    std::unique_ptr<TZarnMainForm> main;
    std::unique_ptr<TZarnLoginForm> login;
    std::unique_ptr<ipc::SingleInstanceLock> instanceLock;
    // A box the road does not expect is answered (and told below), not waited on.
    BoxCloser boxes;
};

// Every box shown so far, for failure messages.
std::string shownBoxes()
{
    std::string text;
    for (const ZarnMessageBox::Record& box : ZarnMessageBox::Shown())
        text += "[" + box.caption.toStdString() + "] " + box.text.toStdString() + "\n";
    return text;
}

} // namespace

TEST_F(EitRoadTest, LoginAccountAnnualReturnExportAndTheWorkingPaperWindow)
{
    // The variant's login window, made by the default login window's name.
    login.reset(qobject_cast<TZarnLoginForm*>(
        CreateFormByName(QStringLiteral("TZarnLoginForm"), config->Text(ConfigKey::LoginFormClassName))));
    ASSERT_TRUE(qobject_cast<TDivuvoLoginForm*>(login.get()));
    ASSERT_TRUE(qobject_cast<TDivuvoMainForm*>(main.get()));
    login->show();
    shoot(login.get(), "login");
    login->chbOffineLogin()->setChecked(true);
    login->edtUserName()->setText(QStringLiteral("demo"));
    login->edtPassword()->setText(QStringLiteral("demo"));
    login->btnLogInClick();
    ASSERT_TRUE(login->LoggedIn) << shownBoxes();
    main->resize(1366, 850);

    // The attestation window, embedded as the start page.
    TTaxEitMainForm* attest = TTaxEitMainForm::Existing();
    ASSERT_TRUE(attest);
    ASSERT_TRUE(attest->isVisible());
    EXPECT_FALSE(attest->Standalone);
    auto* host = qobject_cast<TDivuvoEitMainFrame*>(attest->parentWidget()->parentWidget());
    ASSERT_TRUE(host) << attest->parentWidget()->metaObject()->className();
    EXPECT_TRUE(main->pagesMain()->currentWidget()->isAncestorOf(attest));
    QCoreApplication::processEvents();
    shoot(main.get(), "main");

    // A new account from an initialisation file.
    QTemporaryDir work;
    const QString initFile = work.filePath(QStringLiteral("road-init.xml"));
    {
        QFile file(initFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(initialisationFile());
    }
    WhenModal([&](QWidget* modal) {
        auto* manager = qobject_cast<TAccountManagerGDNForm*>(modal);
        ASSERT_TRUE(manager);
        ASSERT_TRUE(manager->ImportInitData(initFile));
        manager->edtLgName()->setText(kTaxpayer);
        shoot(manager, "account");
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        manager->btnOKClick();
        if (manager->isVisible())
            manager->reject();
    });
    const QString before = TZarnGlobals::Instance().CurrentAccountId;
    attest->Action("actNewAccount")->trigger();
    AppFormServices* forms = AppServices::Current()->forms.get();
    const QString newAccount = forms->Accounts().GetAccountIDByTaxPayerID(kTaxpayer);
    ASSERT_NE(newAccount, QStringLiteral("-1")) << shownBoxes();
    // The focus went back to the account that was current.
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, before);
    EXPECT_TRUE(QFile::exists(TZarnGlobals::Instance().DataFolder() + newAccount + QStringLiteral("/initData.xml")));
    attest->LocateAccountCard(newAccount);
    ASSERT_EQ(TZarnGlobals::Instance().CurrentAccountId, newAccount);

    // A new annual return through the wizard, opened in a docked navigator.
    WhenModal([&](QWidget* modal) {
        auto* wizard = qobject_cast<TDIVUvoWizardNewForm*>(modal);
        ASSERT_TRUE(wizard);
        const int type = wizard->ComboBoxType()->findData(1);
        ASSERT_GE(type, 0);
        wizard->ComboBoxType()->setCurrentIndex(type);
        shoot(wizard, "wizard");
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
        if (wizard->isVisible())
            QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
    });
    attest->Action("actNewForm")->trigger();
    ASSERT_TRUE(attest->Wizard());
    const qint32 formId = attest->Wizard()->NewFormID;
    ASSERT_GT(formId, 0) << shownBoxes();
    ASSERT_TRUE(attest->OpenedFrames.contains(newAccount)) << shownBoxes();
    TEitFormEditFrame* docked = attest->OpenedFrames.value(newAccount);
    ASSERT_TRUE(docked);
    TEitFormEditForm* navigator = docked->EditForm();
    ASSERT_TRUE(navigator);
    EXPECT_TRUE(main->pagesMain()->currentWidget()->isAncestorOf(docked));
    TZarnEditForm* editor = navigator->EditForm();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->FormID, formId);
    TZarnEditFrame* frame = editor->EditFrame();
    ASSERT_TRUE(frame && frame->Loaded());
    struct Filled {
        int sheet;
        const char* cell;
        const char* text;
    };
    const Filled filled[] = {
        {0, "G39", "12345.67"}, {0, "G40", "100"},  {0, "G41", "200"},  {0, "G42", "300"},  {12, "C14", "4000"},
        {8, "D8", "-5000"},     {8, "E8", "10"},    {8, "G8", "11"},    {8, "J8", "14"},    {8, "D9", "-4000"},
        {8, "H9", "22"},        {8, "D12", "-1000"}, {8, "E12", "50"},
    };
    for (const Filled& f : filled)
        EXPECT_EQ(cellText(*frame, f.sheet, QLatin1String(f.cell)), QString::fromUtf8(f.text)) << f.sheet << f.cell;
    EXPECT_FALSE(frame->Modified());  // filled and saved silently
    EXPECT_GT(navigator->SheetTree()->topLevelItemCount(), 0);
    QCoreApplication::processEvents();
    shoot(main.get(), "navigator");

    // The export of the return set, with the statement files of its period.
    const QString folder = TZarnGlobals::Instance().DataFolder() + newAccount + QLatin1Char('/');
    const TZarnFormMD md = forms->Forms().GetFormMD(formId);
    const QString key = md.BizDateBegin.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
                        md.BizDateEnd.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + kTaxpayer;
    const QStringList statements = {QStringLiteral("ZCFZB_%1_V10.xml").arg(key), QStringLiteral("LRB_%1_V10.xml").arg(key),
                                    QStringLiteral("taxML_TZ_%1_V10.xml").arg(key)};
    for (const QString& name : statements) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<statement/>");
    }
    QTemporaryDir out;
    ZarnFileDialog::SetNextName(out.path());
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    navigator->ExportDeclarationFiles();
    const QList<ZarnMessageBox::Record> exportBoxes = ZarnMessageBox::Shown();
    ASSERT_EQ(exportBoxes.size(), 2) << shownBoxes();
    EXPECT_EQ(exportBoxes[0].text, QStringLiteral("您已填写“会计报表、台帐’，是否需要一起导出？"));
    EXPECT_TRUE(exportBoxes[1].text.startsWith(QStringLiteral("已成功导出申报报盘文件到文件夹：")));
    const QString base = out.path() + QLatin1Char('/') + kCompany + QLatin1Char('_') +
                         md.BizDateBegin.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') +
                         md.BizDateEnd.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('/');
    QStringList written;
    for (QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << it.next().mid(base.size());
    written.sort();
    for (const QString& expected : {QStringLiteral("资产负债表/") + statements[0], QStringLiteral("利润表/") + statements[1],
                                    QStringLiteral("台帐/") + statements[2]}) {
        EXPECT_TRUE(written.contains(expected)) << expected.toStdString() << " in " << written.join(' ').toStdString();
        QFile file(base + expected);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("<statement/>"));
    }
    // The return's own declaration file, plain form-data XML, under its type's folder.
    const QString own = QStringLiteral("居民企业所得税年度纳税申报表（A类）/QYSDSND_%1.xml").arg(key);
    EXPECT_EQ(written.size(), 4) << written.join(' ').toStdString();
    ASSERT_TRUE(written.contains(own)) << written.join(' ').toStdString();
    {
        QFile file(base + own);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith("<?xml"));
    }

    // The attestation page refuses to close while the return is open.
    int hostTab = -1;
    for (int i = 0; i < main->pagesMain()->count(); ++i)
        if (main->pagesMain()->widget(i)->isAncestorOf(host))
            hostTab = i;
    ASSERT_GE(hostTab, 0);
    ZarnMessageBox::ClearLastShown();
    EXPECT_FALSE(main->CloseMainPage(hostTab, true, false));
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您已打开报表，请先关闭报表。"));
    EXPECT_TRUE(attest->OpenedFrames.contains(newAccount));

    // The working-paper window, opened from its module and minimised.
    main->OpenModuleByCode(QStringLiteral("M_EIT_WORKPAPER"));
    TTaxEitForm* workingPapers = TaxEitWindow();
    ASSERT_TRUE(workingPapers);
    ASSERT_TRUE(workingPapers->isVisible());
    EXPECT_TRUE(workingPapers->isWindow());
    QCoreApplication::processEvents();
    shoot(workingPapers, "working-papers");

    // The return is open in 鉴证底稿: 编辑报表 of the same return here brings
    // that editor to the front instead of opening a second one that would
    // save over the first one's figures.
    workingPapers->LocateAccountCard(newAccount);
    ASSERT_EQ(workingPapers->FocusedFormID(), formId);
    main->pagesMain()->setCurrentIndex(hostTab);
    const int workingPaperTabs = workingPapers->pgcMain()->count();
    workingPapers->Action("actEditForm")->trigger();
    EXPECT_EQ(workingPapers->pgcMain()->count(), workingPaperTabs);
    EXPECT_FALSE(workingPapers->FindOpenNavigator(newAccount));
    EXPECT_TRUE(main->pagesMain()->currentWidget()->isAncestorOf(docked));
    workingPapers->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(workingPapers->windowState() & Qt::WindowMinimized);

    // A second start of the real program on this root raises it, maximised.
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARN_ROOT"), root.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(ZARN_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    const auto stopSecond = qScopeGuard([&second] {
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(5000);
        }
    });
    // The test's event loop must run for the running instance to answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return workingPapers->isVisible() && !(workingPapers->windowState() & Qt::WindowMinimized) &&
                   (workingPapers->windowState() & Qt::WindowMaximized);
        },
        kWaitMs));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return workingPapers->isActiveWindow(); }, 5000));
    }
    shoot(workingPapers, "working-papers-raised");
}
