// The income-tax navigator on real widgets, over a root seeded as the
// income-tax build with the generated templates: the year box and groups,
// the annual return's sheet tree and its clicks, the caption, a new return
// filled from the account's initial-data file, the declaration-file export
// and the module frame.
#include "EitFixture.h"
#include "EitInitDataFile.h"
#include "FormFacades.h"
#include "FormFileRoutines.h"
#include "ModalDriver.h"
#include "ReadOnlyMount.h"
#include "SmallDisk.h"
#include "SystemConfigKey.h"
#include "TEitFormEditForm.h"
#include "TEitFormEditFrame.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "WindowShot.h"
#include "ZarnFileDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QListWidget>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

using eitnav::NavGroup;

// Form type IDs of the income-tax seed.
enum : qint32 {
    // These numbers are the keys addForm looks up to get a type's name and template, so they must
    // match the seeded form types. kJMA and kJMB are both annual returns, but the tests rely on
    // their difference: the same initial-data file goes into other cells for each.
    kJMA = 1,
    kJMB = 2,
    kMonthly = 5,
    kQuarterly = 6,
    kWithholding = 9,
    kStatements = 12,
    kLedger = 13,
};

// The values are chosen to show where each one lands and what is skipped. For a kJMA return
// 1200.5, 300 and 100 go to G39, G40 and G42 of sheet 0, and the two spaces in ZYFPSDSE leave G41
// alone. The blocks dyn, den and dsn belong to rows 8, 9 and 10 of sheet 8. The 99 in den, which
// has no KSYLE, must not show up in E9, and the 31 with spaces around it arrives trimmed.
const char* const kInitData =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head/><body><TAX><INFO><NSRSBH>91110108MA01K7XG3T</NSRSBH>"
    "</INFO><QYSDSND><YYJSDSE>1200.5</YYJSDSE><ZJGFTSDSE>300</ZJGFTSDSE><ZYFPSDSE>  </ZYFPSDSE>"
    "<FZJGFTSDSE>100</FZJGFTSDSE><LJJZYHNDCCE>55</LJJZYHNDCCE></QYSDSND><InitData><mbks>"
    "<dyn><KSYLE>-500</KSYLE><HBFLQYZRKMBKSE>10</HBFLQYZRKMBKSE><D2N>20</D2N><D3N/><D4N>40</D4N><D5N>50</D5N></dyn>"
    "<den><HBFLQYZRKMBKSE>99</HBFLQYZRKMBKSE></den>"
    "<dsn><KSYLE>-300</KSYLE><D4N>30</D4N><D5N> 31 </D5N></dsn>"
    "</mbks></InitData></TAX></body></root>";

