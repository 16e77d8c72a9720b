// The new-form wizard on a seeded root with installed templates, walked with
// real clicks: types, periods, account properties, and the form file and row
// it makes (or, on any failure, does not leave behind).
#include "AccountPropFixture.h"
#include "FilingClasses.h"
#include "FormFileRoutines.h"
#include "ModalDriver.h"
#include "ModalResult.h"
#include "ServicesClasses.h"
#include "ZarnClassRegistry.h"
#include "NewFormPeriods.h"
#include "QtPrinters.h"
#include "TAccountPropFrame.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TWizardNewForm.h"
#include "TZarnFormHelper.h"
#include "TZarndgDM.h"
#include "ZarnMessageBox.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one. Comparing
// with templateBytes still proves that a file exists, because installTemplate asserts that
// templateBytes is not empty, so a missing copy cannot compare equal.
QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts the wizard's helpers on the database the base fixture provides. A test calls makeWizard,
// hands run a list of steps, then reads the wizard's public results, the Form table and the
// account's folder, so success and the absence of leftovers are both judged from outside the
// wizard.
class WizardNewFormTest : public AccountPropFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below already use config, dm, globals, accounts
        // and accountId.
        AccountPropFixture::SetUp();
        config->Load();
        // The two data modules share one database, so a form row written through either is seen by
        // the count queries of the tests. The helpers after them take references to the modules
        // and must be built later.
        formDM = std::make_unique<TFormDataDM>(dm->Database(), *globals);
        dgDM = std::make_unique<TZarndgDM>(dm->Database());
        workingPapers = std::make_unique<TDgZarnHelper>(*dgDM);
        forms = std::make_unique<TZarnFormHelper>(*formDM, *workingPapers, *globals, *config);
        // makeWizard names no account to the wizard, so the new form lands in whatever account is
        // current here. A test for another account has to change this value before it runs the
        // wizard.
        globals->CurrentAccountId = accountId;
        // Comes back as CreateUser in the row of the new form.
        globals->CurrentUserId = 1;
        installTemplate();
        // Two TAX types share M_VAT, and the FIN row has the same subcategory, so a list of
        // exactly two shows that the category filters too. BizDateType holds the allowed period
        // kinds: '1' a month, '3' a year, '1,2,3' a choice. M_MISSING points at a template that is
        // not installed, for the failure case.
        exec(QStringLiteral(
            "insert into FormType (Category, SubCategory, Name, Description, TemplateURL, Version, Build, "
            "BizDateType, PzzlDm, FtConfig) values "
            "('TAX', 'M_VAT', 'TAX_ZZS', '增值税纳税申报表', 'demo-form.zfd', '1', '3', '1', 'ZZS01', ''),"
            "('TAX', 'M_VAT', 'TAX_ZZSFB', '增值税附表', 'demo-form.zfd', '2', '0', '1,2,3', 'ZZS02', ''),"
            "('TAX', 'M_EIT', 'TAX_WZQYSDSND', '企业所得税年度申报表', 'demo-form.zfd', '1', '0', '3', 'EIT01', ''),"
            "('TAX', 'M_MISSING', 'TAX_NOTPL', '没有模板的报表', 'no-such-template.zfd', '1', '0', '1', '', ''),"
            "('FIN', 'M_VAT', 'FIN_OTHER', '其他类别', 'demo-form.zfd', '1', '0', '1', '', '')"));
        // The account's identity is filled; the name and user type are left to the wizard.
        accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRSBH"),
                                 QStringLiteral("91110000123456789X"));
        ZarnMessageBox::ClearLastShown();
    }

    // Returns nothing because the ASSERT macros leave the enclosing function with a bare return,
    // which compiles only in a void function.
    void installTemplate()
    {
        QProcess p;
        // The template is made by the real tool from a spreadsheet, so the wizard copies a genuine
        // form file. The tool gets the target folder first and the source second.
        p.start(QStringLiteral(TOOL_PATH),
                {globals->TemplateFolder(), QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
        // The file name is appended directly, so TemplateFolder() has to end with a separator. The
        // bytes are kept as the reference that a created form must equal.
        templateBytes = fileBytes(globals->TemplateFolder() + QStringLiteral("demo-form.zfd"));
        ASSERT_FALSE(templateBytes.isEmpty());
    }

    // Leaves the wizard configured but not shown; it opens only in run. Tests therefore attach
    // their hooks, such as OnPageEntering or OnBeforeCreate, between the two calls.
    std::unique_ptr<TWizardNewForm> makeWizard(const QString& module, std::vector<int> flags = {1, 1, 1, 1})
    {
        auto wizard = std::make_unique<TWizardNewForm>();
        wizard->SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
        wizard->SetSection(QStringLiteral("TAX"));
        wizard->SubCategories = module;
        // One flag for each page in page order, where 0 leaves the page out. With {1, 1, 0, 1} the
        // walk goes from the type page straight to the properties and needs one step fewer.
        wizard->PageFlags = std::move(flags);
        return wizard;
    }

    // Clicks Next once per entry of `steps`, running the step first; ends
    // with Cancel when the wizard is still open afterwards.
    int run(TWizardNewForm& wizard, std::vector<std::function<void()>> steps)
    {
        // Registered before Execute because Execute blocks in its modal loop, and the clicks have
        // to come from inside it. The steps are copied into the callback, while the wizard is held
        // by reference and must outlive the call.
        WhenModal([&wizard, steps](QWidget*) {
            for (const auto& step : steps) {
                // A finish that succeeds closes the wizard, so steps listed after it are skipped
                // rather than run against a closed window.
                if (!wizard.isVisible())
                    break;
                // A null step means that the page is accepted as it stands. An ASSERT failing
                // inside a step leaves only that step; the Next click still follows.
                if (step)
                    step();
                QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
            }
            // Without this click a walk that was refused somewhere would leave Execute waiting for
            // input and the test would hang. It also means that a refused finish shows up as a
            // result other than mrOk.
            if (wizard.isVisible())
                QTest::mouseClick(wizard.btnCancel(), Qt::LeftButton);
        });
        return wizard.Execute();
    }

    // Supplies the two required values that SetUp leaves open. It must run while the property page
    // is showing, as the last step before the click that finishes.
    void fillProperties(TWizardNewForm& wizard)
    {
        TAccountPropFrame* frame = wizard.PropFrame();
        ASSERT_TRUE(frame);
        auto* name = qobject_cast<QLineEdit*>(frame->FindRow(QStringLiteral("NSRMC"))->Editor);
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClicks(name, QStringLiteral("Shiyan"));
        QTest::keyClick(name, Qt::Key_Return);
        // 用户类型 is a choice of named types, picked as a user picks it.
        QRadioButton* ordinary = nullptr;
        // Found by its caption rather than by position, so a reordering of the choices does not
        // silently select another type. If the caption is gone the pointer stays null and the
        // assertion below stops the helper.
        for (auto* button : frame->FindRow(QStringLiteral("USER_TYPE"))->Editor->findChildren<QRadioButton*>())
            if (button->text() == QStringLiteral("普通用户"))
                ordinary = button;
        ASSERT_TRUE(ordinary);
        QTest::mouseClick(ordinary, Qt::LeftButton);
    }

    int formRows() { return count(QStringLiteral("select count(*) from Form")); }
    QStringList accountFiles()
    {
        // A folder that does not exist lists as empty too, so the checks for no leftovers hold
        // whether or not the wizard got as far as creating it.
        return QDir(GetAccountDataPath(*globals, accountId)).entryList(QDir::Files);
    }

    // Members are destroyed in reverse order, so the helpers declared further down go before the
    // data modules they refer to. Keep the modules first.
    std::unique_ptr<TFormDataDM> formDM;
    std::unique_ptr<TZarndgDM> dgDM;
    std::unique_ptr<TDgZarnHelper> workingPapers;
    std::unique_ptr<TZarnFormHelper> forms;
    QByteArray templateBytes;
};

// Types nothing on the property page, so a successful finish shows that the seeded account already
// carries each value the page demands.
TEST_F(WizardNewFormTest, TheSeededDemoAccountGetsThroughThePropertyPageUntyped)
{
    const QString demo = QStringLiteral("6F1C2A9E4B7D4E0A9C3B5D8E2F7A1B40");
    ASSERT_EQ(accounts->GetUserIDByAccountID(demo), 1);
    // Set before the wizard is made and run, replacing the account that SetUp chose.
    globals->CurrentAccountId = demo;
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    // Four entries make four Next clicks: from the opening page, the type page and the period
    // page, and then the finish. The last entry only looks at the property page.
    const int result = run(*wizard, {nullptr, nullptr, nullptr, [&] {
                                         EXPECT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgBizProperties);
                                         EXPECT_TRUE(wizard->PropFrame()->FindRow(QStringLiteral("NSRSBH")));
                                     }});
    ASSERT_EQ(result, mrOk);
    // SetUp cleared the remembered box, so no value here means that the walk finished without a
    // message.
    EXPECT_FALSE(ZarnMessageBox::LastShown().has_value());
    ASSERT_GT(wizard->NewFormID, 0);
    EXPECT_EQ(forms->GetFormMD(wizard->NewFormID).AccountID, demo);
    EXPECT_EQ(wizard->GetPropertyValue(QStringLiteral("NSRSBH")), QStringLiteral("91110108MA01K7XG3T"));
}

