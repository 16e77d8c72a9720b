// The income-tax new-form wizard on a root seeded as the income-tax build,
// with a day of the tests' own: the report types the taxpayer may file, the
// mode and its memo, duplicates, and what Finish keeps with the form.
#include "EitFixture.h"
#include "ModalDriver.h"
#include "NewFormPeriods.h"
#include "QtPrinters.h"
#include "SideWindowsShots.h"
#include "TDIVUvoWizardNewForm.h"
#include "TZarnFormMD.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every default period the tests expect is counted from this day: from 15 April 2026 the last full
// year is 2025, the last full quarter January to March, and the last full month March. Moving it
// shifts all those dates.
const QDateTime kToday(QDate(2026, 4, 15), QTime(10, 0));

class DIVUvoWizardTest : public EitTemplateFixture {
protected:
    // The wizard receives raw pointers to objects the fixture holds, so it must not outlive the
    // test. Properties set with setProp belong before the wizard is shown, as the tests do it.
    std::unique_ptr<TDIVUvoWizardNewForm> makeWizard()
    {
        auto wizard = std::make_unique<TDIVUvoWizardNewForm>();
        wizard->SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
        wizard->SetSection(QStringLiteral("TAX"));
        wizard->SubCategories = QStringLiteral("QYSDSND");
        // With only the third flag set the wizard opens on the period page and its next button
        // already reads "完成", which is why run needs a single click to finish.
        wizard->PageFlags = {0, 0, 1, 0};
        wizard->Clock = [] { return kToday; };
        return wizard;
    }
    // Each entry's item data is a form type id, looked up again for its Name. The result keeps the
    // combo's order and doesn't depend on the displayed captions.
    QStringList offered(TDIVUvoWizardNewForm& wizard)
    {
        QStringList names;
        for (int i = 0; i < wizard.ComboBoxType()->count(); ++i)
            names << forms->GetFormType(wizard.ComboBoxType()->itemData(i).toInt()).Name;
        return names;
    }
    // Changing the index lets the wizard react as it would to a user's choice. Choosing the entry
    // that is already current changes nothing and so triggers no reaction.
    void selectType(TDIVUvoWizardNewForm& wizard, const QString& name)
    {
        for (int i = 0; i < wizard.ComboBoxType()->count(); ++i)
            if (forms->GetFormType(wizard.ComboBoxType()->itemData(i).toInt()).Name == name) {
                wizard.ComboBoxType()->setCurrentIndex(i);
                return;
            }
        // This failure is not fatal: the test goes on with the type that was selected before.
        ADD_FAILURE() << "not offered: " << name.toStdString();
    }
    // Runs the wizard: `step` on its period page, then "完成"; Cancel when
    // it stays open. The answer of Execute.
    int run(TDIVUvoWizardNewForm& wizard, std::function<void()> step = nullptr)
    {
        // The callback has to be in place before Execute, which holds control until the dialog
        // closes. It refers to the caller's wizard, which stays alive because Execute returns
        // first.
        WhenModal([&wizard, step](QWidget*) {
            if (step)
                step();
            // The answer is queued ahead of the click because a refusal shows its message while
            // the click is still being handled.
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
            QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
            // A refused Finish leaves the dialog open, and Execute would not return without this
            // Cancel.
            if (wizard.isVisible())
                QTest::mouseClick(wizard.btnCancel(), Qt::LeftButton);
        });
        return wizard.Execute();
    }
    // Creates one form of the type and mode value ("" keeps the wizard's).
    qint32 create(const QString& type, const QString& mode = QString())
    {
        // A new wizard for each call picks up properties changed since the last one and carries
        // over no typed memo or chosen mode.
        auto wizard = makeWizard();
        run(*wizard, [&] {
            // The type comes first because it decides whether the mode box applies. A mode the box
            // doesn't hold gives index -1 from findData, which clears the selection instead of
            // failing.
            selectType(*wizard, type);
            if (!mode.isEmpty())
                wizard->cbbHzsbms()->setCurrentIndex(wizard->cbbHzsbms()->findData(mode));
        });
        // Read after Execute has returned: positive for a created form, -1 when the creation was
        // refused or failed.
        return wizard->NewFormID;
    }
    // Counts the whole table, so the expected numbers are totals over everything a test has
    // created so far.
    int formRows() { return count(QStringLiteral("select count(*) from Form")); }
};