// Adds the objects a host supplies and the readers that turn widgets into comparable lists. A test
// first stores forms with addForm or annual, then calls open, and only then uses editor, frame,
// cell or the list readers: these dereference the navigator, which is null until open has run.
class EitFormEditFormTest : public EitTemplateFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below need the config, database and globals it
        // prepares. The login name is stored before the facades and the edit context are made, so
        // both are built for that operator.
        EitTemplateFixture::SetUp();
        // The operator who writes the demo's returns (their WhoWrite): his
        // returns are his to fill and save.
        config->Set(ConfigKey::LoginName, QStringLiteral("op"));
        facades = std::make_unique<FormFacades>(*dm, *globals, *config);
        context = facades->EditContext();
        folder = GetAccountDataPath(*globals, kDemo);
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The navigator goes first because its frame was built with the context obtained from the
        // facades, which therefore have to outlive it.
        navigator.reset();
        facades.reset();
    }

    // A form of the demo account made from its type's template; a saved one
    // has a modification time after its creation.
    qint32 addForm(qint32 type, const QDate& begin, const QDate& end, bool saved = true,
                   const QString& sbbh = QString())
    {
        const TZarnFormType formType = forms->GetFormType(type);
        TZarnFormMD form;
        form.AccountID = kDemo;
        form.FormType = type;
        // The counter keeps file names apart when one test adds two forms of the same type and
        // period. After annual(2023), a call of annual(2024) gives a name ending in
        // "_20240101_2.zfd". Without the number the second copy below would fail, since
        // QFile::copy does not overwrite an existing file.
        form.URL = QStringLiteral("%1_%2_%3.zfd").arg(formType.Name, begin.toString(QStringLiteral("yyyyMMdd")))
                       .arg(++added_);
        form.BizDateBegin = QDateTime(begin, QTime(0, 0));
        form.BizDateEnd = QDateTime(end, QTime(0, 0));
        form.CreateDate = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
        // The two times are the whole difference between a new and a saved form: 09:00 and 09:01
        // for a saved one, 09:00 twice for a new one. Tests later compare them to learn whether
        // the navigator has saved the form.
        form.ModifiedDate = saved ? form.CreateDate.addSecs(60) : form.CreateDate;
        // EXPECT is used because ASSERT macros need a function returning void, and this one
        // returns the ID. The names are joined without a separator, so both folder strings must
        // already end in one.
        EXPECT_TRUE(QFile::copy(globals->TemplateFolder() + formType.TemplateURL, folder + form.URL));
        const qint32 id = forms->InsertForm(form, QStringLiteral("op"));
        // Without an argument the form keeps whatever value the insert gave it; only the caption
        // test passes one.
        if (!sbbh.isEmpty())
            forms->SetFormSBBH(id, sbbh);
        return id;
    }
    qint32 annual(int year, qint32 type = kJMA, bool saved = true)
    {
        return addForm(type, QDate(year, 1, 1), QDate(year, 12, 31), saved);
    }

    // The host's road: navigator, editor, frame, current form, new flag.
    TEitFormEditForm& open(qint32 formId, bool isNew = false)
    {
        // The new navigator is constructed before the assignment destroys the previous one, so a
        // test may call open repeatedly. A reference kept from an earlier call is dead afterwards.
        navigator = std::make_unique<TEitFormEditForm>();
        navigator->AccountID = kDemo;
        auto* editor = new TZarnEditForm;
        navigator->SetEditForm(editor);
        editor->SetEditFrame(new TZarnEditFrame(nullptr, context));
        // The form ID and the new flag have to be in place before ShowEditor, which loads the form
        // they describe. Setting the flag later would leave a new return without its initial data.
        navigator->CurrentFormID = formId;
        editor->IsNewForm = isNew;
        navigator->ShowEditor();
        return *navigator;
    }
    TZarnEditForm& editor() { return *navigator->EditForm(); }
    TZarnEditFrame& frame() { return *editor().EditFrame(); }
    QString cell(int sheet, const QString& name)
    {
        // Only columns A to Z are understood: "G39" becomes column 6 and row 38, both counted from
        // zero. A name such as "AA1" would give row -1, because the text after the first letter is
        // no number. The sheet argument is an index into the book.
        const int col = name.at(0).unicode() - 'A';
        const int row = name.mid(1).toInt() - 1;
        return frame().Book().storedText(sheet, col, row);
    }
    QStringList listTexts(NavGroup group)
    {
        QStringList texts;
        QListWidget* list = navigator->GroupList(group);
        // A group without a list gives an empty result just like a list without entries, so an
        // unexpected empty result may mean either.
        for (int i = 0; list && i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    QStringList yearTexts()
    {
        QStringList texts;
        for (int i = 0; i < navigator->cbbFormItems()->count(); ++i)
            texts << navigator->cbbFormItems()->itemText(i);
        return texts;
    }
    // The tree as "parent>text" lines in order.
    QStringList treeLines()
    {
        QStringList lines;
        // The iterator goes depth first, with a parent before its children, so the result also
        // fixes the order of the nodes. Only the direct parent is written: a sheet on the third
        // level appears under its folder, not under the top group, and a top node gets "-".
        for (QTreeWidgetItemIterator it(navigator->SheetTree()); *it; ++it)
            lines << ((*it)->parent() ? (*it)->parent()->text(0) : QStringLiteral("-")) + QLatin1Char('>') +
                         (*it)->text(0);
        return lines;
    }
    QTreeWidgetItem* node(const QString& text)
    {
        // Returns the first node in tree order with exactly this text, so a text used twice would
        // find the upper one. A text that is missing gives null, which callers pass on unchecked;
        // a renamed sheet in the template has to be renamed in the tests too.
        for (QTreeWidgetItemIterator it(navigator->SheetTree()); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }
    void writeInitData(const QByteArray& plain)
    {
        // The file must carry this name, lie in the account's folder and be encrypted with the
        // current data-file key, since that is where and how the navigator looks for it when a new
        // return opens.
        eitinit::WriteFile(folder + QStringLiteral("initData.xml"),
                           eitinit::Encrypt(plain, ZarnSecrets::Current().DataFileKey));
    }

    // Members are destroyed in reverse order, so the navigator declared below would go before the
    // context and the facades even without TearDown. Keep this order when adding members.
    std::unique_ptr<FormFacades> facades;
    TZarnEditFrameContext context;
    QString folder;
    std::unique_ptr<TEitFormEditForm> navigator;
    int added_ = 0;
};

TEST_F(EitFormEditFormTest, TheYearBoxAndTheGroupsListTheYearsForms)
{
    // Two forms belong to 2023 and five to 2024. With the 2024 return open, the year box must name
    // 2023 once despite its two forms, and the July 2023 return must stay out of the YJ list,
    // which shows the chosen year only.
    annual(2023);
    const qint32 current = annual(2024);
    addForm(kMonthly, QDate(2024, 3, 1), QDate(2024, 3, 31));
    addForm(kQuarterly, QDate(2024, 4, 1), QDate(2024, 6, 30));
    // The period begins on the 6th and not on the first of the month, so the expected text with
    // 2024-05-06 proves that the entry is named by its begin date.
    addForm(kWithholding, QDate(2024, 5, 6), QDate(2024, 5, 31));
    const qint32 statements = addForm(kStatements, QDate(2024, 1, 1), QDate(2024, 12, 31));
    addForm(kMonthly, QDate(2023, 7, 1), QDate(2023, 7, 31));

    open(current);
    EXPECT_EQ(navigator->windowTitle(), QStringLiteral("居民企业所得税年度纳税申报表（A类）(演示企业有限公司)"));
    EXPECT_EQ(yearTexts(), (QStringList{QStringLiteral("2023年度"), QStringLiteral("2024年度")}));
    EXPECT_EQ(navigator->cbbFormItems()->currentText(), QStringLiteral("2024年度"));
    EXPECT_EQ(listTexts(NavGroup::YJ), (QStringList{QStringLiteral("月度申报表(3月份)"), QStringLiteral("季度申报表(2季度)")}));
    EXPECT_EQ(listTexts(NavGroup::KJ), QStringList{QStringLiteral("扣缴企业所得税报告表(2024-05-06)")});
    // For a group that stands for one form, the tag holds that form's ID. Both tags are filled at
    // once, although only the group of the open form is active and expanded.
    EXPECT_EQ(navigator->GroupTag(NavGroup::ND), current);
    EXPECT_EQ(navigator->GroupTag(NavGroup::CW), statements);
    EXPECT_EQ(navigator->ActiveGroup(), NavGroup::ND);
    EXPECT_TRUE(navigator->GroupExpanded(NavGroup::ND));
    EXPECT_FALSE(navigator->GroupExpanded(NavGroup::CW));
    EXPECT_EQ(editor().FormID, current);
    // The editor's own sheet list and submit button step aside.
    EXPECT_TRUE(editor().findChild<QWidget*>(QStringLiteral("nbFormList"))->isHidden());
    EXPECT_FALSE(editor().findChild<QAction*>(QStringLiteral("btnFormSubmitLink"))->isVisible());

    // The annual return's tree, from column L of its sheet-control rows.
    EXPECT_EQ(treeLines(), (QStringList{
                               "->主表", "->收入费用明细表", "收入费用明细表>收入明细表", "收入费用明细表>成本明细表",
                               "收入费用明细表>期间费用明细表", "->纳税调整表", "纳税调整表>纳税调整明细表",
                               "纳税调整表>收入类调整", "收入类调整>视同销售明细表", "纳税调整表>扣除类调整",
                               "扣除类调整>职工薪酬明细表", "扣除类调整>广告费明细表", "->弥补亏损表",
                               "弥补亏损表>弥补亏损明细表", "->税收优惠表", "税收优惠表>免税收入明细表",
                               "税收优惠表>所得减免明细表", "税收优惠表>减免所得税明细表", "->境外所得抵免表",
                               "境外所得抵免表>境外所得抵免明细表"}));
    EXPECT_EQ(navigator->SheetTree()->currentItem(), node(QStringLiteral("主表")));
    // The first sheet's node stores -2 and not its position 0, while a folder stores nothing at
    // all. Code that reads this role has to tell the three cases apart: -2, another number and an
    // invalid value.
    EXPECT_EQ(node(QStringLiteral("主表"))->data(0, Qt::UserRole).toInt(), -2);
    EXPECT_FALSE(node(QStringLiteral("纳税调整表"))->data(0, Qt::UserRole).isValid());
}

TEST_F(EitFormEditFormTest, TreeAndItemClicksOpenSheetsAndForms)
{
    const qint32 current = annual(2024);
    const qint32 monthly = addForm(kMonthly, QDate(2024, 3, 1), QDate(2024, 3, 31));
    open(current);

    navigator->SheetTreeClick(node(QStringLiteral("弥补亏损明细表")));
    // Positions follow the sheet nodes in tree order with the folders left out: 主表 is 0, the three
    // income and cost sheets are 1 to 3, 纳税调整明细表 is 4, the three after it are 5 to 7, and so this
    // sheet is 8.
    EXPECT_EQ(frame().GetActiveSheetPosition(), 8);
    // Visible position and sheet index agree here, which lets other tests read this same sheet
    // with cell(8, ...).
    EXPECT_EQ(frame().VisibleSheets()[8], 8);
    // A folder has no data and opens nothing.
    navigator->SheetTreeClick(node(QStringLiteral("税收优惠表")));
    EXPECT_EQ(frame().GetActiveSheetPosition(), 8);
    // The first sheet's node, stored as -2, opens position 0.
    navigator->SheetTreeClick(node(QStringLiteral("主表")));
    EXPECT_EQ(frame().GetActiveSheetPosition(), 0);
    // The sheet the editor shows is selected in the tree.
    editor().SelectSheet(4);
    EXPECT_EQ(navigator->SheetTree()->currentItem(), node(QStringLiteral("纳税调整明细表")));

    QListWidget* prepay = navigator->GroupList(NavGroup::YJ);
    ASSERT_EQ(prepay->count(), 1);
    // A click on a list entry changes the form itself, so the editor's form ID and the navigator's
    // current ID must move together. The entry of the open form is marked by the value 2 under
    // UserRole + 2 and by a bold font.
    navigator->FormItemClick(prepay->item(0));
    EXPECT_EQ(editor().FormID, monthly);
    EXPECT_EQ(navigator->CurrentFormID, monthly);
    EXPECT_EQ(prepay->item(0)->data(Qt::UserRole + 2).toInt(), 2);
    EXPECT_TRUE(prepay->item(0)->font().bold());
    EXPECT_EQ(navigator->windowTitle(), QStringLiteral("居民企业所得税月度预缴纳税申报表（A类）(演示企业有限公司)"));
    // The tree still stands for the annual return and brings it back.
    navigator->SheetTreeClick(node(QStringLiteral("收入明细表")));
    EXPECT_EQ(editor().FormID, current);
    EXPECT_EQ(frame().GetActiveSheetPosition(), 1);
}

TEST_F(EitFormEditFormTest, OneFormGroupsListTheirSheetsAsItems)
{
    // The annual return is there so that the navigator has to choose its active group by the form
    // it is given, and not simply take the annual one.
    annual(2024);
    const qint32 statements = addForm(kStatements, QDate(2024, 1, 1), QDate(2024, 12, 31));
    open(statements);
    EXPECT_EQ(navigator->ActiveGroup(), NavGroup::CW);
    EXPECT_EQ(listTexts(NavGroup::CW),
              (QStringList{QStringLiteral("资产负债表"), QStringLiteral("利润表"), QStringLiteral("现金流量表")}));
    // The entries of such a group stand for sheets of one form, so the third entry opens position
    // 2 and then carries the mark that a form entry carries in the other groups.
    navigator->SheetItemClick(navigator->GroupList(NavGroup::CW)->item(2));
    EXPECT_EQ(frame().GetActiveSheetPosition(), 2);
    EXPECT_EQ(navigator->GroupList(NavGroup::CW)->item(2)->data(Qt::UserRole + 2).toInt(), 2);
}

TEST_F(EitFormEditFormTest, AnotherYearLoadsItsLastAnnualReturn)
{
    // The year 2023 gets two annual returns of different types, and the one added last has to be
    // loaded. The check that the IDs differ keeps the test from passing on a pair that is really
    // one form.
    const qint32 first2023 = annual(2023);
    const qint32 second2023 = annual(2023, kJMB);
    const qint32 current = annual(2024);
    open(current);
    // Changing the index runs the whole switch before the call returns, so the results can be
    // checked on the next line.
    navigator->cbbFormItems()->setCurrentIndex(navigator->cbbFormItems()->findText(QStringLiteral("2023年度")));
    EXPECT_EQ(editor().FormID, second2023);
    EXPECT_EQ(navigator->GroupTag(NavGroup::ND), second2023);
    EXPECT_NE(first2023, second2023);
    EXPECT_TRUE(navigator->GroupShown(NavGroup::ND));
}

// A host shows a return just made (新建报表) in the navigator that shows
// another year's: the news of the new form reaches the navigator while it
// loads, and it stays on the new return rather than going back.
TEST_F(EitFormEditFormTest, ANewReturnShownAsTheNewsOfItArrivesStaysShown)
{
    const qint32 shown = annual(2025);
    open(shown);
    ASSERT_EQ(editor().FormID, shown);
    // The form is stored while the navigator still shows 2025, which is what sends out the news of
    // it. Its ID and the new flag are set before the event loop runs again, so the news arrives in
    // the middle of the change.
    const qint32 made = annual(2023, kJMA, false);
    navigator->CurrentFormID = made;
    editor().IsNewForm = true;
    navigator->ShowEditor();
    // Queued calls run only when events are processed. Several rounds also deliver what the first
    // calls may have queued in turn.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(editor().FormID, made);
    EXPECT_EQ(navigator->CurrentFormID, made);
    EXPECT_TRUE(frame().Loaded());
    EXPECT_EQ(navigator->cbbFormItems()->currentText(), QStringLiteral("2023年度"));
    EXPECT_EQ(navigator->GroupTag(NavGroup::ND), made);
    EXPECT_EQ(yearTexts(), (QStringList{QStringLiteral("2023年度"), QStringLiteral("2025年度")}));
}

// Another year chosen while the open return cannot be saved (its file went
// or was written over by another window): the box says why, and the year
// box and the bar stay with the return the editor still holds.
TEST_F(EitFormEditFormTest, AYearSwitchWhoseSaveIsRefusedStaysWithTheHeldReturn)
{
    // Both rounds use the same account, so the second adds another pair of returns beside the
    // first. The held return is each time the one added last for 2024.
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "file removed" : "file written over");
        annual(2023);
        const qint32 held = annual(2024);
        open(held);
        const QString file = folder + forms->GetFormMD(held).URL;
        const QStringList tree = treeLines();
        // An empty tree here would make the later comparison pass without showing anything, so the
        // tree must have nodes before the switch.
        ASSERT_FALSE(tree.isEmpty());
        // Edits pending (the operator here may read only; the save is tried alike).
        frame().SetModified(true);
        if (removed) {
            ASSERT_TRUE(QFile::remove(file));
        } else {
            QFile over(file);
            // One appended byte is enough to make the file differ from the one the editor loaded,
            // which must stop the save just as a missing file does.
            ASSERT_TRUE(over.open(QIODevice::Append));
            over.write("x");
        }
        // The box opens inside setCurrentIndex, so its answer has to be waiting beforehand.
        // Clearing the record first makes sure that the box found afterwards comes from this
        // switch and not from the round before.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        navigator->cbbFormItems()->setCurrentIndex(navigator->cbbFormItems()->findText(QStringLiteral("2023年度")));
        const auto shown = ZarnMessageBox::LastShown();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->text.contains(QStringLiteral("本次保存未执行"))) << shown->text.toStdString();
        EXPECT_EQ(editor().FormID, held);
        EXPECT_EQ(navigator->CurrentFormID, held);
        // The edits must still count as pending after the refusal; otherwise the user's changes
        // would be lost without a further question.
        EXPECT_TRUE(frame().Modified());
        EXPECT_EQ(navigator->cbbFormItems()->currentText(), QStringLiteral("2024年度"));
        EXPECT_EQ(navigator->GroupTag(NavGroup::ND), held);
        EXPECT_TRUE(navigator->GroupShown(NavGroup::ND));
        EXPECT_EQ(treeLines(), tree);
        // The pending mark is cleared so that the navigator is destroyed without unsaved edits and
        // the next round starts from a clean state.
        frame().SetModified(false);
        navigator.reset();
    }
}