// The full path with default choices: the steps check each page as it is reached, and the part
// after run compares the wizard's results with the stored properties, the row and the file.
TEST_F(WizardNewFormTest, WalkedWithClicksCreatesTheFileAndTheRow)
{
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("新建报表 - 税务信息"));
    // Collects page numbers as the wizard moves. The opening page is not reported, so a full walk
    // gives 1, 2, 3.
    std::vector<int> entered;
    wizard->OnPageEntering = [&](int page) { entered.push_back(page); };
    int chosen = 0;
    wizard->OnFormTypeChosen = [&](QObject*) { ++chosen; };

    const int result = run(*wizard, {
        nullptr,
        [&] {
            EXPECT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgType);
            ASSERT_EQ(wizard->lstType()->topLevelItemCount(), 2);
            // The third column joins version and build: '2' and '0' from the seeded row show as
            // 2.0.
            EXPECT_EQ(wizard->lstType()->topLevelItem(1)->text(2), QStringLiteral("2.0"));
            EXPECT_FALSE(wizard->lblNoneFormTypeNote()->isVisibleTo(wizard.get()));
        },
        [&] {
            // No step selected a type, so the list must start with its first entry chosen.
            EXPECT_EQ(wizard->FormTypeName, QStringLiteral("TAX_ZZS"));
            EXPECT_EQ(wizard->PeriodKind, pkMonth);
            const TBizPeriod month = DefaultPeriod(pkMonth, QDate::currentDate());
            EXPECT_EQ(wizard->edtBizDateBegin()->date(), month.Begin);
            EXPECT_EQ(wizard->edtBizDateEnd()->date(), month.End);
            // The end follows from the begin date and the kind of period, so the user cannot edit
            // it. The kind buttons are hidden because this type allows only months.
            EXPECT_FALSE(wizard->edtBizDateEnd()->isEnabled());
            EXPECT_FALSE(wizard->rbMonth()->isVisibleTo(wizard.get()));
            EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("下一步"));
        },
        [&] {
            // The wizard puts INFO in front of the module it was given, which is how the account's
            // general rows, NSRMC and USER_TYPE among them, get onto the property page.
            EXPECT_EQ(wizard->SubCategories, QStringLiteral("INFO,M_VAT"));
            EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("完成"));
            fillProperties(*wizard);
        },
    });
    ASSERT_EQ(result, mrOk);
    EXPECT_EQ(entered, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(chosen, 1);
    ASSERT_GT(wizard->NewFormID, 0);
    EXPECT_EQ(wizard->PzzlDm, QStringLiteral("ZZS01"));
    EXPECT_EQ(wizard->GetPropertyValue(QStringLiteral("NSRMC")), QStringLiteral("Shiyan"));
    // The wizard's own value and the stored one are checked separately, since the first would be
    // right even if nothing had been saved. The choice is stored as its code, 1, not as its
    // caption.
    EXPECT_EQ(prop(QStringLiteral("INFO"), QStringLiteral("NSRMC")), QStringLiteral("Shiyan"));
    EXPECT_EQ(prop(QStringLiteral("INFO"), QStringLiteral("USER_TYPE")), QStringLiteral("1"));

    const TZarnFormMD form = forms->GetFormMD(wizard->NewFormID);
    EXPECT_EQ(form.AccountID, accountId);
    EXPECT_EQ(form.FormType, wizard->FormTypeID);
    EXPECT_EQ(form.Version, QStringLiteral("1"));
    EXPECT_EQ(form.Build, QStringLiteral("3"));
    EXPECT_EQ(form.CreateUser, 1);
    EXPECT_EQ(form.BizDateType, QStringLiteral("1"));
    // 32 characters is a GUID written as bare hex digits, with no hyphens or braces.
    EXPECT_EQ(form.GUID.size(), 32);
    const TBizPeriod month = DefaultPeriod(pkMonth, QDate::currentDate());
    EXPECT_EQ(form.BizDateBegin.date(), month.Begin);
    EXPECT_EQ(form.BizDateEnd.date(), month.End);
    // Only the front and the extension are compared, because the part between them depends on the
    // time of creation. For a month starting on 1 March 2026 the name begins TAX_ZZS_20260301.
    EXPECT_TRUE(form.URL.startsWith(QStringLiteral("TAX_ZZS_") + month.Begin.toString(QStringLiteral("yyyyMMdd"))));
    EXPECT_TRUE(form.URL.endsWith(QStringLiteral(".zfd")));
    // The new form is a plain copy of the template: creation changes nothing in the file itself.
    EXPECT_EQ(fileBytes(GetAccountDataPath(*globals, accountId) + form.URL), templateBytes);
}

