// The form editor window over real form files in a seeded installation:
// opening, the sheet lists and their keys, findings and corrections, saving
// and closing with the save question, the edit-log page and the operate menu.

#include "CellAddress.h"
#include "EditFrameFixture.h"
#include "ZFDFormFile.h"
#include "FormFileRoutines.h"
#include "FormsClasses.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QFile>
#include <QTextBrowser>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Works with one window at a time: a test installs a form, calls open() and acts through the
// window's actions and named child widgets. The helpers look up window and frame on each call,
// since both are replaced when a test opens the form again.
class EditFormTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        UseAccount();
    }
    void TearDown() override
    {
        // The window goes before the base is torn down, because its editing frame was made with
        // the fixture's context.
        window.reset();
        EditFrameFixture::TearDown();
    }

    void installForm(const QString& templateName, const QString& ftConfig = QStringLiteral("1"))
    {
        // The empty argument stands where a callback could alter the workbook, so the form starts
        // with the figures of the template.
        installYearForm(templateName, ftConfig, {}, QStringLiteral("op1"), date(2024, 2, 1));
    }

    // Replaces the window of an earlier call, so a reference returned before is dead afterwards.
    // Frame and FormID must be set before OpenForm(), which loads the form of that id into the
    // frame.
    TZarnEditForm& open()
    {
        window = std::make_unique<TZarnEditForm>();
        window->SetEditFrame(new TZarnEditFrame(nullptr, context));
        window->FormID = formId;
        EXPECT_TRUE(window->OpenForm());
        return *window;
    }
    // Dereferences without a check, so it may be used only while the window holds its frame and
    // not after a close that let the form go.
    TZarnEditFrame& frame() { return *window->EditFrame(); }
    template <class T>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // Turns a name such as C3 into zero-based column 2 and row 2 and returns the text as
    // displayed. Amounts therefore have to be compared with separators and decimals, as in
    // 1,250,000.00.
    QString cellText(const QString& cell, int sheet = 0)
    {
        int col = 0, row = 0;
        workbook::parseCellName(cell, &col, &row);
        return frame().Book().displayText(sheet, col, row);
    }
    // Gives an empty string when no box was shown, so a missing message appears as a plain
    // mismatch instead of an access to an empty optional.
    QString lastText() const
    {
        const auto shown = ZarnMessageBox::LastShown();
        return shown ? shown->text : QString();
    }
    // Index 3 counts hidden tabs as well. That matters because tab 0 is hidden in the bottom
    // layout.
    QString findingsCaption() const
    {
        auto* tabs = find<QTabWidget>("pgcForm");
        return tabs->tabText(3);
    }
    QMenu* operateMenu() const { return find<QMenu>("mnuOperate"); }

    std::unique_ptr<TZarnEditForm> window;
};

TEST_F(EditFormTest, OpeningFillsTheSheetListsAndTheCaption)
{
    installForm(QStringLiteral("structure"));
    TZarnEditForm& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("描述structure"));
    const QStringList captions = frame().SheetCaptions();
    ASSERT_EQ(captions.size(), 7);
    auto* nav = find<QTreeWidget>("nbFormList");
    ASSERT_EQ(nav->topLevelItemCount(), 1);
    EXPECT_EQ(nav->topLevelItem(0)->text(0), QStringLiteral("报表列表"));
    ASSERT_EQ(nav->topLevelItem(0)->childCount(), captions.size());
    auto* combo = find<QComboBox>("cbbFormsList");
    ASSERT_EQ(combo->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(nav->topLevelItem(0)->child(i)->text(0), captions[i]);
        EXPECT_EQ(combo->itemText(i), captions[i]);
        // The selector carries page numbers that start at 1, while sheet positions start at 0: the
        // first sheet has data 1.
        EXPECT_EQ(combo->itemData(i).toInt(), i + 1);
    }
    EXPECT_EQ(find<QMenu>("mnuFormList")->actions().size(), captions.size());
    EXPECT_EQ(find<QToolButton>("bliFormList")->text(), captions[0]);
    EXPECT_EQ(frame().GetActiveSheetPosition(), 0);
    // Bold type marks the active sheet in the navigation list, so exactly the first child may have
    // it after opening.
    EXPECT_TRUE(nav->topLevelItem(0)->child(0)->font(0).bold());
    EXPECT_FALSE(nav->topLevelItem(0)->child(1)->font(0).bold());
    EXPECT_TRUE(w.SaveButtonShown());
    EXPECT_TRUE(w.Action("actFormSubmit")->isEnabled());
    EXPECT_EQ(find<QTabWidget>("cxPageControl1")->currentIndex(), 0);
    EXPECT_EQ(find<QTabWidget>("pgcForm")->currentIndex(), 1);
    EXPECT_EQ(findingsCaption(), QStringLiteral("报表审核(无问题)"));
    // Exports are offered; the import follows the form's submit state.
    for (const char* name : {"actExportAsXML", "actImportXMLData", "actExportAllFormsAsExcel"})
        EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
}