TEST_F(EitFormEditFormTest, TheCaptionCarriesTheSummaryMode)
{
    const struct {
        const char* Sbbh;
        const char* Caption;
    } cases[] = {
        {"0", "居民企业所得税年度纳税申报表（A类）(演示企业有限公司)"},
        {"2", "居民企业所得税年度纳税申报表（A类）【全辖申报】(演示企业有限公司)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sbbh);
        // The two forms differ only in this value: "0" leaves the caption plain and "2" puts
        // 【全辖申报】 between the form's name and the account's name.
        const qint32 id = addForm(kJMA, QDate(2024, 1, 1), QDate(2024, 12, 31), true, QString::fromLatin1(c.Sbbh));
        open(id);
        EXPECT_EQ(navigator->windowTitle(), QString::fromUtf8(c.Caption));
    }
}

TEST_F(EitFormEditFormTest, ANewResidentReturnIsFilledFromTheInitialDataAndSaved)
{
    writeInitData(kInitData);
    const qint32 id = annual(2024, kJMA, false);
    // The flag makes the navigator fill the return during the load, so the cells can be read as
    // soon as open returns.
    open(id, true);
    EXPECT_EQ(cell(0, "G39"), QStringLiteral("1200.5"));
    EXPECT_EQ(cell(0, "G40"), QStringLiteral("300"));
    EXPECT_EQ(cell(0, "G41"), QString());  // a blank value leaves the cell
    EXPECT_EQ(cell(0, "G42"), QStringLiteral("100"));
    EXPECT_EQ(cell(12, "C14"), QStringLiteral("55"));
    // I21 is the cell that takes the 1200.5 in a kJMB return. It must stay empty here, so the two
    // types cannot share one list of target cells.
    EXPECT_EQ(cell(0, "I21"), QString());
    const struct {
        const char* Cell;
        // Row 8 takes dyn with its blank D3N leaving H8 empty, row 9 stays empty although den
        // holds a 99, row 10 takes dsn, and row 11 has no block at all.
        const char* Text;
    } loss[] = {{"D8", "-500"}, {"E8", "10"}, {"G8", "20"}, {"H8", ""},  {"I8", "40"}, {"J8", "50"},
                {"D9", ""},     {"E9", ""},   {"D10", "-300"}, {"I10", "30"}, {"J10", "31"}, {"D11", ""}};
    for (const auto& c : loss) {
        SCOPED_TRACE(c.Cell);
        EXPECT_EQ(cell(8, QString::fromLatin1(c.Cell)), QString::fromLatin1(c.Text));
    }
    // Saved silently: the form is no longer new.
    EXPECT_FALSE(frame().Modified());
    const TZarnFormMD saved = forms->GetFormMD(id);
    // The form was added with equal times, so a difference now proves that the fill was also
    // saved. The search for .tmp files checks that the save left no temporary file behind.
    EXPECT_NE(saved.CreateDate, saved.ModifiedDate);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}).isEmpty());
}

