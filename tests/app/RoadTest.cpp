// The whole road of a return through the real windows of the program: the
// demo user logs in offline through the login window, opens the quarterly
// income-tax forms list, creates a form with the new-form wizard, edits it in
// the editor window docked as a tab, saves, checks and files it with the
// back-end fixture on loopback (service console and web filing window), and
// finds it filed and read-only in the editor and with its number in the list.
// With ZARN_ROAD_SHOTS naming a folder, the windows on the way are saved
// there as road-*.png.
#include "AppClasses.h"
#include "AppServices.h"
#include "ConsoleWatcher.h"
#include "DemoQuarter.h"
#include "FilingClasses.h"
#include "InstallationTables.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "ServicesClasses.h"
#include "ShellClasses.h"
#include "SystemRoutines.h"
#include "TAccountPropFrame.h"
#include "TOSCUGetPasswordDialog.h"
#include "TSubmitBrowserPopupFrame.h"
#include "TSubmitPopupBrowserForm.h"
#include "TWizardNewForm.h"
#include "TZarnDM.h"
#include "TZarnEditForm.h"
#include "TZarnEditFormFrame.h"
#include "TZarnEditFrame.h"
#include "TZarnGlobals.h"
#include "TZarnListFrame.h"
#include "TZarnListModel.h"
#include "TZarnLoginForm.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const char kTaxKey[] = "TaxKey01";
// The taxpayer account the seed gives the demo user.
const char kDemoAccountId[] = "6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40";
const QString kModule = QStringLiteral("M_EIT_QUARTER");
using demo_quarter::kIncomeSheet;
using demo_quarter::kMainSheet;
constexpr int kWaitMs = 30000;

void shoot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZARN_ROAD_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    // On a real display the screen's pixels hold what the browser drew,
    // which the widget's own rendering leaves out.
    const QString file = QDir(folder).filePath(QStringLiteral("road-%1.png").arg(QLatin1String(name)));
    QScreen* screen = widget->screen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen && widget->isWindow()) {
        QTest::qWait(1500);
        screen->grabWindow(widget->winId()).save(file);
    } else {
        widget->grab().save(file);
    }
}

template <typename T>
T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Closes the web filing window once its page has loaded (or after a while),
// as the user does after filing on the page.
class FilingWindowCloser : public QObject {
public:
    FilingWindowCloser()
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            TSubmitPopupBrowserForm* window = visibleTopLevel<TSubmitPopupBrowserForm>();
            if (!window || window == watched_)
                return;
            watched_ = window;
            ++Opened;
            Url = window->SubmitFrame()->URL();
            QTimer::singleShot(kWaitMs, window, [window] {
                if (window->isVisible())
                    window->close();
            });
            connect(window->SubmitFrame(), &TZarnBrowserFrame::documentCompleted, window, [this, window] {
                if (!window->isVisible())
                    return;
                Loaded = true;
                shoot(window, "filing");
                window->close();
            }, Qt::SingleShotConnection);
        });
        timer->start(10);
    }
    int Opened = 0;
    bool Loaded = false;
    QString Url;