// Stepping forward with the key wraps from the last sheet to the first, while the first-sheet key
// jumps to the last sheet when it is already on the first. The selector's buttons, tested at the
// end, stop at both ends instead.
TEST_F(EditFormTest, SheetKeysWrapAround)
{
    installForm(QStringLiteral("structure"));
    TZarnEditForm& w = open();
    const int last = int(frame().SheetCaptions().size()) - 1;
    EXPECT_EQ(w.Action("actFormSelectNext")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(w.Action("actFormSelectFirst")->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    std::vector<int> seen;
    w.SelectSheet(0);
    // One step per sheet: with seven sheets the positions run 1, 2, 3, 4, 5, 6, 0, so the first
    // one seen is 1 and the last is 0.
    for (int i = 0; i <= last; ++i) {
        w.Action("actFormSelectNext")->trigger();
        seen.push_back(frame().GetActiveSheetPosition());
    }
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(find<QToolButton>("bliFormList")->text(), frame().SheetCaptions()[0]);

    w.Action("actFormSelectFirst")->trigger();  // on the first: to the last
    EXPECT_EQ(frame().GetActiveSheetPosition(), last);
    // Two steps from the last sheet lead over 0 to 1, which puts the next key press on a sheet
    // other than the first.
    w.Action("actFormSelectNext")->trigger();
    w.Action("actFormSelectNext")->trigger();
    w.Action("actFormSelectFirst")->trigger();  // elsewhere: to the first
    EXPECT_EQ(frame().GetActiveSheetPosition(), 0);

    // A navigation click selects too, and highlights its item.
    auto* group = find<QTreeWidget>("nbFormList")->topLevelItem(0);
    // Emitting the signal runs the same handling as a click, without needing the item's place on
    // screen.
    emit find<QTreeWidget>("nbFormList")->itemClicked(group->child(2), 0);
    EXPECT_EQ(frame().GetActiveSheetPosition(), 2);
    EXPECT_EQ(w.SelectedSheet(), 2);
    EXPECT_TRUE(group->child(2)->font(0).bold());
    EXPECT_FALSE(group->child(0)->font(0).bold());

    // Back to the main sheet, without a sheet change.
    w.Action("actBackMainForm")->trigger();
    EXPECT_EQ(frame().GetActiveSheetPosition(), 0);
    EXPECT_EQ(find<QToolButton>("bliFormList")->text(), frame().SheetCaptions()[0]);
    // The highlight stays on the third sheet although the first is active, because going back this
    // way does not run the steps of a sheet change.
    EXPECT_TRUE(group->child(2)->font(0).bold());

    // The hidden selector's buttons move its index, which activates.
    auto* combo = find<QComboBox>("cbbFormsList");
    // Read in order, as one move starts where the last one ended. btnNext on the last sheet and
    // btnPrior on the first leave the index alone.
    const std::pair<const char*, int> moves[] = {
        {"btnLast", last}, {"btnNext", last}, {"btnPrior", last - 1}, {"btnFirst", 0}, {"btnPrior", 0}, {"btnNext", 1}};
    // A combo box signals only a real change of index. Going to 2 and then to 0 makes sure of one,
    // so selector and frame both stand at the first sheet before the moves begin.
    combo->setCurrentIndex(2);
    combo->setCurrentIndex(0);
    for (const auto& [button, expected] : moves) {
        SCOPED_TRACE(button);
        find<QPushButton>(button)->click();
        EXPECT_EQ(combo->currentIndex(), expected);
        EXPECT_EQ(frame().GetActiveSheetPosition(), expected);
    }
}

// With a single sheet the controls for changing sheets are hidden, yet their shortcuts still
// exist; both must leave position 0 alone.
TEST_F(EditFormTest, SingleSheetStaysWhereItIs)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    EXPECT_EQ(frame().SheetCaptions(), QStringList{QStringLiteral("主表")});
    EXPECT_FALSE(find<QToolButton>("bliFormList")->isVisibleTo(&w));
    EXPECT_FALSE(find<QToolButton>("btnBackMainForm")->isVisibleTo(&w));
    w.Action("actFormSelectNext")->trigger();
    EXPECT_EQ(frame().GetActiveSheetPosition(), 0);
    w.Action("actFormSelectFirst")->trigger();
    EXPECT_EQ(frame().GetActiveSheetPosition(), 0);
}

// Levels go in as findings, caption and rows are what must come out. Level 1 counts as an error, 0
// as a doubt, and level 2 is neither counted nor listed.
struct CaptionCase {
    std::vector<int> levels;
    const char* caption;
    int rows;
};

TEST_F(EditFormTest, FindingsTabCaptionCountsErrorsAndDoubts)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    const CaptionCase cases[] = {
        {{}, "报表审核(无问题)", 0},
        {{1, 1}, "报表审核(2个错误！)", 2},
        {{0}, "报表审核(1个疑点)", 1},
        {{1, 0, 0, 2}, "报表审核(1个错误，2个疑点！)", 3},
        {{2, 2}, "报表审核(无问题)", 0},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.caption);
        // Sized in full before the loop because the entries keep pointers into this vector;
        // growing it later would leave them dangling.
        std::vector<TOTCellValidationRule> rules(c.levels.size());
        TZarnTemplate::ValidationEntries entries;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            rules[i].Level = c.levels[i];
            rules[i].Sheet = i == 0 ? 5 : 0;  // page 5 is not shown
            // The first finding gets C3, the next C4, and so on.
            rules[i].Position = QStringLiteral("C%1").arg(i + 3);
            rules[i].Description = QStringLiteral("说明%1").arg(i);
            entries.emplace_back(QStringLiteral("k%1").arg(i), &rules[i]);
        }
        w.ShowValidationList(&entries);
        EXPECT_EQ(findingsCaption(), QString::fromUtf8(c.caption));
        auto* list = find<QTreeWidget>("lvValidations");
        ASSERT_EQ(list->topLevelItemCount(), c.rows);
        // Printing depends on whether entries were handed over, not on the rows listed: {2, 2}
        // gives no rows and the caption without problems, yet can be printed.
        EXPECT_EQ(w.PrintValidationsAvailable(), !c.levels.empty());
        // Looks at the first row only when the first rule is one that is listed. Its page 5 does
        // not exist in this form of one sheet, hence the name 未知; column 4 holds the index of the
        // entry.
        if (c.rows > 0 && c.levels[0] != 2) {
            EXPECT_EQ(list->topLevelItem(0)->text(0),
                      c.levels[0] == 1 ? QStringLiteral("错误") : QStringLiteral("疑点"));
            EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("未知"));
            EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("0"));
        }
    }
    // A null list must clear what the last case left, just as an empty one does.
    w.ShowValidationList(nullptr);
    EXPECT_EQ(findingsCaption(), QStringLiteral("报表审核(无问题)"));
    EXPECT_FALSE(w.PrintValidationsAvailable());
}