struct FilterCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    const char* nsrlb;
    const char* zsfs;
    // Must not be empty, since the test takes its first entry as the preselected type; the order
    // counts too.
    QStringList returns;  // the annual and prepayment returns offered
};

class ReportTypeFilterTest : public DIVUvoWizardTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ReportTypeFilterTest, TheTaxpayersPropertiesChooseTheReturns)
{
    setProp(QStringLiteral("NSRLB"), QString::fromLatin1(GetParam().nsrlb));
    setProp(QStringLiteral("ZSFS"), QString::fromLatin1(GetParam().zsfs));
    auto wizard = makeWizard();
    // Called directly, this fills the type list and selects the first entry without entering the
    // modal loop.
    wizard->FormShow();
    // These six follow the returns whatever the two properties say.
    const QStringList others{QStringLiteral("TAX_KJQYSDSBGB"), QStringLiteral("TAX_GLYWWLBGB"),
                             QStringLiteral("TAX_HZNSFZJGFPB"), QStringLiteral("TAX_KJBB"), QStringLiteral("TAX_TZ"),
                             QStringLiteral("TAX_SPBAB")};
    // The comparison covers order as well as content: ResidentAudited, for example, expects its
    // three returns and then these six, nine names in all.
    EXPECT_EQ(offered(*wizard), GetParam().returns + others);
    EXPECT_EQ(wizard->ComboBoxType()->currentIndex(), 0);
    EXPECT_EQ(wizard->FormTypeName, GetParam().returns.first());
}