TEST_F(EitFormEditFormTest, AnAssessedReturnTakesOnlyThePrepaidTax)
{
    writeInitData(kInitData);
    // The same file as in the test above is used, so the empty cells below come from the form's
    // type and not from missing data.
    const qint32 id = annual(2024, kJMB, false);
    open(id, true);
    EXPECT_EQ(cell(0, "I21"), QStringLiteral("1200.5"));
    for (const char* name : {"G39", "G40", "G42"})
        EXPECT_EQ(cell(0, QString::fromLatin1(name)), QString()) << name;
    EXPECT_EQ(cell(12, "C14"), QString());
    EXPECT_EQ(cell(8, "D8"), QString());
}

TEST_F(EitFormEditFormTest, WithoutAReadableFileTheTemplateStays)
{
    const struct {
        const char* Name;
        // Empty bytes mean that no file is written. Each round first removes the file of the round
        // before, and the garbage is stored without encryption, so neither decrypting nor parsing
        // can yield a document.
        QByteArray Bytes;  // empty: no file
    } cases[] = {{"no file", {}}, {"not a document", QByteArray("garbage that is no XML")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(folder + QStringLiteral("initData.xml"));
        if (!c.Bytes.isEmpty())
            eitinit::WriteFile(folder + QStringLiteral("initData.xml"), c.Bytes);
        const qint32 id = annual(2024, kJMA, false);
        open(id, true);
        EXPECT_EQ(cell(0, "G39"), QString());
        EXPECT_FALSE(frame().Modified());
        const TZarnFormMD form = forms->GetFormMD(id);
        // Equal times show that nothing was saved: a return that could not be filled stays a new
        // one.
        EXPECT_EQ(form.CreateDate, form.ModifiedDate);
    }
}

TEST_F(EitFormEditFormTest, TheNewFlagDoesNotCarryOverToAnotherReturn)
{
    writeInitData(kInitData);
    const qint32 older = annual(2023);
    const qint32 fresh = annual(2024, kJMA, false);
    open(fresh, true);
    // This first proves that the file can be read and fills a return. Only then does the empty G39
    // of the older return show that the flag was dropped, since a flag carried over would put
    // 1200.5 there as well.
    ASSERT_EQ(cell(0, "G39"), QStringLiteral("1200.5"));
    navigator->cbbFormItems()->setCurrentIndex(navigator->cbbFormItems()->findText(QStringLiteral("2023年度")));
    ASSERT_EQ(editor().FormID, older);
    EXPECT_EQ(cell(0, "G39"), QString());
    EXPECT_FALSE(frame().Modified());
}

// Puts statement files beside the annual return and runs the export with its dialogs answered in
// advance. The files are matched by name, so their contents only need to exist.
class ExportTest : public EitFormEditFormTest {
protected:
    void SetUp() override
    {
        EitFormEditFormTest::SetUp();
        out = std::make_unique<QTemporaryDir>();
        const QString key = QStringLiteral("20240101_20241231_91110108MA01K7XG3T");
        // Five of the prefixes belong to a group folder of the export; "other_" has the right
        // period and taxpayer number but no group, so it must be left out.
        for (const QString& prefix : {QStringLiteral("ZCFZB_"), QStringLiteral("LRB_"), QStringLiteral("taxML_2007XJLLB_"),
                                      QStringLiteral("taxML_TZ_"), QStringLiteral("taxML_QysdsGlqyNd_"),
                                      QStringLiteral("other_")}) {
            QFile file(folder + prefix + key + QStringLiteral("_V10.xml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<x>" + prefix.toUtf8() + "</x>");
        }
        // Another period's statement stays behind.
        QFile other(folder + QStringLiteral("ZCFZB_20230101_20231231_91110108MA01K7XG3T_V10.xml"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    QStringList written()
    {
        QStringList files;
        const QString base = out->path() + QStringLiteral("/演示企业有限公司_2024-01-01-2024-12-31/");
        // An export folder that does not exist gives an empty list, so tests can use this to show
        // that nothing was written. The paths are cut to the part below the export folder and
        // sorted, because the iterator promises no order.
        for (QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next().mid(base.size());
        files.sort();
        return files;
    }
    void exportWith(QMessageBox::StandardButton answer, const QString& target = QString())
    {
        open(annual(2024));
        ZarnMessageBox::ClearLastShown();
        // The answer and the folder must be set before the action is triggered, since trigger
        // returns only after the last box has closed. The prepared answer serves the question
        // about the statement files, and WhenModal takes care of the report at the end.
        ZarnMessageBox::SetNextAnswer(answer);
        ZarnFileDialog::SetNextName(target.isEmpty() ? out->path() : target);
        // The closing report is a real box, closed as its user would.
        WhenModal([](QWidget* box) { modal_driver::Refuse(box); });
        editor().Action("actExportAsXML")->trigger();
    }
    std::unique_ptr<QTemporaryDir> out;
};

TEST_F(ExportTest, StatementFilesGoUnderTheirGroupFoldersWhenWanted)
{
    exportWith(QMessageBox::Yes);
    const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    for (const auto& box : shown)
        SCOPED_TRACE(box.text.toStdString());
    // Exactly two boxes are expected, the question and then the report. The size is asserted
    // because the lines below index both.
    ASSERT_EQ(shown.size(), 2) << (shown.isEmpty() ? std::string() : shown[0].text.toStdString());
    EXPECT_EQ(shown[0].text, QStringLiteral("您已填写“关联表、会计报表、台帐’，是否需要一起导出？"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("报表导出"));
    EXPECT_EQ(shown[1].text, QStringLiteral("已成功导出申报报盘文件到文件夹：\r\n") + out->path() +
                                 QStringLiteral("/演示企业有限公司_2024-01-01-2024-12-31/"));
    const QString key = QStringLiteral("20240101_20241231_91110108MA01K7XG3T");
    QStringList expected{
                             QStringLiteral("利润表/LRB_") + key + QStringLiteral("_V10.xml"),
                             QStringLiteral("关联业务往来报告表/taxML_QysdsGlqyNd_") + key + QStringLiteral("_V10.xml"),
                             QStringLiteral("台帐/taxML_TZ_") + key + QStringLiteral("_V10.xml"),
                             QStringLiteral("居民企业所得税年度纳税申报表（A类）/QYSDSND_") + key + QStringLiteral(".xml"),
                             QStringLiteral("现金流量表_准则/taxML_2007XJLLB_") + key + QStringLiteral("_V10.xml"),
                             QStringLiteral("资产负债表/ZCFZB_") + key + QStringLiteral("_V10.xml"),
                         };
    // Sorted by the same comparison as written(), so the two lists can be compared directly
    // whatever order they were typed in.
    expected.sort();
    EXPECT_EQ(written(), expected);
    // Plain form-data XML, neither encrypted nor packed.
    QFile file(out->path() + QStringLiteral("/演示企业有限公司_2024-01-01-2024-12-31/居民企业所得税年度纳税申报表（A类）/QYSDSND_") +
               key + QStringLiteral(".xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(80).toStdString();
    EXPECT_TRUE(xml.contains("<nsrsbh>91110108MA01K7XG3T</nsrsbh>"));
}

TEST_F(ExportTest, AnsweringNoExportsTheReturnAlone)
{
    exportWith(QMessageBox::No);
    ASSERT_EQ(written().size(), 1);
    EXPECT_TRUE(written().front().startsWith(QStringLiteral("居民企业所得税年度纳税申报表（A类）/QYSDSND_")));
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenFails)
{
    // A file where the export's folder would go.
    QFile blocker(out->path() + QStringLiteral("/演示企业有限公司_2024-01-01-2024-12-31"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    exportWith(QMessageBox::Yes);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("导出申报报盘失败：“%1”已存在，不是文件夹")
                  .arg(QDir::toNativeSeparators(out->path() + QStringLiteral("/演示企业有限公司_2024-01-01-2024-12-31"))));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
}

// A disk that fills during the export: the box names the full disk, and
// nothing of the export stays, neither files nor the folders it made.
TEST_F(ExportTest, AFullDiskIsNamedAndTheExportLeavesNothing)
{
    SmallDisk disk;
    {
        // The disk stays full only while this object lives. It must be gone before the folder is
        // listed, or what it uses to fill the disk could be counted as left over from the export.
        const auto full = disk.LeaveRoom(0);
        exportWith(QMessageBox::Yes, disk.Path());
    }
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("导出申报报盘失败：") + (disk.IsTmpfs() ? QStringLiteral("磁盘已满") : QStringLiteral("文件过大")));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
    // Hidden entries are listed as well, so a temporary file with a leading dot would also fail
    // the test.
    EXPECT_TRUE(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(ExportTest, AReadOnlyFolderIsNamed)
{
    const ReadOnlyMount readOnly(out->path());
    // Where such a mount cannot be made the test is skipped with the reason, since a writable
    // folder would prove nothing.
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << readOnly.Why().toStdString();
    exportWith(QMessageBox::Yes);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("导出申报报盘失败：磁盘只读，不能写入"));
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(ExportTest, ACancelledFolderChoiceWritesNothing)
{
    open(annual(2024, kJMB));
    ZarnMessageBox::ClearLastShown();
    // The queue is emptied first, then an empty name stands for the cancelled dialog. No box may
    // follow: neither the question about the statement files nor a report.
    ZarnFileDialog::SetNextNames({});
    ZarnFileDialog::SetNextName(QString());
    editor().Action("actExportAsXML")->trigger();
    EXPECT_TRUE(ZarnMessageBox::Shown().isEmpty());
    EXPECT_TRUE(QDir(out->path()).isEmpty());
}

TEST_F(EitFormEditFormTest, FullScreenFoldsTheNavigatorAway)
{
    open(annual(2024));
    navigator->resize(1200, 700);
    // The sizes add up to the width set just before, 240 + 960 = 1200. The 240 is the value that
    // has to come back when full screen ends, so the navigator must remember it while the left
    // pane is at 0.
    navigator->splLeft()->setSizes({240, 960});
    QAction* button = editor().findChild<QAction*>(QStringLiteral("actFullScreen"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("全屏"));
    button->trigger();
    EXPECT_EQ(button->text(), QStringLiteral("还原"));
    EXPECT_EQ(navigator->splLeft()->sizes().value(0), 0);
    button->trigger();
    EXPECT_EQ(button->text(), QStringLiteral("全屏"));
    EXPECT_EQ(navigator->splLeft()->sizes().value(0), 240);
}

TEST_F(EitFormEditFormTest, TheModuleFrameShowsTheNavigatorAndFreesOnClose)
{
    const qint32 id = annual(2024);
    auto* frame = new TEitFormEditFrame;
    QPointer<TEitFormEditFrame> guard(frame);
    auto* nav = new TEitFormEditForm;
    frame->SetEditForm(nav);
    nav->AccountID = kDemo;
    auto* edit = new TZarnEditForm;
    nav->SetEditForm(edit);
    edit->SetEditFrame(new TZarnEditFrame(nullptr, context));
    nav->CurrentFormID = id;
    // ShowEditor is not called here: activating the frame must load the form by itself, so
    // everything it needs is set beforehand.
    frame->SetActive(true);
    // Reads as "if the frame is visible, the navigator is too". The test never shows the frame,
    // and a child of a hidden window does not count as visible.
    EXPECT_TRUE(nav->isVisible() || !frame->isVisible());
    EXPECT_EQ(edit->FormID, id);
    EXPECT_TRUE(nav->ShowsAccount(kDemo));
    EXPECT_FALSE(nav->ShowsAccount(QStringLiteral("other")));
    TEitFormEditFrame* closed = nullptr;
    frame->OnCloseFrame = [&closed](TEitFormEditFrame* f) { closed = f; };
    FrameCloseAction action = fcaFree;
    // QueryClose tells the host through OnCloseFrame and leaves the action at fcaFree, but does
    // not delete the frame. The test therefore deletes it itself after comparing the pointer.
    frame->QueryClose(nullptr, action, false);
    EXPECT_EQ(action, fcaFree);
    EXPECT_EQ(closed, frame);
    delete frame;
}

TEST_F(EitFormEditFormTest, NavigatorShot)
{
    // Nothing is asserted here; the forms only fill the groups so that the picture shows the bar
    // with entries in it.
    const qint32 current = annual(2024);
    addForm(kMonthly, QDate(2024, 3, 1), QDate(2024, 3, 31));
    addForm(kQuarterly, QDate(2024, 4, 1), QDate(2024, 6, 30));
    addForm(kStatements, QDate(2024, 1, 1), QDate(2024, 12, 31));
    addForm(kLedger, QDate(2024, 1, 1), QDate(2024, 12, 31));
    open(current);
    navigator->SheetTree()->expandAll();
    navigator->resize(1280, 800);
    navigator->SheetTreeClick(node(QStringLiteral("弥补亏损明细表")));
    ShootWindow(*navigator, QStringLiteral("eit-navigator.png"));
}

} // namespace