TEST_F(EditFormTest, ValidateShowsTheFindingsAndAClickGoesToTheCell)
{
    installForm(QStringLiteral("template-controls"));
    TZarnEditForm& w = open();
    // The rule wants an amount above zero, so 0 itself already breaks it.
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("B3"), QStringLiteral("0")));
    // Moves the cursor away from B3, or the check after GoToFinding would pass without any jump.
    frame().SetCurrentCell(0, 0);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    w.Action("actFormValidate")->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("报表审核发生问题，可能存在数据错误！"));
    auto* list = find<QTreeWidget>("lvValidations");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("主表"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("营业收入应大于零"));
    // Whether the template grades this finding as error or doubt is left open; there must be just
    // one.
    EXPECT_TRUE(findingsCaption() == QStringLiteral("报表审核(1个错误！)")
                || findingsCaption() == QStringLiteral("报表审核(1个疑点)"));
    EXPECT_TRUE(w.GoToFinding(0));
    EXPECT_EQ(frame().CurrentCellName(), QStringLiteral("B3"));
    // A row whose index is no number addresses nothing.
    list->topLevelItem(0)->setText(4, QStringLiteral("x"));
    EXPECT_FALSE(w.GoToFinding(0));
}

TEST_F(EditFormTest, CorrectionsWriteTheirValueAndTellTheUser)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    TOTCellValidationRule fix;
    fix.Level = 2;
    fix.Sheet = 0;
    fix.Col = 2;
    fix.Row = 2;  // C3
    fix.Correction = QStringLiteral("2000000");
    fix.Description = QStringLiteral("营业收入已更正");
    // Copies of the correction for the same cell C3 with other values. If the handled one or the
    // doubt were written too, the cell would show 1.00 or 2.00 instead of 2,000,000.00.
    TOTCellValidationRule handled = fix;
    handled.Handled = 1;
    handled.Correction = QStringLiteral("1");
    TOTCellValidationRule doubt = fix;
    doubt.Level = 0;
    doubt.Correction = QStringLiteral("2");
    const TZarnTemplate::ValidationEntries entries{
        {QStringLiteral("a"), &doubt}, {QStringLiteral("b"), &fix}, {QStringLiteral("c"), &handled}};
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    w.ApplyCorrections(&entries);
    EXPECT_EQ(cellText(QStringLiteral("C3")), QStringLiteral("2,000,000.00"));
    // E3 is not named by the correction. Its value shows that the cells depending on C3 were
    // recalculated.
    EXPECT_EQ(cellText(QStringLiteral("E3")), QStringLiteral("500,000.00"));
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caption, QStringLiteral("表单校验"));
    EXPECT_EQ(shown->text, QStringLiteral("营业收入已更正"));
    EXPECT_EQ(shown->icon, ZarnMessageBox::Icon::Warning);
}

TEST_F(EditFormTest, SaveTellsTheUserAndRecordsTheModifiedDate)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    // Read before the edit, to prove that saving moves the date forward; the limit of 60 seconds
    // further down ties it to the current time.
    const QDateTime before = formHelper->GetFormMD(formId).ModifiedDate;
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("1300000")));
    // The button follows the modified flag: the edit enables it and the save turns it off again.
    EXPECT_TRUE(find<QToolButton>("btnFormSave")->isEnabled());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    w.Action("actFormSave")->trigger();
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QStringLiteral("报表数据保存成功！"));
    EXPECT_EQ(shown->caption, QStringLiteral("报表保存"));
    EXPECT_FALSE(frame().Modified());
    EXPECT_FALSE(find<QToolButton>("btnFormSave")->isEnabled());
    const QDateTime after = formHelper->GetFormMD(formId).ModifiedDate;
    EXPECT_GT(after, before);
    EXPECT_LE(after.secsTo(QDateTime::currentDateTime()), 60);

    // Silent saves say nothing.
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("1400000")));
    // Clears the message of the first save, which would otherwise look like one from the silent
    // save.
    ZarnMessageBox::ClearLastShown();
    w.SaveForm(true);
    EXPECT_FALSE(ZarnMessageBox::LastShown());
    EXPECT_FALSE(frame().Modified());
}

// The value is left empty for the cancel case, which never gets as far as reading the file again.
struct CloseCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closes;
    QString fileValue;  // C3 after reopening
};

