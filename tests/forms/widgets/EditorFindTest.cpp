// The find dialog over the real editor window and a generated form of three
// sheets; the validation detail window and the form information rows.

#include "CellAddress.h"
#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "SheetGridView.h"
#include "SideWindowsShots.h"
#include "TFormFindDialog.h"
#include "TFormInfoDialog.h"
#include "TUserDM.h"
#include "TValidateDataForm.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnUserHelper.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Where a search text lies in the generated form: sheet position, cell,
// text, and whether the cell takes input.
struct Placed {
    // Zero-based sheet position. The fixture passes it to the workbook calls, and the tests
    // compare it with the grid's active sheet position.
    int position;
    const char* cell;
    const char* text;
    // False becomes a locked cell style in SetUp, which is what the editable-only option filters
    // on.
    bool editable;
};

// The demo form's main sheet and two added sheets; the demo's own cells hold
// no "apple".
const Placed kPlaced[] = {
    {0, "K1", "Apple", false}, {0, "K2", "apple pie", true}, {0, "K3", "APPLE", true},
    {1, "A1", "apple", false}, {1, "B2", "Apple tart", true},
    {2, "C3", "APPLE", true},  {2, "A5", "pineapple", false},
};

// One combination of dialog options with the matches it must give. Both parameterised tests run
// each case, so stepping with Find Next and listing with Find All are held to the same answer.
struct FindCase {
    const char* name;
    bool matchCase;
    bool wholeCell;
    bool editableOnly;
    bool currentSheet;
    // Sheet selected before the dialog opens. It decides the result when currentSheet is set; the
    // cases without that flag start on sheet 0 and walk from there.
    int activePosition;
    std::vector<const char*> expected;  // "position:cell", in walk order
};