INSTANTIATE_TEST_SUITE_P(
    NsrlbByZsfs, ReportTypeFilterTest,
    ::testing::Values(
        FilterCase{"ResidentAudited", "1", "1",
                   {QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("TAX_QYSDSYD_JMA"), QStringLiteral("TAX_QYSDSJD_JMA")}},
        FilterCase{"ResidentAssessed", "1", "2", {QStringLiteral("TAX_QYSDSND_JMB"), QStringLiteral("TAX_QYSDSJD_JMB")}},
        FilterCase{"NonResidentAudited", "2", "1", {QStringLiteral("TAX_QYSDSND_FJMA"), QStringLiteral("TAX_QYSDSJD_FJMA")}},
        FilterCase{"NonResidentAssessed", "2", "2", {QStringLiteral("TAX_QYSDSND_FJMB")}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(DIVUvoWizardTest, TheTypeFixesThePeriodKindOrLetsTheUserChoose)
{
    auto wizard = makeWizard();
    wizard->FormShow();
    EXPECT_EQ(wizard->PeriodKind, pkYear);
    // An annual return leaves no choice of period, so the year button is checked but disabled.
    EXPECT_FALSE(wizard->rbZsqNd()->isEnabled());
    EXPECT_TRUE(wizard->rbZsqNd()->isChecked());
    EXPECT_EQ(wizard->edtBizDateBegin()->date(), QDate(2025, 1, 1));
    EXPECT_EQ(wizard->edtBizDateEnd()->date(), QDate(2025, 12, 31));

    selectType(*wizard, QStringLiteral("TAX_QYSDSJD_JMA"));
    EXPECT_EQ(wizard->PeriodKind, pkQuarter);
    EXPECT_TRUE(wizard->rbZsqJd()->isChecked());
    // 15 April lies in the second quarter, so the default is the one before it.
    EXPECT_EQ(wizard->edtBizDateBegin()->date(), QDate(2026, 1, 1));
    EXPECT_EQ(wizard->edtBizDateEnd()->date(), QDate(2026, 3, 31));
    // A later quarter is taken as it is (and refused by the period check).
    wizard->edtBizDateBegin()->setDate(QDate(2026, 8, 10));
    // Any day in a quarter snaps to its bounds: 10 August becomes 1 July, and the end moves along
    // to 30 September.
    EXPECT_EQ(wizard->edtBizDateBegin()->date(), QDate(2026, 7, 1));
    EXPECT_EQ(wizard->edtBizDateEnd()->date(), QDate(2026, 9, 30));

    selectType(*wizard, QStringLiteral("TAX_KJBB"));
    // Checked first because a click on a disabled button would do nothing.
    EXPECT_TRUE(wizard->rbZsqYd()->isEnabled());
    QTest::mouseClick(wizard->rbZsqYd(), Qt::LeftButton);
    EXPECT_EQ(wizard->PeriodKind, pkMonth);
    EXPECT_EQ(wizard->edtBizDateBegin()->date(), QDate(2026, 3, 1));
    EXPECT_EQ(wizard->edtBizDateEnd()->date(), QDate(2026, 3, 31));
}

TEST_F(DIVUvoWizardTest, TheMemoFollowsTheModeUntilTheUserTypesOne)
{
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("3"));
    auto wizard = makeWizard();
    wizard->FormShow();
    ASSERT_EQ(wizard->FormTypeName, QStringLiteral("TAX_QYSDSND_JMA"));
    // isHidden tells whether the box itself was hidden, even while the wizard is not on screen;
    // isVisible would be false then in either case.
    EXPECT_FALSE(wizard->cbbHzsbms()->isHidden());
    EXPECT_EQ(wizard->mmMemo()->toPlainText(), QStringLiteral("本地申报"));
    wizard->cbbHzsbms()->setCurrentIndex(wizard->cbbHzsbms()->findData(QStringLiteral("2")));
    EXPECT_EQ(wizard->mmMemo()->toPlainText(), QStringLiteral("全辖申报"));
    selectType(*wizard, QStringLiteral("TAX_QYSDSJD_JMA"));
    EXPECT_TRUE(wizard->cbbHzsbms()->isHidden());
    // A type without a mode takes the generated memo away again.
    EXPECT_EQ(wizard->mmMemo()->toPlainText(), QString());

    selectType(*wizard, QStringLiteral("TAX_QYSDSND_JMA"));
    // This text differs from what a mode would generate, so the mode change that follows must
    // leave it alone.
    wizard->mmMemo()->setPlainText(QStringLiteral("第二次汇算"));
    wizard->cbbHzsbms()->setCurrentIndex(wizard->cbbHzsbms()->findData(QStringLiteral("3")));
    EXPECT_EQ(wizard->mmMemo()->toPlainText(), QStringLiteral("第二次汇算"));

    // Without the provincial indicator no mode is asked.
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("1"));
    auto other = makeWizard();
    other->FormShow();
    EXPECT_TRUE(other->cbbHzsbms()->isHidden());
    // The record-filing form asks for its kind instead.
    selectType(*other, QStringLiteral("TAX_SPBAB"));
    EXPECT_FALSE(other->cbbBbbLx()->isHidden());
    EXPECT_TRUE(other->cbbHzsbms()->isHidden());
}

TEST_F(DIVUvoWizardTest, FinishKeepsTheModeMemoAndTheAccountsDefaults)
{
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("4"));
    const qint32 id = create(QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("2"));
    ASSERT_GT(id, 0);
    const TZarnFormMD form = forms->GetFormMD(id);
    // The mode's value is stored with the form in SBBH, and its wording goes into the memo.
    EXPECT_EQ(form.SBBH, QStringLiteral("2"));
    EXPECT_EQ(form.Memo, QStringLiteral("全辖申报"));
    EXPECT_EQ(form.BizDateBegin.date(), QDate(2025, 1, 1));
    EXPECT_EQ(form.BizDateType, QStringLiteral("3"));
    EXPECT_TRUE(QFile::exists(forms->GetFormFilePath(kDemo, id)));
    // The mode is also written back to the account, apart from the form.
    EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("SBLB")), QStringLiteral("2"));

    const qint32 record = create(QStringLiteral("TAX_SPBAB"));
    ASSERT_GT(record, 0);
    EXPECT_EQ(forms->GetFormMD(record).SBBH, QString());
    EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("BBBLX")), QStringLiteral("1"));
    // The record form has no mode, and creating it replaces the "2" left by the annual return with
    // "0".
    EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("SBLB")), QStringLiteral("0"));
}