TEST_F(EditFormTest, ClosingAModifiedFormAsks)
{
    const CloseCase cases[] = {
        {"cancel", QMessageBox::Cancel, false, {}},
        {"no", QMessageBox::No, true, QStringLiteral("1,250,000.00")},
        {"yes", QMessageBox::Yes, true, QStringLiteral("1,300,000.00")},
    };
    installForm(QStringLiteral("demo-form"));
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each round, since the yes round stores 1,300,000.00 and the no round
        // relies on the template's 1,250,000.00.
        WriteFormFile(fileName, [] {
            workbook::Workbook source;
            workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx"), source);
            return workbook::WorkbookStream::save(source);
        }(), ZarnSecrets::Current().FormFileKey);
        TZarnEditForm& w = open();
        ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("1300000")));
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(c.answer);
        // Yes leads to two boxes. The queued answer serves the question, and this handler closes
        // the report of the successful save, which would otherwise wait for a user.
        if (c.answer == QMessageBox::Yes)
            WhenModal([](QWidget* box) { static_cast<QDialog*>(box)->done(QMessageBox::Ok); });
        // A QPointer turns null when its object is deleted, which is how the check after closing
        // sees that the frame is really gone.
        QPointer<TZarnEditFrame> attached = w.EditFrame();
        EXPECT_EQ(w.close(), c.closes);
        const auto shown = ZarnMessageBox::LastShown();
        ASSERT_TRUE(shown);
        // Only the last box is kept: with no or cancel that is the question itself, with yes the
        // success message that came after it.
        if (c.answer != QMessageBox::Yes) {
            EXPECT_EQ(shown->text, QStringLiteral("报表已修改，是否需要保存？"));
            EXPECT_EQ(shown->caption, QStringLiteral("报表关闭"));
        } else {
            EXPECT_EQ(shown->text, QStringLiteral("报表数据保存成功！"));
        }
        if (!c.closes) {
            EXPECT_TRUE(frame().Modified());
            EXPECT_EQ(cellText(QStringLiteral("C3")), QStringLiteral("1,300,000.00"));
            // The window stays open with its change; the next round's open() replaces it.
            continue;
        }
        EXPECT_TRUE(attached.isNull());
        EXPECT_EQ(w.FormMD(), nullptr);
        // What the file holds now.
        open();
        EXPECT_EQ(cellText(QStringLiteral("C3")), c.fileValue);
        window.reset();
    }
}

TEST_F(EditFormTest, AFailedSaveOnCloseKeepsTheWindowAndItsChanges)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    const QDateTime before = formHelper->GetFormMD(formId).ModifiedDate;
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("5")));
    // A folder where the file should go: the save fails.
    frame().SavePath = fileName + QStringLiteral(".blocked");
    // A directory of that name cannot be opened as a file for writing, so the save fails without
    // touching access rights.
    QDir().mkpath(frame().SavePath);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    // Yes is used up by the save question, so the error box that follows needs its own closing.
    WhenModal([](QWidget* box) { static_cast<QDialog*>(box)->done(QMessageBox::Ok); });
    EXPECT_FALSE(w.close());
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caption, QStringLiteral("系统错误"));
    EXPECT_TRUE(shown->text.startsWith(QStringLiteral("报表保存失败：无法写入文件"))) << shown->text.toStdString();
    EXPECT_TRUE(frame().Modified());
    EXPECT_EQ(cellText(QStringLiteral("C3")), QStringLiteral("5.00"));
    // A failed save must leave the form's record alone as well, or its date would claim a save
    // that never happened.
    EXPECT_EQ(formHelper->GetFormMD(formId).ModifiedDate, before);
}

// Another window saved over the form, or deleted it, while it was open
// here: 保存 is refused with the reason, the figures stay in the editor and
// the file keeps what the other one left (or stays gone); closing with
// 保存 keeps the window, closing without it drops the figures.
TEST_F(EditFormTest, ASaveAfterTheFileChangedOrVanishedIsRefusedWithTheFiguresKept)
{
    // Built once, so both cases and the other editor's save start from the same workbook.
    const QByteArray fresh = [] {
        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/demo-form.xlsx"), source);
        return workbook::WorkbookStream::save(source);
    }();
    const struct {
        const char* name;
        bool removed;
    } cases[] = {{"saved by another editor", false}, {"deleted", true}};
    installForm(QStringLiteral("demo-form"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFormFile(fileName, fresh, ZarnSecrets::Current().FormFileKey);
        TZarnEditForm& w = open();
        ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("777")));
        // The file is removed or written again behind the open window's back. The rewrite uses the
        // same workbook, so the refusal cannot depend on its figures being different.
        if (c.removed)
            ASSERT_TRUE(QFile::remove(fileName));
        else
            WriteFormFile(fileName, fresh, ZarnSecrets::Current().FormFileKey);
        // Returns an empty array when the file cannot be opened. For the deleted case before and
        // after are then both empty, and the separate check for existence shows that the file was
        // not created again.
        const auto bytes = [this] {
            QFile f(fileName);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        w.Action("actFormSave")->trigger();
        const auto shown = ZarnMessageBox::LastShown();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->text.contains(QStringLiteral("本次保存未执行"))) << shown->text.toStdString();
        EXPECT_TRUE(shown->text.contains(c.removed ? QStringLiteral("已不存在") : QStringLiteral("已被其他窗口或程序改写")));
        EXPECT_TRUE(frame().Modified());
        EXPECT_EQ(cellText(QStringLiteral("C3")), QStringLiteral("777.00"));
        EXPECT_EQ(QFile::exists(fileName), !c.removed);
        EXPECT_EQ(bytes(), before);

        // Yes asks for a save, which is refused again, so the window has to stay. The handler on
        // the next line closes the refusal, the second box of this attempt.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        WhenModal([](QWidget* box) { static_cast<QDialog*>(box)->done(QMessageBox::Ok); });
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(frame().Modified());
        EXPECT_EQ(cellText(QStringLiteral("C3")), QStringLiteral("777.00"));
        EXPECT_EQ(QFile::exists(fileName), !c.removed);
        // No is the one way out that drops the figures; the file is compared once more to show
        // that closing did not write.
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        EXPECT_TRUE(w.close());
        EXPECT_EQ(bytes(), before);
        window.reset();
    }
}