// The expected lists follow from kPlaced: sheets go by position, and within a sheet the row counts
// before the column, so C3 comes ahead of A5 on sheet 2. Matching case keeps "apple pie", "apple"
// and "pineapple", giving K2, A1 and A5. Whole-cell matching drops "apple pie", "Apple tart" and
// "pineapple". A new placed text has to be added to every case it matches.
const FindCase kFindCases[] = {
    {"AnyCase", false, false, false, false, 0, {"0:K1", "0:K2", "0:K3", "1:A1", "1:B2", "2:C3", "2:A5"}},
    {"MatchCase", true, false, false, false, 0, {"0:K2", "1:A1", "2:A5"}},
    {"WholeCellAnyCase", false, true, false, false, 0, {"0:K1", "0:K3", "1:A1", "2:C3"}},
    {"WholeCellMatchCase", true, true, false, false, 0, {"1:A1"}},
    {"EditableOnly", false, false, true, false, 0, {"0:K2", "0:K3", "1:B2", "2:C3"}},
    {"EditableMatchCase", true, false, true, false, 0, {"0:K2"}},
    {"CurrentSheetIsTheActiveOne", false, false, false, true, 1, {"1:A1", "1:B2"}},
    {"CurrentSheetEditableWhole", false, true, true, true, 2, {"2:C3"}},
    {"CurrentSheetMatchCase", true, false, false, true, 2, {"2:A5"}},
    {"CurrentFirstSheet", false, true, false, true, 0, {"0:K1", "0:K3"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// FindCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FindCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorFindTest : public EditFormFixture, public ::testing::WithParamInterface<FindCase> {
protected:
    void SetUp() override
    {
        EditFormFixture::SetUp();
        // The callback edits the workbook as part of installing the form, before OpenWindow, so
        // the window opens with the extra sheets and texts already there.
        installYearForm(QStringLiteral("demo-form"), QStringLiteral("1"), [](workbook::Workbook& book) {
            book.addSheet(QStringLiteral("附表一"));
            book.addSheet(QStringLiteral("附表二"));
            for (const Placed& p : kPlaced) {
                // Column and row come back zero-based: "K2" gives column 10 and row 1.
                int col = 0, row = 0;
                workbook::parseCellName(QString::fromLatin1(p.cell), &col, &row);
                book.setCellText(p.position, col, row, QString::fromUtf8(p.text));
                // The existing style is read first and only its lock is changed, so the rest of
                // the cell's formatting is written back as it was.
                workbook::CellStyle style = book.cellStyle(p.position, col, row);
                style.locked = !p.editable;
                book.setCellStyle(p.position, col, row, style);
            }
        });
        OpenWindow();
        // Positions 0 to 2 in kPlaced and kFindCases rely on this count, so a wrong one stops the
        // test here.
        ASSERT_EQ(window->EditFrame()->SheetCaptions().size(), 3);
    }
    void TearDown() override
    {
        // The dialog is reached through a shared Instance() and is not owned by the fixture, so it
        // is hidden before the base class tears down.
        TFormFindDialog::Instance()->hide();
        EditFormFixture::TearDown();
    }
    // Gives the current place in the same "position:cell" form as FindCase::expected, for example
    // "2:C3", so the two compare as plain strings.
    QString where() { return QStringLiteral("%1:%2").arg(frame().GetActiveSheetPosition()).arg(frame().CurrentCellName()); }

    // Selects the sheet, opens the dialog through the editor's own action and sets every option.
    // All four boxes are written, even to false, because the shared dialog may still hold the
    // choices of an earlier test.
    TFormFindDialog& dialogFor(const FindCase& c)
    {
        window->SelectSheet(c.activePosition);
        window->Action("actFindInForm")->trigger();
        TFormFindDialog* dialog = TFormFindDialog::Instance();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->Editor(), window.get());
        // No placed text contains "apple" with a space on both sides, so the expected matches
        // appear only if the dialog trims what was typed.
        dialog->edtText()->setText(QStringLiteral(" apple "));
        dialog->chkMatchCase()->setChecked(c.matchCase);
        dialog->chkWholeCell()->setChecked(c.wholeCell);
        dialog->chkEditableOnly()->setChecked(c.editableOnly);
        dialog->chkCurrentSheet()->setChecked(c.currentSheet);
        return *dialog;
    }
};

QStringList expectedOf(const FindCase& c)
{
    QStringList list;
    for (const char* e : c.expected)
        list << QLatin1String(e);
    return list;
}

TEST_P(EditorFindTest, FindNextWalksEveryMatchThenReportsNoneEachTime)
{
    const FindCase& c = GetParam();
    TFormFindDialog& dialog = dialogFor(c);
    QStringList seen;
    // The limit keeps a search that wraps round from looping forever. The longest case needs eight
    // clicks: seven matches and one that reports none.
    for (int i = 0; i < 20; ++i) {
        // Cleared before each click, so a box found afterwards belongs to that click and not to an
        // earlier one.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog.btnFindNext()->click();
        // A message box marks the end of the matches. Leaving before where() is recorded keeps the
        // last match from being listed twice.
        if (ZarnMessageBox::LastShown())
            break;
        seen << where();
    }
    EXPECT_EQ(seen, expectedOf(c));
    // No wrap: every further search reports the same, and stays put.
    for (int again = 0; again < 2; ++again) {
        const QString before = where();
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog.btnFindNext()->click();
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("找不到匹配的内容！"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("查找表单内容"));
        EXPECT_EQ(where(), before);
    }
}

TEST_P(EditorFindTest, FindAllListsTheSameMatchesAndAClickGoesThere)
{
    const FindCase& c = GetParam();
    TFormFindDialog& dialog = dialogFor(c);
    ZarnMessageBox::ClearLastShown();
    // No answer is prepared for a message box here, since every case has at least one match and
    // none should appear.
    dialog.btnFindAll()->click();
    EXPECT_FALSE(ZarnMessageBox::LastShown());
    QTreeWidget* list = dialog.lvResult();
    ASSERT_TRUE(list->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.height(), TFormFindDialog::kResultsHeight);
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        // Column 0 shows the sheet caption but carries the sheet position under Qt::UserRole;
        // columns 1 and 2 hold the cell name and its text.
        const int position = row->data(0, Qt::UserRole).toInt();
        rows << QStringLiteral("%1:%2").arg(position).arg(row->text(1));
        EXPECT_EQ(row->text(0), frame().SheetCaptions()[position]);
        const auto placed = std::find_if(std::begin(kPlaced), std::end(kPlaced), [&](const Placed& p) {
            return p.position == position && QLatin1String(p.cell) == row->text(1);
        });
        // Stops the test for a row that matches no placed cell, because the next line dereferences
        // the iterator.
        ASSERT_NE(placed, std::end(kPlaced));
        EXPECT_EQ(row->text(2), QString::fromUtf8(placed->text));
    }
    EXPECT_EQ(rows, expectedOf(c));
    // The name is a const char*, so it is wrapped in std::string to compare characters and not
    // pointers. One case is enough for the picture.
    if (std::string(c.name) == "AnyCase")
        SaveShot(&dialog, "find-dialog");

    // A click on the last row activates its sheet and cell.
    QTreeWidgetItem* last = list->topLevelItem(list->topLevelItemCount() - 1);
    // The signal is emitted directly, with no mouse event. This needs a last row, so a case added
    // to kFindCases must expect at least one match.
    emit list->itemClicked(last, 0);
    EXPECT_EQ(where(), rows.last());
    EXPECT_EQ(window->SelectedSheet(), last->data(0, Qt::UserRole).toInt());
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorFindTest, ::testing::ValuesIn(kFindCases),
                         [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// GoogleTest does not allow TEST_F and TEST_P in one suite, so the plain tests get a class of
// their own. They have no parameter: GetParam() must not be called here, and each test builds its
// own FindCase.
class EditorFindEdgeTest : public EditorFindTest {};

TEST_F(EditorFindEdgeTest, EmptyTextDoesNothingAndNoMatchKeepsTheDialogSmall)
{
    const FindCase c{"Edge", false, false, false, false, 0, {}};
    TFormFindDialog& dialog = dialogFor(c);
    const QString before = where();
    // Blanks alone trim to an empty text, for which neither button may show a box or move the
    // current cell.
    dialog.edtText()->setText(QStringLiteral("   "));
    ZarnMessageBox::ClearLastShown();
    dialog.btnFindNext()->click();
    dialog.btnFindAll()->click();
    EXPECT_FALSE(ZarnMessageBox::LastShown());
    EXPECT_EQ(where(), before);

    dialog.edtText()->setText(QStringLiteral("no such text"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    dialog.btnFindAll()->click();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("找不到匹配的内容！"));
    EXPECT_FALSE(dialog.lvResult()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.height(), TFormFindDialog::kCompactHeight);
}

TEST_F(EditorFindEdgeTest, DialogIsOneNonModalWindowOnTopClosedWithItsEditor)
{
    const FindCase c{"Edge", false, false, false, false, 0, {}};
    TFormFindDialog& dialog = dialogFor(c);
    EXPECT_EQ(window->Action("actFindInForm")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_TRUE(window->Action("actFindInForm")->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("查找"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.btnFindAll()->isDefault());
    // Triggering the action while the dialog is open must bring back the same object, not a second
    // window.
    window->Action("actFindInForm")->trigger();
    EXPECT_EQ(TFormFindDialog::Instance(), &dialog);
    // The search goes on from a match; showing again starts over.
    dialog.btnFindNext()->click();
    EXPECT_EQ(where(), QStringLiteral("0:K1"));
    EXPECT_FALSE(dialog.FirstSearch);
    window->Action("actFindInForm")->trigger();
    EXPECT_TRUE(dialog.FirstSearch);
    window->close();
    EXPECT_FALSE(dialog.isVisible());
}

// --- validation detail and form information ------------------------------

class EditorDetailTest : public EditFormFixture {
protected:
    void openDemo()
    {
        installDemo();
        OpenWindow();
    }
    // Kept apart from openDemo so that a test can change the stored form record after installing
    // it and before the window opens.
    void installDemo()
    {
        installYearForm(QStringLiteral("demo-form"), QStringLiteral("1"), {}, QStringLiteral("op1"),
                        QDateTime(QDate(2024, 2, 1), QTime(9, 30, 15)));
    }
};

TEST_F(EditorDetailTest, DetailWindowCopiesTheFindingsAndShowsLongMessagesWhole)
{
    openDemo();
    auto* findings = window->findChild<QTreeWidget*>(QStringLiteral("lvValidations"));
    ASSERT_TRUE(findings);
    // Two line breaks and a run of 300 characters make a message that a single list row cannot
    // show in full.
    const QString longMessage = QStringLiteral("第一行：利润总额与附表不符。\n第二行：请核对营业成本。\n第三行：%1")
                                    .arg(QString(300, QChar(u'长')));
    // The fifth text fills a further column of the findings list; the detail window is compared on
    // the first four.
    const QStringList rows[] = {
        {QStringLiteral("错误"), QStringLiteral("主表"), QStringLiteral("C5"), QStringLiteral("短说明"), QStringLiteral("0")},
        {QStringLiteral("疑点"), QStringLiteral("主表"), QStringLiteral("C6"), longMessage, QStringLiteral("1")},
    };
    // Constructing an item with the tree as its parent appends it and hands over ownership, so
    // nothing needs deleting.
    for (const QStringList& texts : rows)
        new QTreeWidgetItem(findings, texts);
    findings->setCurrentItem(findings->topLevelItem(1));

    bool shown = false;
    // Registered before the double click, since the handler has to work while the modal window is
    // open. An ASSERT inside leaves only the lambda, so the shown flag tells the test that the
    // right window was reached.
    WhenModal([&](QWidget* modal) {
        auto* detail = qobject_cast<TValidateDataForm*>(modal);
        ASSERT_TRUE(detail);
        shown = true;
        EXPECT_EQ(detail->windowTitle(), QStringLiteral("报表审核详细信息"));
        QTreeWidget* list = detail->lvValidations();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_EQ(list->topLevelItem(r)->text(col), rows[r][col]) << r << "/" << col;
        EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
        EXPECT_EQ(detail->mmDescription()->toPlainText(), longMessage);
        EXPECT_TRUE(detail->mmDescription()->isReadOnly());
        SaveShot(detail, "validation-detail");
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_EQ(detail->mmDescription()->toPlainText(), QStringLiteral("短说明"));
        detail->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    emit findings->itemDoubleClicked(findings->topLevelItem(1), 0);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(TValidateDataForm::Instance()->isVisible());
}

TEST_F(EditorDetailTest, FormInformationRowsComeFromTheFormsRecords)
{
    // A user whose display name the creator row shows.
    TUserDM userDM(dm->Database(), ZarnSecrets::Current().LegacyPasswordKey);
    TZarnUserHelper users(userDM, *globals, config.get(), accounts);
    TZarnUserProfile profile;
    profile.userName = QStringLiteral("op1");
    profile.name = QStringLiteral("报表操作员");
    profile.password = QStringLiteral("123456");
    const qint32 userId = users.InsertUser(profile);
    context.Users = &users;
    installDemo();
    // Runs before OpenWindow so the window starts from these values. Version "2026.1" and build
    // "7" are shown joined as "2026.1.7", and CreateUser takes the new user's ID, which the dialog
    // must turn into the display name.
    tabledb::Query(dm->Database(), QStringLiteral("update Form set CreateUser=:u, Version='2026.1', Build='7', "
                                                  "ModifiedDate=:m where ID=:i"))
        .bind(QStringLiteral("u"), userId)
        .bind(QStringLiteral("m"), QStringLiteral("2024-03-05 17:45:00"))
        .bind(QStringLiteral("i"), formId)
        .exec();
    const TZarnFormMD stored = formHelper->GetFormMD(formId);
    OpenWindow();

    QAction* about = window->EditFrame()->PopupMenu()->findChild<QAction*>(QStringLiteral("cmdFormAbout"));
    ASSERT_TRUE(about);
    bool shown = false;
    WhenModal([&](QWidget* modal) {
        auto* info = qobject_cast<TFormInfoDialog*>(modal);
        ASSERT_TRUE(info);
        shown = true;
        EXPECT_EQ(info->windowTitle(), QStringLiteral("表单信息"));
        QTreeWidget* grid = info->vgInfo();
        const TZarnFormMD& md = *window->FormMD();
        // Listed in display order; the checks after the refill use the same indexes: 4 for the
        // version, 5 for the creator and 7 for the modified time.
        const QString expected[][2] = {
            {QStringLiteral("企业帐号"), QStringLiteral("示例公司")},
            {QStringLiteral("表单类型"), formHelper->GetFormTypeDescription(md.FormType)},
            {QStringLiteral("所属时期起"), QStringLiteral("2024-01-01")},
            {QStringLiteral("所属时期止"), QStringLiteral("2024-12-31")},
            {QStringLiteral("模板版本"), QStringLiteral("2026.1.7")},
            {QStringLiteral("创建用户"), QStringLiteral("报表操作员")},
            {QStringLiteral("创建时间"), QStringLiteral("2024-02-01 09:30:15")},
            {QStringLiteral("修改时间"), QStringLiteral("2024-03-05 17:45:00")},
        };
        ASSERT_EQ(grid->topLevelItemCount(), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(grid->topLevelItem(i)->text(0), expected[i][0]);
            EXPECT_EQ(grid->topLevelItem(i)->text(1), expected[i][1]) << i;
        }
        SaveShot(info, "form-information");
        // Without a record given, the rows are read by the form's ID.
        tabledb::Query(dm->Database(), QStringLiteral("update Form set Build='8' where ID=:i"))
            .bind(QStringLiteral("i"), formId)
            .exec();
        // Build is now 8 in the database, so "2026.1.8" can only come from a fresh read and not
        // from the record the dialog was given.
        info->FormMD = nullptr;
        info->FillRows();
        EXPECT_EQ(grid->topLevelItem(4)->text(1), QStringLiteral("2026.1.8"));
        EXPECT_EQ(grid->topLevelItem(5)->text(1), QStringLiteral("报表操作员"));
        EXPECT_EQ(grid->topLevelItem(7)->text(1), stored.ModifiedDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        info->btnCancel()->click();
    });
    about->trigger();
    EXPECT_TRUE(shown);
}

} // namespace
