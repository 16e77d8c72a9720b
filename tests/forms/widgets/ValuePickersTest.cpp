/*
 * Drives the picker dialogs with simulated mouse, key and input method events, then checks the
 * rows shown, the dialog result and the chosen values. For the code table picker, open() loads the
 * rows, resets the result, shows the window and looks up the widgets, so it comes before any use
 * of list or filter. That picker lives for a whole test and may be opened several times, which is
 * how the tests see what carries over between uses. Message boxes get their answer, and modal
 * dialogs their callback, before the action that brings them up.
 */
#include "ModalDriver.h"
#include "ModalResult.h"
#include "ShellFixture.h"
#include "TToolValueDyListForm.h"
#include "TToolValueListForm.h"
#include "TZarnDictionaryQueryDialog.h"
#include "TZarnMiscHelper.h"
#include "TableDatabase.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace {

// The seeded captions of the configuration categories, by code.
const QString kTable = QStringLiteral("SYSCAT.%");
// Ascending by code, the order in which the picker lists them. Tests compare the whole column with
// this list, so a change to the seeded categories has to be repeated here at the right place.
const QStringList kSeededCodes = {QStringLiteral("IM"),     QStringLiteral("LOGIN"), QStringLiteral("PROXY"),
                                  QStringLiteral("SERVER"), QStringLiteral("SYSTEM"), QStringLiteral("TAX"),
                                  QStringLiteral("UI"),     QStringLiteral("ZFD")};

template <class T>
T* child(QWidget* parent, const char* name)
{
    // An ASSERT cannot be used in a function that returns a value, so a missing widget is recorded
    // as a failure and null is still returned to the caller.
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList column(QTreeWidget* list, int col)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(col);
    return texts;
}

// Looks a row up by its text in column 0, so that tests do not depend on row positions. Without a
// match the test fails and the result is null.
QTreeWidgetItem* rowNamed(QTreeWidget* list, const QString& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            return list->topLevelItem(i);
    ADD_FAILURE() << "no row " << name.toStdString();
    return nullptr;
}

QRect cellRect(QTreeWidget* list, QTreeWidgetItem* item)
{
    // The rectangle is in viewport coordinates, which is why the clicks below go to
    // list->viewport() and not to the list itself.
    return list->visualRect(list->model()->index(list->indexOfTopLevelItem(item), 0));
}

void clickRow(QTreeWidget* list, QTreeWidgetItem* item)
{
    // Scrolling comes before the rectangle is computed, because it moves the rows and a row out of
    // view has no clickable point inside the viewport.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellRect(list, item).center());
}