TEST_F(EditFormTest, ClosingWithoutChangesOrReadOnlyNeverAsks)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    // Escape is no way out of a modified form.
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("5")));
    // Escape rejects a QDialog by default, which would hide the window along with the unsaved
    // figure.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(frame().Modified());
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_TRUE(w.close());

    open();
    ZarnMessageBox::ClearLastShown();
    // Asked directly, without closing, so the check covers the decision alone: an unmodified form
    // may go without a box.
    EXPECT_TRUE(window->FormCloseQuery());
    EXPECT_FALSE(ZarnMessageBox::LastShown());

    TZarnEditForm& again = open();
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("5")));
    // A sheet the user may not change hides Save; closing then asks nothing.
    frame().SetReadOnly();
    again.findChild<QAction*>(QStringLiteral("btnFormSaveLink"))->setVisible(false);
    ZarnMessageBox::ClearLastShown();
    // The form is still modified here. With the sheet read-only and the save link hidden there is
    // nothing the user could save, so no question comes.
    EXPECT_TRUE(again.FormCloseQuery());
    EXPECT_FALSE(ZarnMessageBox::LastShown());
}

// 修改日志 cuts a value wider than its column short on show; pointing at
// the cell shows the whole value.
TEST_F(EditFormTest, EditLogCellsCarryTheirWholeValueAsTooltip)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    const QString oldValue = QStringLiteral("9,999,999,999,999.99");
    const QString newValue = QStringLiteral("10,123,456,787,999.88");
    const QString balance = QStringLiteral("123,456,788,000.11");
    // Inserted straight into the table, which allows figures of any width and an editor other than
    // the current operator. FormUrl has to be that of the open form, or the row would not be
    // listed.
    tabledb::Query(dm->Database(),
                   QStringLiteral("insert into t_CellValueEdit_Log(FormUrl, AccountID, SheetName, SheetIndex, CellXY, "
                                  "OldValue, NewValue, Balance, EditSM, EditOr, EditDateTime) values(:u, :a, '主表', 0, "
                                  "'C3', :o, :n, :b, 'note', 'op2', '2024-01-02 10:00:00')"))
        .bind(QStringLiteral("u"), frame().FormMD->URL)
        .bind(QStringLiteral("a"), accountId)
        .bind(QStringLiteral("o"), oldValue)
        .bind(QStringLiteral("n"), newValue)
        .bind(QStringLiteral("b"), balance)
        .exec();
    w.Action("actEditLogData")->trigger();
    // Entry 1 is 全部表单, which lists the form's rows whatever cell is active; the default choice
    // follows the current cell.
    find<QComboBox>("cmbCellLx")->setCurrentIndex(1);
    QStandardItemModel* log = w.LogModel();
    ASSERT_EQ(log->rowCount(), 1);
    const struct {
        int column;
        QString whole;
    } cells[] = {{1, QStringLiteral("主表")}, {3, QStringLiteral("C3")}, {4, oldValue}, {5, newValue},
                 {6, balance}, {10, QStringLiteral("2024-01-02 10:00:00")}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.column);
        EXPECT_EQ(log->item(0, cell.column)->text(), cell.whole);
        EXPECT_EQ(log->index(0, cell.column).data(Qt::ToolTipRole).toString(), cell.whole);
    }
}