// This type lists '1,2,3', so all the buttons appear and the last kind, the year, is preselected.
// The default year is the one before the current one.
TEST_F(WizardNewFormTest, SeveralKindsShowTheirButtonsAndStartWithTheLast)
{
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    run(*wizard, {nullptr,
                  [&] { wizard->lstType()->setCurrentItem(wizard->lstType()->topLevelItem(1)); },
                  [&] {
                      EXPECT_EQ(wizard->FormTypeName, QStringLiteral("TAX_ZZSFB"));
                      EXPECT_TRUE(wizard->rbMonth()->isVisibleTo(wizard.get()));
                      EXPECT_TRUE(wizard->rbQuarter()->isVisibleTo(wizard.get()));
                      EXPECT_TRUE(wizard->rbYear()->isChecked());
                      EXPECT_EQ(wizard->PeriodKind, pkYear);
                      EXPECT_EQ(wizard->edtBizDateBegin()->date(), QDate(QDate::currentDate().year() - 1, 1, 1));
                      // A click on another kind has to reset both dates at once, otherwise the
                      // quarter would keep the bounds of the year.
                      QTest::mouseClick(wizard->rbQuarter(), Qt::LeftButton);
                      EXPECT_EQ(wizard->PeriodKind, pkQuarter);
                      const TBizPeriod quarter = DefaultPeriod(pkQuarter, QDate::currentDate());
                      EXPECT_EQ(wizard->edtBizDateBegin()->date(), quarter.Begin);
                      EXPECT_EQ(wizard->edtBizDateEnd()->date(), quarter.End);
                      // A begin date in a later month snaps back to the default quarter.
                      wizard->edtBizDateBegin()->setDate(QDate::currentDate().addYears(1));
                      EXPECT_EQ(wizard->edtBizDateBegin()->date(), quarter.Begin);
                  },
                  [&] {
                      // The choice must survive the page change. Nothing is filled in here, so the
                      // next click is refused with a message that needs an answer, and run then
                      // cancels the wizard.
                      EXPECT_EQ(wizard->PeriodKind, pkQuarter);
                      ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
                  }});
    EXPECT_EQ(wizard->NewFormID, -1);
}