private:
    QPointer<TSubmitPopupBrowserForm> watched_;
};

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ZARN_ROOT", root.path().toLocal8Bit());
        TZarnGlobals& globals = TZarnGlobals::Instance();
        globals.SingleInstanceName = QStringLiteral("TZarnLoginForm_RoadTest");
        tables = std::make_unique<InstallationTables>(globals, QString(), &ZarnSecrets::Current());
        TZarnSytemConfig::SetInstance(tables->config.get());

        // The tax service is the fixture; the quarterly return ends on the
        // web filing page, which the fixture serves for the module's pattern.
        setConfigRow(QStringLiteral("TAX"), QStringLiteral("ENCRYPTPSW"), QString::fromLatin1(kTaxKey));
        setConfigRow(QStringLiteral("SYSTEM"), QStringLiteral("ZARNSERVICEURLTAX"),
                     backend.BaseUrl() + QStringLiteral("/zarn"));
        tables->config->Load();
        globals.ApplicationTitle = tables->config->Text(ConfigKey::LoginTitle);
        installTemplate();

        AppServices::Create();
        RegisterShellClasses();
        RegisterServicesClasses();
        RegisterFilingClasses();
        RegisterAppClasses();
        main.reset(qobject_cast<TZarnMainForm*>(CreateFormByName(QStringLiteral("TZarnMainForm"), QString())));
        ASSERT_TRUE(main);
        ZarnMessageBox::ClearLastShown();
    }

    void TearDown() override
    {
        if (login)
            login->LogoutIfLoggedIn();
        login.reset();
        main.reset();
        TSubmitPopupBrowserForm::FreeShared();
        AppServices::Release();
        TZarnSytemConfig::SetInstance(nullptr);
    }

    void exec(const QString& sql) { tabledb::Query(tables->dm->Database(), sql).exec(); }
    void setConfigRow(const QString& category, const QString& name, const QString& value)
    {
        tabledb::Query q(tables->dm->Database(), QStringLiteral("update SystemConfig set Value=:v where UserID=0 and "
                                                        "Category=:c and Name=:n"));
        q.bind(QStringLiteral("v"), value).bind(QStringLiteral("c"), category).bind(QStringLiteral("n"), name);
        ASSERT_EQ(q.exec(), 1) << name.toStdString();
    }

    // The quarterly return's template, installed as the seeded type names it.
    void installTemplate()
    {
        QProcess tool;
        tool.start(QStringLiteral(TOOL_PATH), {QStringLiteral("--root"), root.path(), QStringLiteral("--name"),
                                               QStringLiteral("demo-income-tax.zfd"),
                                               TZarnGlobals::Instance().TemplateFolder(),
                                               QStringLiteral(TEMPLATE_DIR "/demo-income-tax.xlsx")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // Offline login as the demo user through the login window.
    void logInAsDemo()
    {
        login = std::make_unique<TZarnLoginForm>();
        login->show();
        login->chbOffineLogin()->setChecked(true);
        login->edtUserName()->setText(QStringLiteral("demo"));
        login->edtPassword()->setText(QStringLiteral("demo"));
        login->btnLogInClick();
    }

    TZarnListFrame* openList()
    {
        TZarnModule* module = TZarnModuleHelper::Instance()->FindModule(kModule);
        if (!module)
            return nullptr;
        main->OpenModuleByCode(kModule);
        return qobject_cast<TZarnListFrame*>(module->Frame.data());
    }

    // Walks the wizard: the quarterly type, its default period, then the
    // account properties it asks for.
    void createWithTheWizard(TZarnListFrame& list)
    {
        WhenModal([](QWidget* modal) {
            auto* wizard = qobject_cast<TWizardNewForm*>(modal);
            ASSERT_TRUE(wizard);
            ASSERT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgType);
            ASSERT_EQ(wizard->lstType()->topLevelItemCount(), 1);
            wizard->lstType()->setCurrentItem(wizard->lstType()->topLevelItem(0));
            shoot(wizard, "wizard");
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            EXPECT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgBizPeriod);
            shoot(wizard, "wizard-period");
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            EXPECT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgBizProperties);
            // The taxpayer's information, filled in from the demo account.
            TAccountPropFrame* props = wizard->PropFrame();
            ASSERT_TRUE(props);
            for (const char* name : {"NSRSBH", "NSRMC"}) {
                const TPropRow* row = props->FindRow(QLatin1String(name));
                ASSERT_TRUE(row) << name;
                auto* editor = qobject_cast<QLineEdit*>(row->Editor);
                ASSERT_TRUE(editor) << name;
                EXPECT_FALSE(editor->text().isEmpty()) << name;
            }
            // 用户类型 shows the demo account's type by its name.
            const TPropRow* userType = props->FindRow(QStringLiteral("USER_TYPE"));
            ASSERT_TRUE(userType && userType->Editor);
            QStringList picked;
            for (const QRadioButton* button : userType->Editor->findChildren<QRadioButton*>())
                if (button->isChecked())
                    picked << button->text();
            EXPECT_EQ(picked, QStringList{QStringLiteral("普通用户")});
            shoot(wizard, "wizard-props");
            EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("完成"));
            QTest::mouseClick(wizard->btnNext(), Qt::LeftButton);
            if (wizard->isVisible())
                QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
        });
        QTest::mouseClick(list.findChild<QToolButton*>(QStringLiteral("sbtnAddItem")), Qt::LeftButton);
    }

    // The form row's ModifiedDate as stored.
    QString storedModifiedDate(qint32 formId)
    {
        tabledb::Query q(tables->dm->Database(), QStringLiteral("select ModifiedDate from Form where ID=:id"));
        q.bind(QStringLiteral("id"), formId);
        return q.next() ? q.value(0).toString() : QString();
    }

    static int rowOf(TZarnListModel& model, qint32 formId)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.FormID(row) == formId)
                return row;
        return -1;
    }

    TempRoot root;
    BackendServer backend{QString::fromLatin1(kTaxKey)};
    std::unique_ptr<InstallationTables> tables;
    std::unique_ptr<TZarnMainForm> main;
    std::unique_ptr<TZarnLoginForm> login;
};