void doubleClickRow(QTreeWidget* list, QTreeWidgetItem* item)
{
    // A widget gets press, release, then the double click, as from a window system.
    list->scrollToItem(item);
    const QPoint at = cellRect(list, item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A click on the row's check box, where the view's style draws it.
void clickCheckBox(QTreeWidget* list, QTreeWidgetItem* item)
{
    list->scrollToItem(item);
    // The style works out the place of the box from the option, so this repeats what the row
    // shows: its rectangle, text and check state. Without HasCheckIndicator no room would be set
    // aside for a box. As option.rect is in viewport coordinates, so is the result.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = cellRect(list, item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.checkState = item->checkState(0);
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// A click on the check box's own box (a wide check box ignores clicks far
// right of its text).
void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Text as the input method commits it (Chinese has no key events).
void typeByInputMethod(QWidget* edit, const QString& text)
{
    edit->setFocus();
    // The event goes straight to the widget and inserts the whole string in one step, with no key
    // presses involved.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

QStringList ticked(QTreeWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            names << list->topLevelItem(i)->text(0);
    return names;
}

// Gives every test its own picker over the fixture's database. The picker is not rebuilt by
// open(), so cached rows, the filter and the check boxes can only be reset by the picker itself.
class CodePickerTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        misc = std::make_unique<TZarnMiscHelper>(*dm);
        picker = std::make_unique<TToolValueListForm>(*misc);
        // The last shown box is static state that outlives a test. Clearing it keeps a check on
        // LastShown() from passing because of a box that an earlier test brought up.
        ZarnMessageBox::ClearLastShown();
    }

    void TearDown() override { picker.reset(); }

    // Opens the picker the way the frame does, without blocking the test.
    void open(const QString& table, bool multiple, bool codeWithName = false)
    {
        picker->LoadCodes(table, multiple, codeWithName, false);
        // The same dialog object is shown again and again, and show() does not reset its result.
        // Without this line a check after a second opening could pass on the mrOk left from the
        // first.
        picker->setResult(mrNone);
        picker->show();
        // Clicks are aimed at positions in the window, so it has to be on screen first. A failed
        // ASSERT leaves open() but not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
        list = child<QTreeWidget>(picker.get(), "lvValues");
        filter = child<QLineEdit>(picker.get(), "edtFilter");
    }

    void clickOK() { QTest::mouseClick(child<QPushButton>(picker.get(), "btnOK"), Qt::LeftButton); }

    // Adds a row directly in the database, past the picker, so a test can tell rows kept in memory
    // from rows read again.
    void insertCode(const QString& name, const QString& code, const QString& description)
    {
        dm->Database().executeScript(QStringLiteral("insert into CodeTable (Name, Code, Description) values "
                                                    "('%1', '%2', '%3');")
                                         .arg(name, code, description));
    }

    // Declared before picker, which is built on *misc, so that members destroyed in reverse order
    // drop the picker first.
    std::unique_ptr<TZarnMiscHelper> misc;
    std::unique_ptr<TToolValueListForm> picker;
    QTreeWidget* list = nullptr;
    QLineEdit* filter = nullptr;
};

TEST_F(CodePickerTest, ShowsTheSeededCodeTableWithItsCaptions)
{
    open(kTable, false);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("请选择"));
    EXPECT_EQ(column(list, 1), kSeededCodes);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("即时通讯"));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("名称"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("代码"));
    EXPECT_EQ(list->header()->sectionSize(0), 196);
    EXPECT_EQ(list->header()->sectionSize(1), 100);
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::CheckStateRole), QVariant()); // no boxes in single choice
    EXPECT_EQ(filter->toolTip(), QStringLiteral("请输入纳税人识别号或企业名称"));
    EXPECT_NE(picker->findChild<QLabel*>(), nullptr);
    // The label is recognised by its text among all labels of the dialog, so the check needs no
    // object name.
    bool hasFindLabel = false;
    for (const QLabel* label : picker->findChildren<QLabel*>())
        hasFindLabel |= label->text() == QStringLiteral("查找：");
    EXPECT_TRUE(hasFindLabel);
    EXPECT_EQ(child<QToolButton>(picker.get(), "btnFilterClear")->toolTip(), QStringLiteral("清空输入"));
    EXPECT_FALSE(child<QToolButton>(picker.get(), "btnFilterClear")->isVisible());
    EXPECT_EQ(child<QPushButton>(picker.get(), "btnQuery")->text(), QStringLiteral("查询"));
    EXPECT_FALSE(child<QPushButton>(picker.get(), "btnQuery")->isVisible());
    EXPECT_EQ(child<QCheckBox>(picker.get(), "chkClear")->text(), QStringLiteral("需要清除对应单元格数据,请选中此框"));
    EXPECT_EQ(child<QPushButton>(picker.get(), "btnOK")->text(), QStringLiteral("确认"));
    EXPECT_TRUE(child<QPushButton>(picker.get(), "btnOK")->isDefault());
    EXPECT_EQ(child<QPushButton>(picker.get(), "btnCancel")->text(), QStringLiteral("取消"));
}

TEST_F(CodePickerTest, TypingNarrowsTheRowsAndDeletingShowsAllAgain)
{
    open(kTable, false);
    auto* clear = child<QToolButton>(picker.get(), "btnFilterClear");
    // The filter works after every key: "S" leaves SERVER and SYSTEM, "SY" leaves SYSTEM and "SYQ"
    // leaves nothing. Three backspaces then undo the three keys.
    QTest::keyClicks(filter, QStringLiteral("S"));
    EXPECT_EQ(column(list, 1), (QStringList{QStringLiteral("SERVER"), QStringLiteral("SYSTEM")}));
    EXPECT_TRUE(clear->isVisible());
    QTest::keyClicks(filter, QStringLiteral("Y"));
    EXPECT_EQ(column(list, 1), QStringList{QStringLiteral("SYSTEM")});
    QTest::keyClicks(filter, QStringLiteral("Q"));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(filter, Qt::Key_Backspace);
    EXPECT_EQ(column(list, 1), kSeededCodes);
    EXPECT_FALSE(clear->isVisible());

    // Case-sensitive.
    QTest::keyClicks(filter, QStringLiteral("s"));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(column(list, 1), kSeededCodes);
}