// This type hides the date fields and asks for a year instead. In 2026 the box starts at 2025; the
// step lowers it to 2024, so the stored period cannot be the default by accident.
TEST_F(WizardNewFormTest, YearlyIncomeTaxTakesATaxYear)
{
    auto wizard = makeWizard(QStringLiteral("M_EIT"));
    const int lastYear = QDate::currentDate().year() - 1;
    const int result = run(*wizard, {nullptr, nullptr,
                                     [&] {
                                         EXPECT_FALSE(wizard->edtBizDateBegin()->isVisibleTo(wizard.get()));
                                         EXPECT_TRUE(wizard->cxSpinEditWZSSND()->isVisibleTo(wizard.get()));
                                         EXPECT_EQ(wizard->cxSpinEditWZSSND()->value(), lastYear);
                                         wizard->cxSpinEditWZSSND()->setValue(lastYear - 1);
                                     },
                                     [&] { fillProperties(*wizard); }});
    ASSERT_EQ(result, mrOk);
    EXPECT_EQ(wizard->PeriodBegin, QDateTime(QDate(lastYear - 1, 1, 1), QTime(0, 0)));
    // The period ends on the last millisecond of its last day, so a comparison against the end
    // includes all of 31 December.
    EXPECT_EQ(wizard->PeriodEnd, QDateTime(QDate(lastYear - 1, 12, 31), QTime(23, 59, 59, 999)));
    EXPECT_EQ(forms->GetFormMD(wizard->NewFormID).BizDateType, QStringLiteral("3"));
}