TEST_F(RoadTest, LoginWizardEditorSaveCheckAndFileTheQuarterlyReturn)
{
    logInAsDemo();
    ASSERT_TRUE(login->LoggedIn) << (ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text.toStdString() : "");
    ASSERT_TRUE(main->isVisible());
    main->resize(1280, 800);
    // The demo user's one taxpayer account became current with the login.
    EXPECT_EQ(TZarnGlobals::Instance().CurrentAccountId, QLatin1String(kDemoAccountId));

    // The forms list of the quarterly return, empty for the new account.
    TZarnListFrame* list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->ListModel()->rowCount(), 0);
    QCoreApplication::processEvents();
    shoot(main.get(), "list");

    // The wizard makes the form and the editor window docks it as a tab.
    createWithTheWizard(*list);
    ASSERT_EQ(list->ListModel()->rowCount(), 1);
    const qint32 formId = list->ListModel()->FormID(0);
    ASSERT_GT(formId, 0);
    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    ASSERT_TRUE(dock->IsDocked());
    TZarnEditForm* editor = dock->EditForm();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->FormID, formId);
    EXPECT_TRUE(editor->IsNewForm);
    EXPECT_EQ(main->pagesMain()->tabText(main->pagesMain()->currentIndex()),
              QStringLiteral("编辑报表: 企业所得税季度预缴"));
    EXPECT_TRUE(main->pagesMain()->currentWidget()->isAncestorOf(editor));
    TZarnEditFrame* frame = editor->EditFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->Loaded());
    ASSERT_TRUE(frame->CanSubmit());
    EXPECT_TRUE(editor->isVisible());
    QCoreApplication::processEvents();
    shoot(main.get(), "editor");

    // The list shows the form as last modified long ago, until it is saved.
    const QString longAgo = QStringLiteral("2026-01-02 03:04:05");
    tabledb::Query(tables->dm->Database(), QStringLiteral("update Form set ModifiedDate=:md where ID=:id"))
        .bind(QStringLiteral("md"), longAgo)
        .bind(QStringLiteral("id"), formId)
        .exec();
    list->Refresh();
    ASSERT_EQ(list->ListModel()->index(rowOf(*list->ListModel(), formId), 3).data().toString(), longAgo);

    // Edited, saved, checked.
    demo_quarter::Fill(*frame);
    ASSERT_NO_FATAL_FAILURE();
    EXPECT_TRUE(frame->Modified());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    editor->Action("actFormSave")->trigger();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("报表数据保存成功！"));
    EXPECT_FALSE(frame->Modified());
    const QString saved = list->ListModel()->index(rowOf(*list->ListModel(), formId), 3).data().toString();
    EXPECT_NE(saved, longAgo);
    EXPECT_EQ(saved, storedModifiedDate(formId));
    ZarnMessageBox::ClearLastShown();
    editor->Action("actFormValidate")->trigger();
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value()) << ZarnMessageBox::LastShown()->text.toStdString();
    EXPECT_EQ(frame->FindingsCount(), 0);

    // Filed: check and submission through the console, the web filing page,
    // and the result query once that window is closed.
    ConsoleWatcher consoles;
    FilingWindowCloser filing;
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    editor->Action("actFormSubmit")->trigger();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您确定对该报表进行联网申报吗？"));
    EXPECT_EQ(filing.Opened, 1);
    EXPECT_TRUE(filing.Loaded);
    EXPECT_TRUE(filing.Url.startsWith(backend.BaseUrl() + QStringLiteral("/zarn/filing/declare?token=")))
        << filing.Url.toStdString();
    ASSERT_FALSE(consoles.Texts.isEmpty());
    EXPECT_TRUE(consoles.Texts.last().contains(QStringLiteral("申报流水号：SB0000"))) << consoles.Texts.join('\n').toStdString();
    // The package the back end took holds the form-data XML alone, without
    // the workbook and its template sheets.
    const QList<QByteArray> entries = backend.CapturedFile(QStringLiteral("package-1.entries")).split('\n');
    EXPECT_EQ(entries.size(), 2) << entries.join(' ').toStdString();
    EXPECT_TRUE(entries.first().endsWith(".xml")) << entries.first().toStdString();
    EXPECT_TRUE(backend.CapturedFile(QStringLiteral("package-1.xml")).contains("<nsrsbh>"));

    // Read-only in the editor, not to be filed again, and numbered in the list.
    EXPECT_TRUE(frame->IsReadOnly());
    EXPECT_FALSE(frame->CanSubmit());
    EXPECT_FALSE(editor->Action("actFormSubmit")->isEnabled());
    // The list showed the row as filed the moment the filing window closed:
    // its number and the modification time of the save before filing.
    {
        const int row = rowOf(*list->ListModel(), formId);
        ASSERT_GE(row, 0);
        EXPECT_TRUE(list->ListModel()->index(row, 1).data().toString().startsWith(QStringLiteral("SB0000")));
        const QString modified = list->ListModel()->index(row, 3).data().toString();
        EXPECT_NE(modified, longAgo);
        EXPECT_EQ(modified, storedModifiedDate(formId));
        EXPECT_EQ(list->FocusedFormID(), formId);
    }
    list->Refresh();
    const int row = rowOf(*list->ListModel(), formId);
    ASSERT_GE(row, 0);
    const QString sbbh = list->ListModel()->index(row, 1).data().toString();
    EXPECT_TRUE(sbbh.startsWith(QStringLiteral("SB0000"))) << sbbh.toStdString();
    EXPECT_TRUE(consoles.Texts.last().contains(sbbh));
    main->pagesMain()->setCurrentIndex(main->pagesMain()->indexOf(main->pagesMain()->currentWidget()));
    QCoreApplication::processEvents();
    shoot(main.get(), "filed");

    // Closing the tab of the filed form detaches the editor without a question.
    ZarnMessageBox::ClearLastShown();
    const int tabs = main->pagesMain()->count();
    ASSERT_TRUE(main->CloseMainPage(main->pagesMain()->currentIndex(), true, false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(main->pagesMain()->count(), tabs - 1);
    EXPECT_FALSE(dock->IsDocked());
    EXPECT_EQ(TZarnEditFormFrame::Instance(), dock);
    EXPECT_EQ(editor->EditFrame(), nullptr);
    QCoreApplication::processEvents();
    shoot(main.get(), "list-filed");
}

// The program's own mask for its files (set at its start), for one test.
class OwnerMaskRoadTest : public RoadTest {
protected:
    void SetUp() override
    {
        former_ = ::umask(022);
        RestrictNewFilesToOwner();
        RoadTest::SetUp();
    }
    void TearDown() override
    {
        RoadTest::TearDown();
        ::umask(former_);
    }

private:
    mode_t former_ = 022;
};

// A first session on a root whose folders an installer made readable by
// everyone, from a template everyone reads: the data folder, every folder
// and every file the session writes there (the new form, its save) are the
// user's alone.
TEST_F(OwnerMaskRoadTest, AFirstSessionsFilesAreTheirOwnersAlone)
{
    const QString data = root.folder(QStringLiteral("data"));
    for (const QString& name : QDir(TZarnGlobals::Instance().TemplateFolder()).entryList(QDir::Files))
        ::chmod(QFile::encodeName(TZarnGlobals::Instance().TemplateFolder() + name).constData(), 0644);

    logInAsDemo();
    ASSERT_TRUE(login->LoggedIn);
    TZarnListFrame* list = openList();
    ASSERT_TRUE(list);
    createWithTheWizard(*list);
    ASSERT_EQ(list->ListModel()->rowCount(), 1);
    TZarnEditForm* editor = TZarnEditFormFrame::Instance()->EditForm();
    ASSERT_TRUE(editor && editor->EditFrame());
    demo_quarter::Fill(*editor->EditFrame());
    ASSERT_NO_FATAL_FAILURE();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    editor->Action("actFormSave")->trigger();
    ASSERT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("报表数据保存成功！"));

    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(modeOf(data), 0700);
    int forms = 0;
    for (QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path), it.fileInfo().isDir() ? 0700 : 0600);
        forms += path.endsWith(QLatin1String(".zfd")) ? 1 : 0;
    }
    EXPECT_EQ(forms, 1);
}

} // namespace