TEST_F(CodePickerTest, ChineseFromTheInputMethodFiltersByName)
{
    open(kTable, false);
    typeByInputMethod(filter, QStringLiteral("服务"));
    // Both names have the typed text in the middle, after two other characters, so the filter
    // matches anywhere in a name and not just at its start.
    EXPECT_EQ(column(list, 0), (QStringList{QStringLiteral("代理服务器"), QStringLiteral("底稿服务器")}));
}

TEST_F(CodePickerTest, SingleChoiceGivesNameAndCode)
{
    open(kTable, false);
    clickRow(list, rowNamed(list, QStringLiteral("登录")));
    clickOK();
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->ChosenNames(), QStringLiteral("登录"));
    EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("LOGIN"));
    EXPECT_FALSE(picker->ClearCell());
}

TEST_F(CodePickerTest, SingleCellGetsCodeAndNameTogether)
{
    open(kTable, false, true);
    EXPECT_TRUE(picker->CodeWithName());
    // The double click confirms by itself; OK is not pressed. With the code and name combined,
    // both chosen values hold the same text.
    doubleClickRow(list, rowNamed(list, QStringLiteral("税务")));
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_EQ(picker->ChosenNames(), QStringLiteral("TAX 税务"));
    EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("TAX 税务"));
}

TEST_F(CodePickerTest, SingleChoiceWithoutSelectionKeepsThePickerOpen)
{
    open(kTable, false);
    // Set before the click, because the message box is shown and answered while the click is still
    // being handled.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    clickOK();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请先选选择一个项目"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("字典表选择"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Information);
    EXPECT_TRUE(picker->isVisible());
    // Still the value set by open(), which shows that OK without a selection did not finish the
    // dialog.
    EXPECT_EQ(picker->result(), mrNone);
}

TEST_F(CodePickerTest, MultipleChoiceJoinsTickedRowsInListOrder)
{
    open(kTable, true);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    // The rows are ticked in reverse, "系统" before "登录", yet the result starts with "登录": the order
    // comes from the list and not from the ticking.
    clickCheckBox(list, rowNamed(list, QStringLiteral("系统")));
    // Space ticks the current row as well.
    clickRow(list, rowNamed(list, QStringLiteral("登录")));
    // The click before this hits the middle of the row and makes it current without ticking it;
    // the tick comes from the key.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list), (QStringList{QStringLiteral("登录"), QStringLiteral("系统")}));
    clickOK();
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_EQ(picker->ChosenNames(), QStringLiteral("登录,系统"));
    EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("LOGIN,SYSTEM"));
    EXPECT_FALSE(picker->ClearCell());
}

TEST_F(CodePickerTest, MultipleChoiceWithNothingTickedEmptiesTheCells)
{
    open(kTable, true);
    clickRow(list, rowNamed(list, QStringLiteral("登录"))); // selected, not ticked
    // In multiple choice the ticks count and the selection does not. OK with no tick is accepted
    // as a request to clear, where single choice would show a message and stay open.
    clickOK();
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_TRUE(picker->ClearCell());
    EXPECT_TRUE(picker->ChosenNames().isEmpty());
    EXPECT_TRUE(picker->ChosenCodes().isEmpty());
}

TEST_F(CodePickerTest, CellTextPreselectsTheNamedRows)
{
    open(kTable, true);
    // The third name matches no row and is passed over, while the two known ones are still ticked.
    picker->SelectCurrent(QStringLiteral("登录,系统,没有这一项"));
    EXPECT_EQ(ticked(list), (QStringList{QStringLiteral("登录"), QStringLiteral("系统")}));
    clickOK();
    EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("LOGIN,SYSTEM"));

    open(kTable, false);
    // In single choice the matching row becomes selected instead of ticked, so OK succeeds without
    // a click on the list.
    picker->SelectCurrent(QStringLiteral("税务"));
    clickOK();
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("TAX"));

    // A code cell holds the code, a single cell for both "code name".
    for (const QString& text : {QStringLiteral("SYSTEM"), QStringLiteral("SYSTEM 系统")}) {
        SCOPED_TRACE(text.toStdString());
        open(kTable, false);
        picker->SelectCurrent(text);
        clickOK();
        EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("SYSTEM"));
    }
    open(kTable, true);
    // Codes and names may be mixed in one text: "LOGIN" finds its row by code and "系统" by name.
    picker->SelectCurrent(QStringLiteral("LOGIN,系统"));
    EXPECT_EQ(ticked(list), (QStringList{QStringLiteral("登录"), QStringLiteral("系统")}));
}