// No seeded row has this subcategory. The click after the second step hits a disabled button,
// which ignores it, and run cancels.
TEST_F(WizardNewFormTest, NoFormTypeShowsTheNoteAndBlocksNext)
{
    auto wizard = makeWizard(QStringLiteral("M_NONE"));
    run(*wizard, {nullptr, [&] {
                      EXPECT_TRUE(wizard->lblNoneFormTypeNote()->isVisibleTo(wizard.get()));
                      EXPECT_FALSE(wizard->btnNext()->isEnabled());
                  }});
    EXPECT_EQ(wizard->NewFormID, -1);
}

TEST_F(WizardNewFormTest, MissingRequiredPropertyWritesNothing)
{
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    // Counted beforehand because SetUp already stored one property; the comparison at the end is
    // with this number, not with zero.
    const int props = count(QStringLiteral("select count(*) from AccountProp"));
    bool stayedOpen = false;
    // The answer has to be set before the click that opens the message, so it is the step's whole
    // work. The properties stay empty and the finish is refused.
    run(*wizard, {nullptr, nullptr, nullptr, [] { ZarnMessageBox::SetNextAnswer(QMessageBox::Ok); },
                  [&] {
                      // The finish was refused with the message, and the wizard stays.
                      EXPECT_EQ(ZarnMessageBox::LastShown()->text,
                                QStringLiteral("显示为红色的输入框为必填项，请填写后再保存。"));
                      stayedOpen = wizard->isVisible();
                      // Another click on the finish button follows this step and is refused in the
                      // same way, so a second answer is needed.
                      ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
                  }});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(wizard->NewFormID, -1);
    EXPECT_EQ(formRows(), 0);
    EXPECT_TRUE(accountFiles().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), props);
}

// The properties are filled in correctly, yet their count must not change either: a missing
// template may not leave saved properties without a form.
TEST_F(WizardNewFormTest, MissingTemplateSaysSoAndWritesNothing)
{
    auto wizard = makeWizard(QStringLiteral("M_MISSING"));
    const int props = count(QStringLiteral("select count(*) from AccountProp"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    const int result = run(*wizard, {nullptr, nullptr, nullptr, [&] { fillProperties(*wizard); }});
    EXPECT_NE(result, mrOk);
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("no-such-template.zfd"))) << shown->text.toStdString();
    EXPECT_TRUE(shown->text.contains(QStringLiteral("找不到报表模板文件")));
    EXPECT_EQ(shown->caption, QStringLiteral("表单填写向导"));
    EXPECT_EQ(formRows(), 0);
    EXPECT_TRUE(accountFiles().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), props);
}

// The trigger makes the database reject the row, while the template and properties are in order.
// The account folder must be empty afterwards, so a file copied for the form may not outlive the
// row's failure.
TEST_F(WizardNewFormTest, FailedRowUndoesTheCopy)
{
    exec(QStringLiteral("create trigger RefuseForm before insert on Form begin select raise(abort, 'refused'); end"));
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    const int result = run(*wizard, {nullptr, nullptr, nullptr, [&] { fillProperties(*wizard); }});
    EXPECT_NE(result, mrOk);
    EXPECT_EQ(wizard->NewFormID, -1);
    // The database's refusal is no text for the user: it is named as one.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("登记新报表失败，报表未创建。数据库操作失败"));
    EXPECT_EQ(formRows(), 0);
    EXPECT_TRUE(accountFiles().isEmpty());
}