// Follows the log page through one visit: the choice of cells, the rows listed, who may change a
// note, saving the notes, and the way back to the form.
TEST_F(EditFormTest, EditLogListsEditsAndKeepsNotesOfOwnRows)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("1300000")));
    w.SaveForm(true);
    // Someone else's edit of the same cell, and one of another form.
    for (const auto& [url, editor] : {std::pair{QStringLiteral("other.zfd"), QStringLiteral("op2")},
                                      std::pair{QString(), QStringLiteral("op2")}}) {
        // An empty url in the list above stands for the open form. That gives one foreign edit of
        // C3 in this form and one of C4 in other.zfd.
        tabledb::Query(dm->Database(),
                       QStringLiteral("insert into t_CellValueEdit_Log(FormUrl, AccountID, SheetName, SheetIndex, "
                                      "CellXY, OldValue, NewValue, Balance, EditSM, EditOr, EditDateTime) values(:u, "
                                      ":a, '主表', 0, :c, '1', '2', '1', 'theirs', :e, '2024-01-02 10:00:00')"))
            .bind(QStringLiteral("u"), url.isEmpty() ? frame().FormMD->URL : url)
            .bind(QStringLiteral("a"), accountId)
            .bind(QStringLiteral("c"), url.isEmpty() ? QStringLiteral("C3") : QStringLiteral("C4"))
            .bind(QStringLiteral("e"), editor)
            .exec();
    }
    // Column 2, row 2 from zero is C3. The log page takes the current cell as its first choice,
    // which is why entry 2 comes up selected and in brackets.
    frame().SetCurrentCell(2, 2);
    ASSERT_TRUE(w.Action("actEditLogData")->isEnabled());
    w.Action("actEditLogData")->trigger();
    EXPECT_EQ(find<QTabWidget>("cxPageControl1")->currentIndex(), 1);
    EXPECT_EQ(w.Action("actEditLogData")->text(), QStringLiteral("返回表单界面"));
    auto* cells = find<QComboBox>("cmbCellLx");
    // Logged cells of every form of the account; the active one bracketed.
    QStringList items;
    for (int i = 0; i < cells->count(); ++i)
        items << cells->itemText(i);
    // C4 appears although it was edited in another form, so the choice covers the account, while
    // the rows below are limited to the open form.
    EXPECT_EQ(items, (QStringList{QStringLiteral("---当前表单---"), QStringLiteral("---全部表单---"),
                                  QStringLiteral("【主表: C3】"), QStringLiteral("主表: C4")}));
    EXPECT_EQ(cells->currentIndex(), 2);

    // Only the open form's rows: two edits of C3.
    QStandardItemModel* log = w.LogModel();
    ASSERT_EQ(log->rowCount(), 2);
    // The rows are told apart by their editor in column 8, so the test does not depend on their
    // order. Both start at -1, and the checks after the loop catch a missing one.
    int own = -1, theirs = -1;
    for (int r = 0; r < 2; ++r)
        (log->item(r, 8)->text() == QStringLiteral("op1") ? own : theirs) = r;
    ASSERT_GE(own, 0);
    ASSERT_GE(theirs, 0);
    EXPECT_EQ(log->item(own, 4)->text(), QStringLiteral("1,250,000.00"));
    EXPECT_EQ(log->item(own, 5)->text(), QStringLiteral("1,300,000.00"));
    // Column 7 is the note, the one column open to editing, and that only in the operator's own
    // row.
    EXPECT_TRUE(log->item(own, 7)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(log->item(theirs, 7)->flags() & Qt::ItemIsEditable);
    for (int c = 0; c < log->columnCount(); ++c) {
        if (c != 7) {
            EXPECT_FALSE(log->item(own, c)->flags() & Qt::ItemIsEditable) << c;
        }
    }

    // Quotes, a semicolon and a comment mark would break a statement pasted together from text;
    // the note must come back from the table unchanged.
    const QString note = QStringLiteral("it's \"checked\"; drop table x; --");
    log->item(own, 7)->setText(note);
    // Item flags hold back a user in the view, not setText(). The foreign note is therefore
    // changed in the model, and SaveLogNotes() itself has to leave that row out.
    log->item(theirs, 7)->setText(QStringLiteral("changed"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    w.SaveLogNotes();
    EXPECT_EQ(lastText(), QStringLiteral("保存成功"));
    // Read from the table and not from the model, since the model still shows the changed foreign
    // note.
    tabledb::Query q(dm->Database(),
                     QStringLiteral("select EditOr, EditSM from t_CellValueEdit_Log where FormUrl=:u order by EditOr"));
    q.bind(QStringLiteral("u"), frame().FormMD->URL);
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("op1=") + note, QStringLiteral("op2=theirs")}));

    // "全部表单" lists every row of the form; "当前表单" the active sheet's.
    cells->setCurrentIndex(1);
    EXPECT_EQ(log->rowCount(), 2);
    cells->setCurrentIndex(0);
    EXPECT_EQ(log->rowCount(), 2);

    // A double click goes back to the form, at the row's cell.
    frame().SetCurrentCell(0, 0);
    // Both rows belong to C3, so the jump lands on the right cell whatever order the reloads above
    // produced. The cursor was moved to A1 first to make it visible.
    w.GoToLogRow(own);
    EXPECT_EQ(find<QTabWidget>("cxPageControl1")->currentIndex(), 0);
    EXPECT_EQ(frame().CurrentCellName(), QStringLiteral("C3"));
    EXPECT_EQ(w.Action("actEditLogData")->text(), QStringLiteral("查看修改日志"));
    // Emptied on leaving the page, so the next visit has to fill it again with the cells logged by
    // then.
    EXPECT_EQ(cells->count(), 0);
}

TEST_F(EditFormTest, OperateMenuAddsSheetsAndRows)
{
    installForm(QStringLiteral("structure"));
    TZarnEditForm& w = open();
    QStringList added;
    // Notes down what the window reports as "position=caption", for instance 7=附表-1 when the form
    // had seven sheets before.
    w.OnSheetCopyAdded = [&](QObject* sender, int position, const QString& caption) {
        EXPECT_EQ(sender, &w);
        added << QString::number(position) + QLatin1Char('=') + caption;
    };
    ASSERT_FALSE(operateMenu()->actions().isEmpty());
    QAction* addSheet = operateMenu()->actions().first();
    EXPECT_EQ(addSheet->text(), QStringLiteral("增加表  附表"));
    const int before = int(frame().SheetCaptions().size());
    addSheet->trigger();
    ASSERT_EQ(frame().SheetCaptions().size(), before + 1);
    EXPECT_EQ(added, QStringList{QString::number(before) + QStringLiteral("=附表-1")});
    // The copy is appended behind the existing sheets, so its position equals the old count, and
    // it becomes the active sheet at once.
    EXPECT_EQ(frame().GetActiveSheetPosition(), before);
    EXPECT_EQ(find<QComboBox>("cbbFormsList")->count(), before + 1);
    EXPECT_EQ(find<QComboBox>("cbbFormsList")->currentIndex(), before);
    EXPECT_EQ(find<QTreeWidget>("nbFormList")->topLevelItem(0)->childCount(), before + 1);
    EXPECT_EQ(find<QToolButton>("bliFormList")->text(), QStringLiteral("附表-1"));
    EXPECT_TRUE(frame().Modified());

    // On the sheet with the row region the menu offers its rows.
    const int position = int(frame().SheetCaptions().indexOf(QStringLiteral("附表")));
    w.SelectSheet(position);
    QAction* addRow = nullptr;
    for (QAction* item : operateMenu()->actions())
        if (item->text().startsWith(QStringLiteral("增加行  ")))
            addRow = item;
    ASSERT_NE(addRow, nullptr);
    EXPECT_EQ(addRow->text(), QStringLiteral("增加行  增加明细"));
    const workbook::DefinedName* region = frame().Book().findName(QStringLiteral("DR_X"));
    ASSERT_NE(region, nullptr);
    // Bottom minus top is one less than the number of rows. That does not matter here, as only the
    // growth by one is compared.
    const int rows = region->rect.bottom - region->rect.top;
    addRow->trigger();
    // Looked up again after the insertion, so the check does not rest on a pointer taken before
    // the book changed.
    region = frame().Book().findName(QStringLiteral("DR_X"));
    EXPECT_EQ(region->rect.bottom - region->rect.top, rows + 1);
}