TEST_F(CodePickerTest, ClearOptionAsksAndEmptiesOnYes)
{
    open(kTable, true);
    auto* clear = child<QCheckBox>(picker.get(), "chkClear");
    clickCheckBox(list, rowNamed(list, QStringLiteral("系统")));
    clickCheckBox(clear);
    ASSERT_TRUE(clear->isChecked());
    EXPECT_EQ(ticked(list), QStringList{QStringLiteral("系统")}); // ticking changes nothing else

    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    clickOK();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("确认要把单元格数据清空吗?"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("字典表选择"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
    EXPECT_TRUE(picker->isVisible());
    // The flag follows the answer and not the check box: after No it is still false although the
    // box is ticked.
    EXPECT_FALSE(picker->ClearCell());

    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    clickOK();
    EXPECT_EQ(picker->result(), mrOk);
    // "系统" is still ticked at this point, so the clear option wins over ticked rows.
    EXPECT_TRUE(picker->ClearCell());

    // The next use starts with the box unticked.
    open(kTable, true);
    // The pointer from the first opening is still valid, since open() reuses the dialog and its
    // widgets.
    EXPECT_FALSE(clear->isChecked());
    EXPECT_FALSE(picker->ClearCell());
}

TEST_F(CodePickerTest, UntickingTheClearOptionUnticksEveryRow)
{
    open(kTable, true);
    auto* clear = child<QCheckBox>(picker.get(), "chkClear");
    // The option is ticked before the rows, so both row ticks are made while it is on. Switching
    // it on leaves ticks alone, as the test above shows; switching it off removes them.
    clickCheckBox(clear);
    clickCheckBox(list, rowNamed(list, QStringLiteral("系统")));
    clickCheckBox(list, rowNamed(list, QStringLiteral("界面")));
    EXPECT_EQ(ticked(list).size(), 2);
    clickCheckBox(clear);
    EXPECT_TRUE(ticked(list).isEmpty());
}

TEST_F(CodePickerTest, SameTableIsNotReadAgainAndAnotherReplacesTheRows)
{
    open(kTable, false);
    // Inserted after the first load and matching the pattern "SYSCAT.%", so the row appears as
    // soon as the table is read again, and its absence below proves that it was not.
    insertCode(QStringLiteral("SYSCAT.NEW"), QStringLiteral("AAA"), QStringLiteral("新类别"));
    picker->hide();

    open(kTable, false);
    EXPECT_EQ(column(list, 1), kSeededCodes);

    // The pattern matches from the start of the table name, so "CAT.%" does not bring in the
    // "SYSCAT." rows.
    open(QStringLiteral("CAT.%"), false);
    EXPECT_EQ(column(list, 1), (QStringList{QStringLiteral("INFO"), QStringLiteral("TAX")}));

    // Just the last table is remembered. Loading another one in between forces a new read here,
    // and "AAA" now sorts ahead of the seeded codes.
    open(kTable, false);
    EXPECT_EQ(column(list, 1), QStringList{QStringLiteral("AAA")} + kSeededCodes);
}

TEST_F(CodePickerTest, NewUseShowsEveryRowAfterAFilter)
{
    open(kTable, false);
    QTest::keyClicks(filter, QStringLiteral("TAX"));
    EXPECT_EQ(list->topLevelItemCount(), 1);
    picker->hide();
    // The same table is not read again, so the rows hidden by the filter have to come back from
    // what the picker kept.
    open(kTable, false);
    EXPECT_EQ(column(list, 1), kSeededCodes);
    EXPECT_TRUE(filter->text().isEmpty());
}

TEST_F(CodePickerTest, QueryDialogFiltersByCodeOrName)
{
    open(kTable, false);
    // Registered before the button is pressed, because the press does not return until the query
    // dialog has closed.
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TZarnDictionaryQueryDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("字典查询"));
        QStringList labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("代码：")));
        EXPECT_TRUE(labels.contains(QStringLiteral("名称：")));
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("edtCode")), QStringLiteral("TA"));
        typeByInputMethod(dialog->findChild<QLineEdit*>(QStringLiteral("edtName")), QStringLiteral("服务"));
        QTest::mouseClick(dialog->btnOK(), Qt::LeftButton);
    });
    // The button is hidden in this mode, as the captions test checks; click() triggers it without
    // needing a visible place to hit.
    child<QPushButton>(picker.get(), "btnQuery")->click();
    // The two fields are joined by "or": "TA" matches the code TAX, and "服务" matches the names of
    // PROXY and SERVER. A row that fits one of them is enough.
    EXPECT_EQ(column(list, 1), (QStringList{QStringLiteral("PROXY"), QStringLiteral("SERVER"), QStringLiteral("TAX")}));
}