// The account's properties cannot be written (the engine says the disk is
// full): 完成 says so and the wizard stays open, with no form made, where
// the error used to end the wizard as if it had been broken off.
TEST_F(WizardNewFormTest, APropertySaveThatFailsKeepsTheWizardOpenAndSaysWhy)
{
    // Both statements are blocked because a save may add a row or change one: NSRSBH is already
    // stored, NSRMC and USER_TYPE are not. The triggers come after SetUp, whose own write would
    // fail otherwise.
    for (const char* when : {"insert", "update"})
        exec(QStringLiteral("create trigger FullDisk%1 before %1 on AccountProp "
                            "begin select raise(abort, 'database or disk is full'); end")
                 .arg(QLatin1String(when)));
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    bool stayedOpen = false;
    QString said;
    const int result = run(*wizard, {nullptr, nullptr, nullptr,
                                     [&] {
                                         fillProperties(*wizard);
                                         ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
                                     },
                                     [&] {
                                         // Read in a step of its own, after the refused click and
                                         // before the next one, which brings up a message again.
                                         // The engine's English text has become the user's wording
                                         // for a full disk.
                                         said = ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text
                                                                            : QString();
                                         stayedOpen = wizard->isVisible();
                                         ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
                                     }});
    EXPECT_NE(result, mrOk);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(said, QStringLiteral("企业信息保存失败，报表未创建：磁盘已满"));
    EXPECT_EQ(wizard->NewFormID, -1);
    EXPECT_EQ(formRows(), 0);
    EXPECT_TRUE(accountFiles().isEmpty());
}

// Occupies the names the wizard would choose and expects it to find another one while the files
// already there keep their content.
TEST_F(WizardNewFormTest, ExistingFilesAreNeverOverwritten)
{
    const TBizPeriod month = DefaultPeriod(pkMonth, QDate::currentDate());
    const QString folder = GetAccountDataPath(*globals, accountId);
    // The files are written before any wizard has run, so the folder has to be made here.
    QDir().mkpath(folder);
    // Every name the next seconds could give is taken already.
    const QTime now = QTime::currentTime();
    QStringList taken;
    // Names depend on the time of day, so 20 of them, for 0 to 19 seconds from now, are taken. The
    // clash arises as long as the wizard finishes within that span.
    for (int s = 0; s < 20; ++s) {
        const QString name = MakeFormFileName(QStringLiteral("TAX_ZZS"), QDateTime(month.Begin, QTime(0, 0)),
                                              QDateTime(month.End, QTime(0, 0)), now.addSecs(s));
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier form");
        taken << name;
    }
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    ASSERT_EQ(run(*wizard, {nullptr, nullptr, nullptr, [&] { fillProperties(*wizard); }}), mrOk);
    for (const QString& name : taken)
        EXPECT_EQ(fileBytes(folder + name), QByteArray("earlier form")) << name.toStdString();
    const QString url = forms->GetFormMD(wizard->NewFormID).URL;
    // Both halves are needed: the row must name a file that was not there before, and that file
    // must hold the template.
    EXPECT_FALSE(taken.contains(url));
    EXPECT_EQ(fileBytes(folder + url), templateBytes);
}