// A click on the lower tab that was clicked last folds the area, a click on another opens it
// again. ChangeLayout() goes from bottom to right to tabbed and back to bottom.
TEST_F(EditFormTest, LayoutsCycleAndTheLowerAreaCollapses)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    w.resize(1200, 800);
    EXPECT_EQ(w.CurrentLayout(), TZarnEditForm::BottomLayout);
    auto* lower = find<QTabWidget>("pgcForm");
    w.LowerTabClicked(1);  // remembered
    w.LowerTabClicked(1);  // the same tab again: collapses
    const int collapsed = w.LowerHeight();
    EXPECT_LT(collapsed, 60);
    w.LowerTabClicked(2);  // any tab expands
    // Opening by a click restores a fixed height of 120.
    EXPECT_EQ(w.LowerHeight(), 120);

    w.ChangeLayout();
    EXPECT_EQ(w.CurrentLayout(), TZarnEditForm::RightLayout);
    w.ChangeLayout();
    EXPECT_EQ(w.CurrentLayout(), TZarnEditForm::TabbedLayout);
    // Tab 0 holds the editing frame in the tabbed layout and is hidden in the bottom one. The
    // frame itself moves between parents, which the ancestor checks prove.
    EXPECT_TRUE(lower->isTabVisible(0));
    EXPECT_EQ(lower->currentIndex(), 0);
    EXPECT_TRUE(lower->widget(0)->isAncestorOf(&frame()));
    w.ChangeLayout();
    EXPECT_EQ(w.CurrentLayout(), TZarnEditForm::BottomLayout);
    EXPECT_FALSE(lower->isTabVisible(0));
    EXPECT_FALSE(lower->widget(0)->isAncestorOf(&frame()));
    EXPECT_EQ(lower->currentIndex(), 1);
}

// Reset asks first. No keeps the change and does not reload; yes reads the form from its file
// again and calls OnReloaded once.
TEST_F(EditFormTest, ResetDropsUnsavedChanges)
{
    installForm(QStringLiteral("demo-form"));
    TZarnEditForm& w = open();
    int reloaded = 0;
    w.OnReloaded = [&](QObject* sender) {
        EXPECT_EQ(sender, &w);
        ++reloaded;
    };
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("C3"), QStringLiteral("7")));
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    w.Action("actFormReset")->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("确定放弃该报表未保存的修改吗？"));
    EXPECT_TRUE(frame().Modified());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    w.Action("actFormReset")->trigger();
    EXPECT_FALSE(frame().Modified());
    EXPECT_EQ(cellText(QStringLiteral("C3")), QStringLiteral("1,250,000.00"));
    // Counted over both attempts, so a reload after the refused reset would show up as 2.
    EXPECT_EQ(reloaded, 1);
    EXPECT_FALSE(find<QToolButton>("btnFormSave")->isEnabled());
}

// 联网申报 on a form that cannot be filed says why at once, as 导出 does:
// no question whether to file or to save comes first, and the form keeps
// its unsaved change.
TEST_F(EditFormTest, SubmitRefusesBeforeAnyQuestion)
{
    // One case per reason for refusal, in the order form type, account, findings. Each case breaks
    // a single condition: the later two use a type that allows filing, and the last also has a
    // password.
    struct Case {
        const char* what;
        const char* ftConfig;
        const char* password;  // the account's online filing password
        const char* b3;        // typed into B3 of the form
        QString refusal;
    } const cases[] = {
        {"a form type without online filing", "1000", "secret", "3", QStringLiteral("该报表不支持联网申报！")},
        {"an account without its online password", "1001", "", "3",
         QStringLiteral("当前企业帐号没有网上办税登录名或密码，不能联网申报。请先在“纳税人账户管理”中填写后再申报。")},
        {"findings the form type does not let through", "1001", "secret", "-3",
         QStringLiteral("报表有审核问题，不能进行申报。请按照审核问题说明修改后再行申报。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the form is installed and opened, so the window works with the password of
        // this case.
        tabledb::Query(dm->Database(), QStringLiteral("update Account set TaxpayerPWD=:p where ID=:id"))
            .bind(QStringLiteral("p"), QString::fromLatin1(c.password))
            .bind(QStringLiteral("id"), accountId)
            .exec();
        installForm(QStringLiteral("template-controls"), QString::fromLatin1(c.ftConfig));
        TZarnEditForm& w = open();
        ASSERT_TRUE(w.Action("actFormSubmit")->isEnabled());
        ASSERT_TRUE(frame().EnterCellText(QStringLiteral("B3"), QString::fromLatin1(c.b3)));
        ASSERT_TRUE(frame().Modified());
        // Clears the record so that the count of boxes below covers this submission alone.
        ZarnMessageBox::ClearLastShown();
        // An answer that would go on, were anything asked.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        w.Action("actFormSubmit")->trigger();
        // Exactly one box proves that no question came before the refusal; looking at the last
        // text alone would miss it.
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        EXPECT_EQ(lastText(), c.refusal);
        EXPECT_TRUE(frame().Modified());
        EXPECT_TRUE(frame().CanSubmit());
        EXPECT_TRUE(w.Action("actFormSubmit")->isEnabled());
        // Replaces a Yes that may still be waiting, before the window with its unsaved change is
        // dropped.
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        window.reset();
    }
}

TEST_F(EditFormTest, CellHintsShowInTheGuideMemo)
{
    installForm(QStringLiteral("template-controls"));
    TZarnEditForm& w = open();
    auto* memo = find<QPlainTextEdit>("mmFormHint");
    frame().SetCurrentCell(1, 2);  // B3
    // The memo follows the current cell. A cell without a hint has to replace the last text with
    // （无）, as A1 shows next.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("填写营业收入"));
    frame().SetCurrentCell(0, 0);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("（无）"));
    (void)w;
}

TEST_F(EditFormTest, RealTimeValidationRefreshesTheFindingsOnEveryChange)
{
    // Written to the settings table and loaded before the window opens, since the validate button
    // is already hidden when it does.
    setRow(0, QStringLiteral("TAX.REALTIMEVALIDATEDATA"), QStringLiteral("1"), QStringLiteral("0"));
    config->Load();
    installForm(QStringLiteral("template-controls"));
    TZarnEditForm& w = open();
    EXPECT_FALSE(w.findChild<QAction*>(QStringLiteral("btnFormValidateLink"))->isVisible());
    auto* list = find<QTreeWidget>("lvValidations");
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("B3"), QStringLiteral("-3")));
    // No validation is started by hand: the entry itself produces the finding, and the valid 3
    // takes it away again.
    EXPECT_EQ(list->topLevelItemCount(), 1);
    ASSERT_TRUE(frame().EnterCellText(QStringLiteral("B3"), QStringLiteral("3")));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(findingsCaption(), QStringLiteral("报表审核(无问题)"));
}

