// The editing frames the program makes from its own services: the balance
// entries of the pop-up menu work on a rule cell, each frame keeps its own
// fetched rules, and list cells get their code picker.
#include "AppFormServices.h"
#include "AppServices.h"
#include "BalanceFillAnswers.h"
#include "CellAddress.h"
#include "FormFileRoutines.h"
#include "InstallationTables.h"
#include "ModalDriver.h"
#include "TTaxEitContext.h"
#include "TValueForSelForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnDM.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TZarnYearFolder.h"
#include "TableQuery.h"
#include "TempRoot.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a small installation under a temporary root: settings, one account, one form with its
// file, and that account's 2024 books. The tests open editing frames on it. Settings, services and
// the current account are reached through process-wide objects, so set-up and tear-down must stay
// paired.
class AppFormServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ZARN_ROOT", root.path().toLocal8Bit());
        TZarnGlobals& globals = TZarnGlobals::Instance();
        tables = std::make_unique<InstallationTables>(globals, QString(), &ZarnSecrets::Current());
        // Hands over a plain pointer while tables keeps ownership, which is why TearDown clears
        // the instance before it resets tables.
        TZarnSytemConfig::SetInstance(tables->config.get());
        tables->config->Load();
        tables->config->Set(ConfigKey::LoginName, QStringLiteral("op1"));
        // The services must exist before the list context can be taken from them, and both helpers
        // below rely on the account made through it.
        AppServices::Create();
        list = AppServices::Current()->forms->ListContext();
        accountId = list.Accounts->InsertAccount(QStringLiteral("示例公司"), QStringLiteral("TAXPAYER1"),
                                                 QStringLiteral("0"), QStringLiteral("login1"), QString());
        globals.CurrentAccountId = accountId;
        addForm();
        addYearFolder();
    }
    void TearDown() override
    {
        // Frames were made from the services' context, so they go first, then the services, and
        // the tables last.
        frames.clear();
        AppServices::Release();
        TZarnSytemConfig::SetInstance(nullptr);
        tables.reset();
    }

    // A form of 2024 on the controls template, its cell F12 open for input.
    void addForm()
    {
        tabledb::Query type(tables->dm->Database(),
                            QStringLiteral("insert into FormType(Category, SubCategory, Name, Description, TemplateURL, "
                                           "Version, Build, BizDateType, PzzlDm, FtConfig) values('TAX', 'QYSDS', "
                                           "'template-controls', 'test', 'template-controls.xlsx', '1.0', '1', 'Y', "
                                           "'P1', '1')"));
        type.exec();
        formType = list.Forms->GetFormType(qint32(type.lastInsertId()));
        TZarnFormMD md;
        md.AccountID = accountId;
        md.FormType = formType.ID;
        md.URL = QStringLiteral("template-controls_20240101_20241231_090000.zfd");
        md.BizDateBegin = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        md.BizDateEnd = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
        md.CreateDate = md.ModifiedDate = QDateTime::currentDateTime();
        // InsertForm yields the id, and reading the record back gives formMD the ID that the
        // frames take.
        formMD = list.Forms->GetFormMD(list.Forms->InsertForm(md, QStringLiteral("op1")));

        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/template-controls.xlsx"), source);
        int col = 0, row = 0;
        // Columns and rows count from zero, so F12 becomes column 5, row 11.
        workbook::parseCellName(QStringLiteral("F12"), &col, &row);
        workbook::CellStyle style = source.cellStyle(0, col, row);
        style.locked = false;
        style.numberFormat = 0;
        source.setCellStyle(0, col, row, style);
        const QString folder = GetAccountDataPath(TZarnGlobals::Instance(), accountId);
        QDir().mkpath(folder);
        fileName = folder + formMD.URL;
        WriteFormFile(fileName, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
    }

    // The account's 2024 books: a chart of accounts and two balances.
    void addYearFolder()
    {
        folder = std::make_unique<TZarnYearFolder>(
            TZarnYearFolder::PathFor(TZarnGlobals::Instance(), accountId, QStringLiteral("2024")),
            ZarnSecrets::Current());
        // The chart of accounts goes into this yearly database and the balances into the main one,
        // under the same account codes.
        tabledb::Database& db = folder->Create();
        // The two amounts add up to 125.5, the value the fetch test expects in F12.
        for (const auto& [code, name, amount] :
             {std::tuple{"1001", "库存现金", 100.0}, std::tuple{"1002", "银行存款", 25.5}}) {
            tabledb::Query(db, QStringLiteral("insert into t_Account_KM(KMDM, KMMC) values(:k, :n)"))
                .bind(QStringLiteral("k"), QString::fromLatin1(code))
                .bind(QStringLiteral("n"), QString::fromUtf8(name))
                .exec();
            tabledb::Query(tables->dm->Database(), QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, "
                                                                  "KMDM, QMJF) values(:a, 2024, :k, :v)"))
                .bind(QStringLiteral("a"), accountId)
                .bind(QStringLiteral("k"), QString::fromLatin1(code))
                .bind(QStringLiteral("v"), amount)
                .exec();
        }
    }

    // A frame as the forms list makes one, shown on the form with F12 current.
    TZarnEditFrame& openFrame(TZarnFormMD* form = nullptr, const QString& file = QString())
    {
        auto frame = std::make_unique<TZarnEditFrame>(nullptr, list.EditContext());
        frame->FormID = form ? form->ID : formMD.ID;
        // The frame gets the record's address, not a copy, so the record must outlive the frame.
        frame->FormMD = form ? form : &formMD;
        frame->FormType = &formType;
        frame->FileName = frame->SavePath = file.isEmpty() ? fileName : file;
        frame->AccountID = accountId;
        frame->SetActive(true);
        frame->resize(900, 700);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->SetCurrentCell(5, 11);
        // The vector holds the frame through a pointer, so the returned reference stays valid when
        // later frames make the vector grow.
        frames.push_back(std::move(frame));
        return *frames.back();
    }

    static QAction* item(TZarnEditFrame& frame, const char* name)
    {
        // The name must be that of an existing action: findChild gives null otherwise, and the
        // tests use the result directly.
        return frame.PopupMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Reads the main database, not a frame's memory, so it shows what has been saved. The count
    // covers F12 of any form, and -1 marks a query without a result, which cannot pass for zero
    // rules.
    int ruleRows()
    {
        tabledb::Query q(tables->dm->Database(), QStringLiteral("select count(*) from t_KMBalanceList_Rule where "
                                                                "CellXY = 'F12' and CanGetData = '1'"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    TempRoot root;
    std::unique_ptr<InstallationTables> tables;
    std::unique_ptr<TZarnYearFolder> folder;
    TZarnListFrameContext list;
    QString accountId;
    TZarnFormType formType;
    TZarnFormMD formMD;
    // A member rather than a local, because a frame keeps a pointer to it and lives until
    // TearDown, after the test body has ended.
    TZarnFormMD secondMD;
    QString fileName;
    std::vector<std::unique_ptr<TZarnEditFrame>> frames;
};

} // namespace

// Follows one rule cell from fetch to save. menuSSMainPopup runs again before item states are
// read, as they change on the way: muDelgz is enabled after the fetch, and muRuleHistory is
// expected once the rule is saved.
TEST_F(AppFormServicesTest, AFrameOfTheProgramFetchesACellByRule)
{
    TZarnEditFrame& frame = openFrame();
    frame.menuSSMainPopup();
    ASSERT_TRUE(item(frame, "cmdAutoGetData")->isEnabled());
    EXPECT_FALSE(item(frame, "muDelgz")->isEnabled());
    EXPECT_FALSE(item(frame, "muRuleHistory")->isEnabled());
    EXPECT_NE(frame.Context().Misc, nullptr);  // list cells have their code picker

    WhenFillTakesEveryRow(QStringLiteral("期末借方"));
    item(frame, "cmdAutoGetData")->trigger();
    EXPECT_EQ(frame.Book().storedText(0, 5, 11), QStringLiteral("125.5"));
    frame.menuSSMainPopup();
    EXPECT_TRUE(item(frame, "muDelgz")->isEnabled());

    ASSERT_TRUE(frame.SaveForm());
    // Two accounts were taken, but they are stored as one rule row for the cell.
    EXPECT_EQ(ruleRows(), 1);
    // Saving keeps the current cell.
    EXPECT_EQ(frame.CurrentCellName(), QStringLiteral("F12"));
    frame.menuSSMainPopup();
    EXPECT_TRUE(item(frame, "muRuleHistory")->isEnabled());
}

// Rules fetched in one editor are that editor's: another one saving or
// reloading neither stores nor drops them.
TEST_F(AppFormServicesTest, EachFrameKeepsItsOwnRules)
{
    // The second frame on a second return of the same type and year: one
    // editor holds one return, and the rules of both share their keys.
    secondMD = formMD;
    secondMD.URL = QStringLiteral("template-controls_20240101_20241231_090001.zfd");
    // Replaces the copied ID with that of the new record.
    secondMD = list.Forms->GetFormMD(list.Forms->InsertForm(secondMD, QStringLiteral("op1")));
    const QString secondFile = QFileInfo(fileName).absolutePath() + QLatin1Char('/') + secondMD.URL;
    ASSERT_TRUE(QFile::copy(fileName, secondFile));
    TZarnEditFrame& first = openFrame();
    TZarnEditFrame& second = openFrame(&secondMD, secondFile);
    ASSERT_NE(first.Context().BalanceRules, nullptr);
    EXPECT_NE(first.Context().BalanceRules, second.Context().BalanceRules);

    // Registered before FetchByRule, as the dialog is answered while that call runs. It ticks the
    // first row alone. A failed ASSERT leaves just this lambda, not the test.
    WhenModal([](QWidget* w) {
        auto* fill = qobject_cast<TValueForSelForm*>(w);
        ASSERT_NE(fill, nullptr);
        fill->Model()->item(0, TValueForSelForm::ColXZ)->setCheckState(Qt::Checked);
        fill->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    first.FetchByRule();
    ASSERT_TRUE(first.Modified());
    // The second frame saves and reloads while the first holds an unsaved rule. Zero rows then
    // show that the rule was not stored by the wrong frame, and one row after the first frame's
    // save shows that it was not dropped.
    ASSERT_TRUE(second.SaveForm());
    second.ReloadForm();
    EXPECT_EQ(ruleRows(), 0);
    ASSERT_TRUE(first.SaveForm());
    EXPECT_EQ(ruleRows(), 1);
}

// The working-paper server's login line carries the platform user's name
// beside the login name: the package services and the registration dialog
// take it from the current user's profile.
TEST_F(AppFormServicesTest, TheServerLoginCarriesTheCurrentUsersName)
{
    // The id belongs to the whole process, so it is put back at the end.
    const qint32 before = TZarnGlobals::Instance().CurrentUserId;
    TZarnGlobals::Instance().CurrentUserId = 1;
    const TTaxEitContext context = TTaxEitContext::FromApp();
    ASSERT_TRUE(context.UserName && context.Packages);
    EXPECT_EQ(context.UserName(), QStringLiteral("演示用户"));
    const TPackageServices packages = context.Packages();
    EXPECT_EQ(packages.LoginName, QStringLiteral("op1"));
    EXPECT_EQ(packages.UserName, QStringLiteral("演示用户"));
    // With id 0 the name is expected to be empty; a fresh context is made after the change.
    TZarnGlobals::Instance().CurrentUserId = 0;
    EXPECT_EQ(TTaxEitContext::FromApp().UserName(), QString());
    TZarnGlobals::Instance().CurrentUserId = before;
}