TEST_F(CodePickerTest, CancelAndEscapeCloseWithCancel)
{
    open(kTable, false);
    QTest::mouseClick(child<QPushButton>(picker.get(), "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(picker->result(), mrCancel);
    open(kTable, false);
    // Sent to the list and not to the dialog, so this also covers Escape being passed on by the
    // view.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(picker->result(), mrCancel);
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(CodePickerTest, RunsModallyUntilConfirmed)
{
    // open() is not used, since exec() shows the dialog itself and blocks. The callback runs
    // inside exec() and looks up its own view, because the list member is still null in this test.
    picker->LoadCodes(kTable, false, false, false);
    WhenModal([this](QWidget* modal) {
        EXPECT_EQ(modal, picker.get());
        auto* view = child<QTreeWidget>(modal, "lvValues");
        clickRow(view, rowNamed(view, QStringLiteral("报表")));
        QTest::mouseClick(child<QPushButton>(modal, "btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(picker->exec(), mrOk);
    EXPECT_EQ(picker->ChosenCodes(), QStringLiteral("ZFD"));
}

// Needs no shell or database, as this picker works on a plain list of texts. Each open() builds a
// new form, so nothing carries over from an earlier use and the result needs no reset.
class DyListPickerTest : public ::testing::Test {
protected:
    void open(const QStringList& texts)
    {
        picker = std::make_unique<TToolValueDyListForm>();
        picker->SetItems(texts);
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
        list = child<QTreeWidget>(picker.get(), "lvItems");
    }

    std::unique_ptr<TToolValueDyListForm> picker;
    QTreeWidget* list = nullptr;
};

// The empty text at index 1 makes row and index differ: "乙车" is shown in row 1 but has index 2,
// and "丙车" in row 2 has index 3.
const QStringList kCandidates = {QStringLiteral("甲车"), QString(), QStringLiteral("乙车"), QStringLiteral("丙车")};

TEST_F(DyListPickerTest, ShowsNonEmptyTextsWithItsCaptions)
{
    open(kCandidates);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("请选择"));
    EXPECT_EQ(column(list, 0), (QStringList{QStringLiteral("甲车"), QStringLiteral("乙车"), QStringLiteral("丙车")}));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("名称"));
    EXPECT_EQ(list->header()->sectionSize(0), 200);
    EXPECT_EQ(child<QLabel>(picker.get(), "lblNote")->text(),
              QStringLiteral("需要清除对应单元格数据,不选择名称,直接按确定按钮."));
    EXPECT_EQ(child<QPushButton>(picker.get(), "btnOK")->text(), QStringLiteral("确认"));
    EXPECT_EQ(child<QPushButton>(picker.get(), "btnCancel")->text(), QStringLiteral("取消"));
}

TEST_F(DyListPickerTest, ChosenIndexIsTheIndexInTheGivenList)
{
    open(kCandidates);
    clickRow(list, rowNamed(list, QStringLiteral("乙车")));
    QTest::mouseClick(child<QPushButton>(picker.get(), "btnOK"), Qt::LeftButton);
    EXPECT_EQ(picker->result(), mrOk);
    // The row number would be 1 here; 2 shows that the index refers to the list given to SetItems,
    // with its empty text counted.
    EXPECT_EQ(picker->ChosenIndex(), 2);

    open(kCandidates);
    doubleClickRow(list, rowNamed(list, QStringLiteral("丙车")));
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_EQ(picker->ChosenIndex(), 3);
}

TEST_F(DyListPickerTest, NoChoiceGivesMinusOne)
{
    open(kCandidates);
    // OK without a selection is accepted here, unlike in the single-choice code picker. The caller
    // gets mrOk with index -1, which is the way to clear a cell that the note in the dialog
    // describes.
    QTest::mouseClick(child<QPushButton>(picker.get(), "btnOK"), Qt::LeftButton);
    EXPECT_EQ(picker->result(), mrOk);
    EXPECT_EQ(picker->ChosenIndex(), -1);
}

TEST_F(DyListPickerTest, CancelClosesWithCancel)
{
    open(kCandidates);
    // A row is selected first, so the test shows that Cancel gives mrCancel even when there is
    // something to choose.
    clickRow(list, rowNamed(list, QStringLiteral("甲车")));
    QTest::mouseClick(child<QPushButton>(picker.get(), "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(picker->result(), mrCancel);
}

} // namespace