TEST_F(EditFormTest, FillingNotesOfTheActiveSheet)
{
    installForm(QStringLiteral("structure"));
    // The notes of a sheet are looked for under the template folder in docs, in a file named after
    // the sheet's caption.
    const QString docs = globals->TemplateFolder() + QStringLiteral("docs/");
    QDir().mkpath(docs);
    QFile notes(docs + QStringLiteral("附表.rtf"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // GBK bytes of "附表", a Unicode escape of "注" and a brace kept literally.
    notes.write("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil SimSun;}}{\\colortbl;\\red0\\green0\\blue0;}"
                "\\f0\\fs18 \\'b8\\'bd\\'b1\\'ed\\par \\u27880?: \\{x\\}}");
    // Closing flushes the buffered bytes, so the window finds the complete file.
    notes.close();
    TZarnEditForm& w = open();
    auto* description = find<QTextBrowser>("tabFormDescription");
    EXPECT_EQ(description->toPlainText(), QStringLiteral("（无）"));
    w.SelectSheet(int(frame().SheetCaptions().indexOf(QStringLiteral("附表"))));
    // The paragraph mark becomes a line break, the ? after the Unicode escape is its fallback
    // character and is dropped, and the font and colour tables leave no text behind.
    EXPECT_EQ(description->toPlainText(), QStringLiteral("附表\n注: {x}"));
    w.SelectSheet(0);
    EXPECT_EQ(description->toPlainText(), QStringLiteral("（无）"));
}

TEST_F(EditFormTest, SheetRightsFollowTheActiveSheet)
{
    installForm(QStringLiteral("structure"));
    // The operator may fill the form but only look at page 3 ("附表").
    tabledb::Query(dm->Database(), QStringLiteral("insert into UserFormRight(ID, UserID, Name, TaxID, BizDateBegin, "
                                                  "BizDateEnd, RightSet) values(1, 'op1', 'structure', '', :b, :e, 1)"))
        .bind(QStringLiteral("b"), date(2024, 1, 1))
        .bind(QStringLiteral("e"), date(2024, 12, 31))
        .exec();
    // Right 0 for the page against right 1 for the form: the sheet's own entry has to win while
    // that sheet is active, and only then.
    tabledb::Query(dm->Database(),
                   QStringLiteral("insert into UserFormSheetRight(ID, SheetIndex, RightSet) values(1, 3, 0)"))
        .exec();
    TZarnEditForm& w = open();
    EXPECT_TRUE(w.SaveButtonShown());
    w.SelectSheet(int(frame().SheetCaptions().indexOf(QStringLiteral("附表"))));
    EXPECT_FALSE(w.SaveButtonShown());
    EXPECT_TRUE(frame().IsReadOnly());
    // The refusal holds below the buttons as well: the frame itself turns the entry down and
    // returns false.
    EXPECT_FALSE(frame().EnterCellText(QStringLiteral("C4"), QStringLiteral("1")));
    // Going back must lift the lock again, or one visit to a protected sheet would leave the whole
    // form read-only.
    w.SelectSheet(0);
    EXPECT_TRUE(w.SaveButtonShown());
    EXPECT_FALSE(frame().IsReadOnly());
}

TEST_F(EditFormTest, WindowClassIsRegisteredByName)
{
    // The context is fetched through a function, so it is read when a window is made and not when
    // the class is registered.
    RegisterFormsClasses([this] { return context; });
    // Created without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QWidget> made(ZarnClassRegistry::Instance().Create(QStringLiteral("TZarnEditForm"), nullptr));
    EXPECT_NE(qobject_cast<TZarnEditForm*>(made.get()), nullptr);
}

} // namespace