// Type '0' stands for a single day. The same type fails with the period page shown and succeeds
// with it switched off, which ties the check to the page and not to the type.
TEST_F(WizardNewFormTest, DisabledPeriodPageSkipsThePeriodCheck)
{
    exec(QStringLiteral("insert into FormType (Category, SubCategory, Name, Description, TemplateURL, Version, "
                        "Build, BizDateType) values ('TAX', 'M_DAY', 'TAX_DAY', '日报', 'demo-form.zfd', '1', '0', '0')"));
    {
        // With the period page shown, a single day never passes the check.
        auto wizard = makeWizard(QStringLiteral("M_DAY"));
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        EXPECT_NE(run(*wizard, {nullptr, nullptr, nullptr, [&] { fillProperties(*wizard); }}), mrOk);
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("所属时期错误：起始时期不能大于截至时期。"));
        EXPECT_EQ(formRows(), 0);
    }
    auto wizard = makeWizard(QStringLiteral("M_DAY"), {1, 1, 0, 1});
    // Three steps instead of four, because the period page is left out and the third click already
    // finishes.
    ASSERT_EQ(run(*wizard, {nullptr, nullptr, [&] { fillProperties(*wizard); }}), mrOk);
    EXPECT_EQ(forms->GetFormMD(wizard->NewFormID).BizDateType, QStringLiteral("0"));
    // Without the period page the form still gets a period, beginning today.
    EXPECT_EQ(forms->GetFormMD(wizard->NewFormID).BizDateBegin.date(), QDate::currentDate());
}

// The hook returns false after valid properties were entered, so it alone stops the creation. It
// is asked once, for the one click that finishes, and neither a row nor a file may exist
// afterwards.
TEST_F(WizardNewFormTest, BeforeCreateCanStopTheFinish)
{
    auto wizard = makeWizard(QStringLiteral("M_VAT"));
    int asked = 0;
    wizard->OnBeforeCreate = [&](QObject*) {
        ++asked;
        return false;
    };
    EXPECT_NE(run(*wizard, {nullptr, nullptr, nullptr, [&] { fillProperties(*wizard); }}), mrOk);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(formRows(), 0);
    EXPECT_TRUE(accountFiles().isEmpty());
}

// A build variant registered under the frame's name replaces it in the wizard.
class TVariantPropFrame : public TAccountPropFrame {
public:
    using TAccountPropFrame::TAccountPropFrame;
    // Counts the calls of the row hook, so that the test can tell that it ran on the variant.
    int ruled = 0;

protected:
    // Does not call the base, so the standard row rules are replaced and not extended.
    void RowChanged(TPropRow&) override { ++ruled; }
};

TEST_F(WizardNewFormTest, ClassesAreCreatedByTheirRegisteredNames)
{
    // The standard classes are registered first and the variant after them under the same name, so
    // that the variant is the one found when the wizard makes its frame.
    RegisterServicesClasses();
    RegisterFilingClasses();
    ZarnClassRegistry::Instance().Register(QStringLiteral("TAccountPropFrame"),
                                           [](QWidget* owner) { return new TVariantPropFrame(owner); });
    // Create hands back a plain QWidget, which this pointer owns; the cast below gives a second,
    // non-owning view of the same object.
    std::unique_ptr<QWidget> made(ZarnClassRegistry::Instance().Create(QStringLiteral("TWizardNewForm")));
    auto* wizard = qobject_cast<TWizardNewForm*>(made.get());
    ASSERT_TRUE(wizard);
    wizard->SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
    wizard->SetSection(QStringLiteral("TAX"));
    // The frame is reached through the wizard and never built here, so the cast succeeds only if
    // the wizard went through the registry.
    auto* variant = dynamic_cast<TVariantPropFrame*>(wizard->PropFrame());
    ASSERT_TRUE(variant);

    // The row rules run for every row after loading; the row-change hook reaches OnRowCheck.
    std::vector<QString> checked;
    wizard->OnRowCheck = [&](QObject*, const TPropRow* row) {
        checked.push_back(row->Name);
        return true;
    };
    wizard->SubCategories = QStringLiteral("M_VAT");
    wizard->PageFlags = {1, 1, 1, 1};
    run(*wizard, {nullptr, nullptr, nullptr, [&] {
                      EXPECT_GT(variant->ruled, 0);
                      // Moving from one row to another makes the frame check the row being left.
                      // NSRMC is made current first, so it is the first name recorded, in its full
                      // form TAX_INFO_NSRMC, while FindRow takes the short one.
                      variant->vgProps()->setCurrentItem(variant->FindRow(QStringLiteral("NSRMC"))->Item);
                      variant->vgProps()->setCurrentItem(variant->FindRow(QStringLiteral("USER_TYPE"))->Item);
                      ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
                  }});
    ASSERT_GE(checked.size(), 1u);
    EXPECT_EQ(checked.front(), QStringLiteral("TAX_INFO_NSRMC"));
}

} // namespace