TEST_F(DIVUvoWizardTest, ASecondFormOfTheSamePeriodAndModeIsRefused)
{
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("3"));
    ASSERT_GT(create(QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("2")), 0);
    ASSERT_EQ(formRows(), 1);
    // Cleared so that the message checked below can only come from the second attempt.
    ZarnMessageBox::ClearLastShown();
    EXPECT_EQ(create(QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("2")), -1);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("对于“居民企业所得税年度纳税申报表（A类）(全辖申报)”，已经存在同一所属时期的报表，不能重复创建。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("报表向导"));
    EXPECT_EQ(formRows(), 1);
    // Another mode is another form.
    EXPECT_GT(create(QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("3")), 0);
    EXPECT_EQ(formRows(), 2);

    // Without a mode box the resident annual return's mode is "0".
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("0"));
    EXPECT_GT(create(QStringLiteral("TAX_QYSDSND_JMA")), 0);
    // The forms with modes "2" and "3" did not stand in the way of the first "0", but that one now
    // blocks a second.
    EXPECT_EQ(create(QStringLiteral("TAX_QYSDSND_JMA")), -1);
    // Types without a mode compare forms without one.
    EXPECT_GT(create(QStringLiteral("TAX_QYSDSJD_JMA")), 0);
    EXPECT_EQ(create(QStringLiteral("TAX_QYSDSJD_JMA")), -1);
    // Modes "2", "3" and "0" of the annual return plus one quarterly return; the three refused
    // attempts added no row.
    EXPECT_EQ(formRows(), 4);
}

TEST_F(DIVUvoWizardTest, WithholdingReportsAndLedgersMayRepeatAPeriod)
{
    // Both wizards of a pair open on the same default period, so the second form is a true repeat.
    for (const QString& type : {QStringLiteral("TAX_KJQYSDSBGB"), QStringLiteral("TAX_TZ")}) {
        EXPECT_GT(create(type), 0);
        EXPECT_GT(create(type), 0);
    }
    EXPECT_EQ(formRows(), 4);
}

TEST_F(DIVUvoWizardTest, AFailedCreationWritesNothing)
{
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("3"));
    // Seeded with a value other than the mode chosen below, so that a premature write of "2" would
    // show.
    setProp(QStringLiteral("SBLB"), QStringLiteral("1"));
    // Without its template file the form can't be created, although the choices on the page are
    // valid.
    ASSERT_TRUE(QFile::remove(globals->TemplateFolder() + QStringLiteral("eit-annual.zfd")));
    EXPECT_EQ(create(QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("2")), -1);
    EXPECT_EQ(formRows(), 0);
    EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("SBLB")), QStringLiteral("1"));
    // entryList is also empty for a folder that does not exist, so this holds whether or not the
    // account's folder was made.
    EXPECT_TRUE(QDir(globals->DataFolder() + kDemo).entryList(QDir::Files).isEmpty());
}

TEST_F(DIVUvoWizardTest, WithoutAReportTypeTheWizardSaysSoAndCannotFinish)
{
    setProp(QStringLiteral("NSRLB"), QStringLiteral("2"));
    setProp(QStringLiteral("ZSFS"), QStringLiteral("2"));
    // The one type left is the resident annual return, which the non-resident properties set above
    // filter out, so the list ends up empty.
    exec(QStringLiteral("delete from FormType where Name not in ('TAX_QYSDSND_JMA')"));
    auto wizard = makeWizard();
    ZarnMessageBox::ClearLastShown();
    // run presses "完成", gets the message, finds the wizard still open and cancels it.
    EXPECT_NE(run(*wizard), 1);
    EXPECT_EQ(wizard->ComboBoxType()->count(), 0);
    EXPECT_FALSE(wizard->lblNoReportType()->isHidden());
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您没有可申报的报表类型"));
    EXPECT_EQ(formRows(), 0);
}

// With ZARN_SIDE_SHOTS set, the period page as a consolidated taxpayer sees it.
TEST_F(DIVUvoWizardTest, PictureOfThePeriodPage)
{
    setProp(QStringLiteral("QYSDSBS"), QStringLiteral("3"));
    auto wizard = makeWizard();
    WhenModal([&wizard](QWidget*) {
        // EXPECT rather than ASSERT matters in this callback: a fatal check would leave it before
        // the Cancel click, and the dialog would stay open.
        EXPECT_EQ(wizard->pagesMain()->currentIndex(), TWizardNewForm::pgBizPeriod);
        EXPECT_EQ(wizard->btnNext()->text(), QStringLiteral("完成"));
        SaveShot(wizard.get(), "eit-new-form-wizard");
        QTest::mouseClick(wizard->btnCancel(), Qt::LeftButton);
    });
    EXPECT_NE(wizard->Execute(), 1);
}

} // namespace
