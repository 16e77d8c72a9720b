/*
 * Drives the user rights window and its per-sheet companion against a local database and a rights
 * server, then judges them by stored rows, grid contents and the message boxes shown. Rows are put
 * in by SQL or by the grid editors, an action is executed as a click would do it, and the outcome
 * is read back with count() and last(). Rights carry an ID that ties their sheet rows to them, and
 * sheet rows with ID 0 are the template new rights copy from. Imports come from RightList.zip on
 * the server, whose contents and replies the tests set beforehand.
 */
#include "BoxCloser.h"
#include "PackageInstallation.h"
#include "SystemConfigKey.h"
#include "TRightSetEditor.h"
#include "TUserFormRightForm.h"
#include "TUserFormSheetRightForm.h"
#include "TableDatabase.h"
#include "ZarnSecrets.h"
#include "TableQuery.h"
#include "SharedFixture.h"
#include "SmallDisk.h"
#include "TemporaryFolderAt.h"
#include "WindowShot.h"
#include "WpServerFixture.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Each test gets a new fixture object and so its own PackageInstallation, while the server is one
// instance shared between tests. SetUp() therefore clears what could carry over: the box record
// and the rights file.
class UserFormRightFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record of boxes is reached through static calls and outlives a test, so without this
        // last() could return a text from the test before.
        ZarnMessageBox::ClearLastShown();
        install.config->Set(ConfigKey::RemoteIP, QStringLiteral("127.0.0.1"));
        install.config->Set(ConfigKey::RemotePort, QString::number(server->Port()));
        install.config->Set(ConfigKey::RemotePsw, server->Password());
        // Sheet rows with ID 0 are the template that the sheet window copies, so they are spared.
        // Deleting them too would leave SheetRightsCopyTheTemplateOnFirstOpening without its three
        // rows.
        install.Database().executeScript(QStringLiteral("delete from UserFormRight; delete from UserFormSheetRight "
                                                        "where ID <> 0"));
        install.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
        // The rights file is built from the rows each test sets.
        server->RemoveFile(QStringLiteral("RightList.zip"));
    }

    // Returns a window that has already loaded its rows through FormShow(), so rows a test adds by
    // SQL must be in the table before this call. Mode 0 views and can update from the server, mode
    // 1 edits. An empty op shows the rights of more than one user.
    std::unique_ptr<TUserFormRightForm> window(int mode, const QString& op = QStringLiteral("op1"))
    {
        auto form = std::make_unique<TUserFormRightForm>(install.Services());
        form->Mode = mode;
        form->Operator = op;
        TWpServerLimits limits;
        // No pause between resends, otherwise the busy test would have to sit through 601 waits
        // before the window gives up.
        limits.Pause = 0ms;
        limits.ReplyTimeout = 2000ms;
        limits.BusyResends = 601;  // the window's own limit
        form->SetServerLimits(limits);
        form->FormShow();
        return form;
    }

    // Leaves ID to the table and TaxID empty. The dates are passed as stored, with a midnight time
    // part such as "2009-01-31 00:00:00", because that is the text the window reads and writes.
    void addRight(const QString& user, const QString& name, const QString& begin, const QString& end, int right)
    {
        tabledb::Query q(install.Database(), QStringLiteral("insert into UserFormRight(UserID, TaxID, Name, "
                                                            "BizDateBegin, BizDateEnd, RightSet) values(:u, '', :n, "
                                                            ":b, :e, :r)"));
        q.bind(QStringLiteral("u"), user)
            .bind(QStringLiteral("n"), name)
            .bind(QStringLiteral("b"), begin)
            .bind(QStringLiteral("e"), end)
            .bind(QStringLiteral("r"), right);
        q.exec();
    }

    // Fills a grid row through its editors.
    void enter(TUserFormRightForm& form, int row, const QString& typeName, const QDate& begin)
    {
        // The column holds a live editor as a cell widget, not an item. A failed ASSERT ends only
        // this helper, not the test that called it.
        auto* type = qobject_cast<QComboBox*>(form.gridTableView()->cellWidget(row, TUserFormRightForm::ColName));
        ASSERT_TRUE(type);
        // Looks the type up by its item data, not the shown text. An unknown name gives -1, which
        // leaves the box without a selection.
        type->setCurrentIndex(type->findData(typeName));
        // The date comes after the type because the window works out the period from both: 17 May
        // 2009 becomes a whole year for a yearly type and only May for a monthly one.
        auto* date = qobject_cast<QDateEdit*>(form.gridTableView()->cellWidget(row, TUserFormRightForm::ColBegin));
        ASSERT_TRUE(date);
        date->setDate(begin);
    }

    int count(const QString& sql) { return install.Count(sql); }
    // Gives an empty string when no box was recorded, so a comparison fails with a readable
    // difference and no null pointer is followed.
    QString last() { return ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString(); }

    // The server outlives the test, so rights, files and scripted replies set here stay on it
    // unless they are replaced or removed.
    WpServerFixture* const server = &SharedFixture<WpServerFixture>::Get();
    PackageInstallation install;
    BoxCloser closer;
};

TEST(UserFormRightPeriodTest, PeriodOfDate)
{
    // Type 1 gives the month, 2 the quarter and 3 the year around the date; other values such as 0
    // and 7 give the day itself as both ends. February 2008 checks the leap day, and 1 January and
    // 31 December check that the outer days of a quarter still fall inside it.
    const struct {
        int type;
        QDate date;
        QDate begin;
        QDate end;
    } cases[] = {
        {1, QDate(2009, 5, 17), QDate(2009, 5, 1), QDate(2009, 5, 31)},
        {1, QDate(2008, 2, 3), QDate(2008, 2, 1), QDate(2008, 2, 29)},
        {2, QDate(2009, 5, 17), QDate(2009, 4, 1), QDate(2009, 6, 30)},
        {2, QDate(2009, 1, 1), QDate(2009, 1, 1), QDate(2009, 3, 31)},
        {2, QDate(2009, 12, 31), QDate(2009, 10, 1), QDate(2009, 12, 31)},
        {3, QDate(2009, 5, 17), QDate(2009, 1, 1), QDate(2009, 12, 31)},
        {0, QDate(2009, 5, 17), QDate(2009, 5, 17), QDate(2009, 5, 17)},
        {7, QDate(2009, 5, 17), QDate(2009, 5, 17), QDate(2009, 5, 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto [begin, end] = TUserFormRightForm::PeriodOfDate(c.type, c.date);
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.end);
    }
}

TEST(FormRightColumnsTest, AnOlderDatabaseGetsTheNewColumnsAtStart)
{
    PackageInstallation install;
    // Rebuilds both tables in a narrower shape: UserFormRight lacks FormUrl, and
    // UserFormSheetRight lacks SheetName and Name. These are the three columns looked for at the
    // end.
    install.Database().executeScript(QStringLiteral(
        "drop table UserFormSheetRight; create table UserFormSheetRight(ID integer not null, SheetIndex integer, "
        "RightSet integer); drop table UserFormRight; create table UserFormRight(ID integer primary key, UserID "
        "text, Name text, TaxID text, BizDateBegin text, BizDateEnd text, RightSet integer)"));
    install.facades.reset();
    install.config.reset();
    install.systemDM.reset();
    // The explicit reset matters: make_unique builds the new object before the assignment destroys
    // the old one, so without it two TZarnDM objects would have the same data folder open at once.
    install.dm.reset();
    // Starting on the same data folder is what brings the tables up to date; the test itself adds
    // no column.
    install.dm = std::make_unique<TZarnDM>(install.globals->DataFolder(), ZarnSecrets::Load(*install.registry));
    const auto columns = [&](const char* table) {
        QStringList names;
        tabledb::Query q(install.dm->Database(), QStringLiteral("pragma table_info(%1)").arg(QLatin1String(table)));
        while (q.next())
            names << q.value(QStringLiteral("name")).toString();
        return names;
    };
    EXPECT_TRUE(columns("UserFormRight").contains(QStringLiteral("FormUrl")));
    EXPECT_TRUE(columns("UserFormSheetRight").contains(QStringLiteral("SheetName")));
    EXPECT_TRUE(columns("UserFormSheetRight").contains(QStringLiteral("Name")));
}

// Two users hold one right each, so the row count tells whether the operator filter is at work.
TEST_F(UserFormRightFormTest, ModesShowTheirToolBars)
{
    addRight(QStringLiteral("op1"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2009-01-01 00:00:00"),
             QStringLiteral("2009-01-31 00:00:00"), 0);
    addRight(QStringLiteral("op2"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2009-01-01 00:00:00"),
             QStringLiteral("2009-01-31 00:00:00"), 1);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto form = window(mode);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("用户授权"));
        // The five editing actions belong to mode 1 and actRight to mode 0, so the two sets are
        // never visible together.
        for (const char* name : {"actNew", "actEdit", "ActDel", "actSave", "actCancel"})
            EXPECT_EQ(form->Action(QLatin1String(name))->isVisible(), mode != 0) << name;
        EXPECT_EQ(form->Action(QStringLiteral("actRight"))->isVisible(), mode == 0);
        EXPECT_EQ(form->Action(QStringLiteral("actNew"))->toolTip(), QStringLiteral("录入"));
        // The operator's rows only, every column locked.
        ASSERT_EQ(form->Rows().size(), 1u);
        // The stored text has a time part, "2009-01-31 00:00:00"; the row keeps only the date.
        EXPECT_EQ(form->Rows()[0].BizDateEnd, QDate(2009, 1, 31));
        EXPECT_FALSE(form->gridTableView()->cellWidget(0, TUserFormRightForm::ColName)->isEnabled());
        ShootWindow(*form, mode == 0 ? QStringLiteral("rights-view.png") : QStringLiteral("rights-edit.png"));
    }
    // Without an operator the filter falls away, and the rows of op1 and op2 both appear.
    EXPECT_EQ(window(1, QString())->Rows().size(), 2u);
}

// A save stops at the first field that is missing. Each step saves, expects one message, then
// repairs just that field, so the next save must get exactly one check further. The table stays
// empty until the record is complete.
TEST_F(UserFormRightFormTest, SaveChecksEachRowInOrder)
{
    // With an operator the new record would already have its UserID, as in
    // StartDateSetsThePeriodOfTheFormType, and the first check could not fire.
    auto form = window(1, QString());
    form->actNewExecute();
    const struct {
        const char* message;
        std::function<void(TUserFormRightForm::Row&)> fix;
    } steps[] = {
        {"请填写登录用户编号", [](auto& r) { r.UserID = QStringLiteral("op1"); }},
        {"请填写报表类型", [](auto& r) { r.Name = QStringLiteral("QYSDS_ND_DEMO"); }},
        {"请填写开始日期", [](auto& r) { r.BizDateBegin = QDate(2009, 1, 1), r.BizDateEnd = QDate(2009, 12, 31); }},
        {"请设置权限", [](auto& r) { r.RightSet = 0; }},
    };
    // A new record starts with RightSet 1, so it has to be emptied for the last check to have
    // something to find. Empty differs from 0: the final step sets 0 and the save accepts it.
    form->Rows()[0].RightSet.reset();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.message);
        form->actSaveExecute();
        EXPECT_EQ(last(), QString::fromUtf8(s.message));
        EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight")), 0);
        // Writes to the row directly and bypasses the grid editors. Nothing derives the end date
        // on this path, which is why the date step sets both ends.
        s.fix(form->Rows()[0]);
    }
    form->actSaveExecute();
    EXPECT_EQ(last(), QStringLiteral("保存成功"));
    // Checks the stored form too: dates get a midnight time part, and TaxID is an empty string,
    // which a null would not match.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1' and RightSet=0 and "
                                   "BizDateBegin='2009-01-01 00:00:00' and BizDateEnd='2009-12-31 00:00:00' and "
                                   "TaxID=''")),
              1);
}

// Covers the defaults of a new record and the period the window derives when a start date is
// entered.
TEST_F(UserFormRightFormTest, StartDateSetsThePeriodOfTheFormType)
{
    auto form = window(1);
    form->actNewExecute();
    EXPECT_EQ(form->Rows()[0].UserID, QStringLiteral("op1"));
    EXPECT_EQ(form->Rows()[0].RightSet, 1);
    // The demo annual return is yearly, the quarterly one's first type monthly.
    enter(*form, 0, QStringLiteral("QYSDS_ND_DEMO"), QDate(2009, 5, 17));
    // The entered day is not kept: 17 May 2009 is widened to the year, so the begin moves back to
    // 1 January.
    EXPECT_EQ(form->Rows()[0].BizDateBegin, QDate(2009, 1, 1));
    EXPECT_EQ(form->Rows()[0].BizDateEnd, QDate(2009, 12, 31));
    // Reuses the row that now holds a yearly period, so the old begin and end have to be replaced
    // and not just filled in when empty.
    enter(*form, 0, QStringLiteral("QYSDS_YJ_A"), QDate(2009, 5, 17));
    EXPECT_EQ(form->Rows()[0].BizDateBegin, QDate(2009, 5, 1));
    EXPECT_EQ(form->Rows()[0].BizDateEnd, QDate(2009, 5, 31));
    // The end date has no editor of its own here; its cell is a plain item whose text must follow
    // the row.
    EXPECT_EQ(form->gridTableView()->item(0, TUserFormRightForm::ColEnd)->text(), QStringLiteral("2009-05-31"));
}

// Two rights count as duplicates by their derived period, not by the day typed. The clash is tried
// first against a saved row, then between two rows that are both unsaved.
TEST_F(UserFormRightFormTest, DuplicatesAreRefusedAgainstTheTableAndTheGrid)
{
    auto form = window(1);
    form->actNewExecute();
    enter(*form, 0, QStringLiteral("QYSDS_ND_DEMO"), QDate(2009, 3, 1));
    form->actSaveExecute();
    ASSERT_EQ(last(), QStringLiteral("保存成功"));
    form->actNewExecute();
    // 1 August 2009 and the saved 1 March 2009 both widen to the year 2009, so the keys are equal
    // although the entered dates differ.
    enter(*form, 1, QStringLiteral("QYSDS_ND_DEMO"), QDate(2009, 8, 1));
    form->actSaveExecute();
    EXPECT_EQ(last(), QStringLiteral("当前存在重复设置记录, 请修改"));
    // The offending row becomes the current one, so the user lands on the record to change.
    EXPECT_EQ(form->gridTableView()->currentRow(), 1);
    // Two new records with one key.
    form->actCancelExecute();
    // Cancelling dropped the refused row, so the two new records take the indexes 1 and 2 behind
    // the saved one.
    form->actNewExecute();
    form->actNewExecute();
    enter(*form, 1, QStringLiteral("QYSDS_YJ_A"), QDate(2010, 2, 1));
    // 1 and 9 February 2010 both become February 2010. No such row is in the table, so only a
    // comparison inside the grid can find this pair.
    enter(*form, 2, QStringLiteral("QYSDS_YJ_A"), QDate(2010, 2, 9));
    form->actSaveExecute();
    EXPECT_EQ(last(), QStringLiteral("当前存在重复设置记录, 请修改"));
    // The one row is from the first save; neither of the two new records was written.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight")), 1);
}

// The two records cover 2009 and 2010, so they pass the duplicate check and the save reaches the
// point where it fails.
TEST_F(UserFormRightFormTest, AFailedSaveWritesNothing)
{
    auto form = window(1);
    form->actNewExecute();
    form->actNewExecute();
    enter(*form, 0, QStringLiteral("QYSDS_ND_DEMO"), QDate(2009, 3, 1));
    enter(*form, 1, QStringLiteral("QYSDS_ND_DEMO"), QDate(2010, 3, 1));
    int written = 0;
    // The hook lets its first call pass and throws on the second, which breaks the save off
    // partway. The zero count below shows that neither record stays behind.
    form->StepHook = [&](const QString&) {
        if (++written == 2)
            throw std::runtime_error("disk full");
    };
    form->actSaveExecute();
    EXPECT_EQ(last(), QStringLiteral("保存出错"));
    // An error icon, where a record the user can correct gets a warning.
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight")), 0);
}

TEST_F(UserFormRightFormTest, DeletingRows)
{
    addRight(QStringLiteral("op1"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2009-01-01 00:00:00"),
             QStringLiteral("2009-01-31 00:00:00"), 0);
    // Takes the ID from the right just added, so the sheet row belongs to it and its removal along
    // with the right can be checked.
    install.Database().executeScript(QStringLiteral("insert into UserFormSheetRight(ID, SheetIndex, SheetName, "
                                                    "RightSet, Name) select ID, 0, '主表', -1, '' from "
                                                    "UserFormRight"));
    auto form = window(1);
    // A new record goes from the grid alone.
    form->actNewExecute();
    // Deletion works on the current row. The new record is row 1, behind the saved right in row 0.
    form->gridTableView()->setCurrentCell(1, 0);
    form->ActDelExecute();
    EXPECT_EQ(last(), QStringLiteral("请确认删除操作?"));
    EXPECT_EQ(form->Rows().size(), 1u);
    // The saved right is still in the table, so removing an unsaved record leaves the database
    // alone.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight")), 1);
    form->gridTableView()->setCurrentCell(0, 0);
    form->ActDelExecute();
    EXPECT_TRUE(form->Rows().empty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight")), 0);
    // The sheet rows go with their right. Template rows, ID 0, are left out of the count because
    // they belong to no right.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID <> 0")), 0);
}

// Follows sheet rights from the template to a right's own copy, through an edit and a second
// opening.
TEST_F(UserFormRightFormTest, SheetRightsCopyTheTemplateOnFirstOpening)
{
    addRight(QStringLiteral("op1"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2009-01-01 00:00:00"),
             QStringLiteral("2009-01-31 00:00:00"), 0);
    addRight(QStringLiteral("op1"), QStringLiteral("QYSDS_ND_DEMO"), QStringLiteral("2009-01-01 00:00:00"),
             QStringLiteral("2009-12-31 00:00:00"), 0);
    auto form = window(1);
    // Not saved yet.
    form->actNewExecute();
    // Row 2 is the new record behind the two saved ones. Sheet rows hang on the ID of a right, so
    // the record has to be saved before its sheets can be opened.
    form->gridTableViewColumnExPropertiesButtonClick(2);
    EXPECT_EQ(last(), QStringLiteral("请先保存"));

    const qint64 id = form->Rows()[0].ID;
    TUserFormSheetRightForm sheets(install.Database());
    // RightID, FormTypeName and Editable have to be set before FormShow(), which uses them to find
    // or create the rows and set up the window.
    sheets.RightID = id;
    sheets.FormTypeName = QStringLiteral("QYSDS_YJ_A");
    sheets.Editable = true;
    sheets.FormShow();
    EXPECT_EQ(sheets.windowTitle(), QStringLiteral("报表表单权限"));
    ASSERT_EQ(sheets.Rows().size(), 3u);
    EXPECT_EQ(sheets.Rows()[1].SheetName, QStringLiteral("附表一"));
    EXPECT_EQ(sheets.grid()->item(1, 1)->text(), QStringLiteral("附表一"));
    // Editable only permits editing; the right column stays locked until actEditExecute() is
    // called.
    EXPECT_FALSE(sheets.grid()->cellWidget(1, 2)->isEnabled());
    sheets.actEditExecute();
    // Fetched again after the switch to editing, and checked for its type, since the cell holds a
    // general widget and Choose() belongs to TRightSetEditor.
    auto* editor = qobject_cast<TRightSetEditor*>(sheets.grid()->cellWidget(1, 2));
    ASSERT_TRUE(editor && editor->isEnabled());
    editor->Choose(-1);
    sheets.actSaveExecute();
    EXPECT_EQ(last(), QStringLiteral("保存成功"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=%1 and SheetIndex=1 and "
                                   "RightSet=-1")
                        .arg(id)),
              1);
    // The template is copied once; it stays as it was.
    sheets.FormShow();
    // The second opening finds the right's own rows. Had it copied the template again, there would
    // be six rows here and not three.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=%1").arg(id)), 3);
    // The edit changed the copy: the three template rows still have RightSet 1.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=0 and RightSet=1")), 3);
    ShootWindow(sheets, QStringLiteral("sheet-rights.png"));

    // A form type without template rows shows an empty list; view mode hides editing.
    TUserFormSheetRightForm empty(install.Database());
    empty.RightID = form->Rows()[1].ID;
    empty.FormTypeName = QStringLiteral("QYSDS_ND_DEMO");
    // Editable was not set on this window, so the save action stays hidden.
    empty.FormShow();
    EXPECT_TRUE(empty.Rows().empty());
    EXPECT_FALSE(empty.Action(QStringLiteral("actSave"))->isVisible());
}

TEST_F(UserFormRightFormTest, UpdateRightsReplacesOnlyTheLoginNamesRows)
{
    // The 2008 rows show both sides of the import: op1's has to disappear, op2's has to stay.
    addRight(QStringLiteral("op1"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2008-01-01 00:00:00"),
             QStringLiteral("2008-01-31 00:00:00"), 1);
    addRight(QStringLiteral("op2"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2008-01-01 00:00:00"),
             QStringLiteral("2008-01-31 00:00:00"), 1);
    // The ID in the file only links sheets to rights. Sheet row 500 belongs to the right sent with
    // it, while 9 has no right and must be left out. The UserID "someone" is not taken over: the
    // row is stored for the window's operator, op1.
    const QJsonObject good{
        {"rights", QJsonArray{QJsonObject{{"ID", 500}, {"UserID", "someone"}, {"TaxID", "TP001"},
                                          {"Name", "QYSDS_YJ_A"}, {"BizDateBegin", "2009-04-01"},
                                          {"BizDateEnd", "2009-06-30"}, {"FormUrl", "f.zfd"}, {"RightSet", 0}}}},
        {"sheets", QJsonArray{QJsonObject{{"ID", 500}, {"SheetIndex", 0}, {"SheetName", "主表"}, {"RightSet", -1}},
                              QJsonObject{{"ID", 9}, {"SheetIndex", 0}, {"SheetName", "x"}, {"RightSet", 1}}}}};
    server->SetRights(good);
    auto form = window(0);
    form->actRightExecute();
    EXPECT_EQ(last(), QStringLiteral("更新权限成功"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1'")), 1);
    // The file gives plain dates; they are stored with the midnight time part, like rights saved
    // in the window.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1' and "
                                   "TaxID='TP001' and FormUrl='f.zfd' and BizDateBegin='2009-04-01 00:00:00' and "
                                   "RightSet=0")),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op2'")), 1);
    // Finds the sheet through the local ID of the right, since the import does not promise to keep
    // the server's 500.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=(select ID from "
                                   "UserFormRight where UserID='op1') and RightSet=-1")),
              1);
    // Only the sheet of right 500 came in; a row kept for ID 9 would make this 2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID<>0")), 1);
    ASSERT_EQ(form->Rows().size(), 1u);
    // The window has reloaded by itself, and its row carries the ID under which the right is
    // stored. The failure cases below use it to recognise that same row.
    const qint64 imported = form->Rows()[0].ID;
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1' and ID=%1").arg(imported)),
              1);

    // A failure midway keeps the rows as they were.
    QJsonObject bad = good;
    QJsonArray rows = bad.value(QStringLiteral("rights")).toArray();
    // The valid right stays first and a second one follows whose RightSet is no number. If the
    // import kept what it had done before the bad row, the counts below would change.
    rows.append(QJsonObject{{"ID", 501}, {"Name", "QYSDS_YJ_A"}, {"RightSet", "abc"}});
    bad[QStringLiteral("rights")] = rows;
    server->SetRights(bad);
    form->actRightExecute();
    EXPECT_EQ(last(), QStringLiteral("更新权限失败"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("失败"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1' and ID=%1 and "
                                   "RightSet=0")
                        .arg(imported)),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1'")), 1);

    // A damaged file, a missing file, a refused login.
    server->PutFile(QStringLiteral("RightList.zip"), "not a pack");
    form->actRightExecute();
    EXPECT_EQ(last(), QStringLiteral("数据文件读取失败！"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1'")), 1);
    // The code -111 means different things by stage: in answer to the file request the file is
    // missing, in answer to the login the server is not set up. Each has to lead to its own
    // message.
    server->Script({{"reply", "-111"}});
    form->actRightExecute();
    EXPECT_EQ(last(), QStringLiteral("文件不存在"));
    server->Script({{"login", "-111"}});
    form->actRightExecute();
    EXPECT_EQ(last(), QStringLiteral("由于服务器配置没有完成, 不能设置服务器地址"));
    // 700 busy replies exceed the 601 resends allowed in window(), so the window must give up and
    // not get through in the end.
    server->Script({{"busy", 700}});
    ZarnMessageBox::ClearLastShown();
    form->actRightExecute();
    const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    // Two boxes are expected, the advice to try later and then the failure, and last() would show
    // only the second. The size is asserted first because the next line indexes from the end.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[shown.size() - 2].text, QStringLiteral("请在几分钟后再进行操作"));
    EXPECT_EQ(shown.last().text, QStringLiteral("更新权限失败"));
}

// The rights file arrives whole but the temporary folder has no room to
// unpack it: the box says so and names the folder, the file is not called
// unreadable, and the rights stay as they were.
TEST_F(UserFormRightFormTest, UpdateRightsOnAFullTemporaryFolderSaysSo)
{
    // The file holds only a 2009 right, so this 2008 row can still be found only if the failed
    // update left op1's rights alone.
    addRight(QStringLiteral("op1"), QStringLiteral("QYSDS_YJ_A"), QStringLiteral("2008-01-01 00:00:00"),
             QStringLiteral("2008-01-31 00:00:00"), 1);
    server->SetRights(QJsonObject{
        {"rights", QJsonArray{QJsonObject{{"ID", 500}, {"UserID", "someone"}, {"TaxID", "TP001"},
                                          {"Name", "QYSDS_YJ_A"}, {"BizDateBegin", "2009-04-01"},
                                          {"BizDateEnd", "2009-06-30"}, {"FormUrl", "f.zfd"}, {"RightSet", 0}}}},
        {"sheets", QJsonArray{}}});
    SmallDisk disk;
    // Without a disk of its own the file-size limit would stop the download
    // as well, which is not what is tried here.
    if (!disk.IsTmpfs())
        GTEST_SKIP() << "no tmpfs to fill";
    // Redirects the temporary folder before the window exists, so the window's own folder is made
    // on the small disk. Being declared after disk, it is also undone before the disk goes.
    const TemporaryFolderAt temporary(disk.Path());
    auto form = window(0);
    {
        // Holds the disk full only inside this block. The space is given back at the closing
        // brace, which the second attempt at the end relies on.
        auto full = disk.LeaveRoom(0);
        form->actRightExecute();
    }
    // Stops here if no box came up, because the caption check below follows the pointer.
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    // The window's own folder inside the temporary one.
    const QString text = last();
    // Only the two ends of the message are compared: the disk's path at the front, the window's
    // folder and the reason at the back. What lies between them in the path is left open.
    EXPECT_TRUE(text.startsWith(QStringLiteral("临时文件夹“") + QDir::toNativeSeparators(disk.Path()))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QDir::toNativeSeparators(QStringLiteral("/ZarnTmp1")) +
                              QStringLiteral("”所在的磁盘已满，无法解开数据文件！")))
        << text.toStdString();
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("打开文件失败"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1' and "
                                   "BizDateBegin='2008-01-01 00:00:00'")),
              1);

    // With room again, the same file goes in.
    form->actRightExecute();
    EXPECT_EQ(last(), QStringLiteral("更新权限成功"));
}

// The server's IDs are its own: a local row of another user may hold one.
// The import matches the login name's rows by account, form type and period,
// keeps their local IDs, gives new rows IDs of the local table, and ends with
// exactly the server's rights.
TEST_F(UserFormRightFormTest, UpdateRightsOverAClashingLocalIdEndsWithTheServersRights)
{
    // Three cases side by side: 500 belongs to op2 but is also an ID the server uses, 42 is op1's
    // row with the same account, type and period as a server right, and 43 is a right of op1 that
    // the server no longer lists.
    install.Database().executeScript(QStringLiteral(
        "insert into UserFormRight(ID, UserID, TaxID, Name, BizDateBegin, BizDateEnd, RightSet) values "
        "(500, 'op2', '', 'QYSDS_YJ_A', '2009-01-01 00:00:00', '2009-03-31 00:00:00', 1), "
        "(42, 'op1', 'TP001', 'QYSDS_YJ_A', '2009-04-01 00:00:00', '2009-06-30 00:00:00', 1), "
        "(43, 'op1', '', 'QYSDS_YJ_A', '2008-01-01 00:00:00', '2008-03-31 00:00:00', 1); "
        "insert into UserFormSheetRight(ID, SheetIndex, SheetName, RightSet, Name) values "
        "(500, 0, '主表', 1, ''), (42, 0, '主表', 1, ''), (42, 1, '附表一', 1, ''), (43, 0, '主表', 1, '')"));
    // Counted before the import and compared in each round, so the test does not depend on how
    // many template rows an installation has.
    const int templates = count(QStringLiteral("select count(*) from UserFormSheetRight where ID=0"));
    // The IDs are crossed on purpose. Server right 500 corresponds to local row 42, while server
    // right 42 is a yearly form that op1 does not have yet. Matching by ID would overwrite op2's
    // row and turn local row 42 into the wrong right.
    server->SetRights(
        {{"rights", QJsonArray{QJsonObject{{"ID", 500}, {"TaxID", "TP001"}, {"Name", "QYSDS_YJ_A"},
                                           {"BizDateBegin", "2009-04-01"}, {"BizDateEnd", "2009-06-30"},
                                           {"FormUrl", "f.zfd"}, {"RightSet", 0}},
                               QJsonObject{{"ID", 42}, {"TaxID", ""}, {"Name", "QYSDS_ND_DEMO"},
                                           {"BizDateBegin", "2009-01-01"}, {"BizDateEnd", "2009-12-31"},
                                           {"RightSet", 1}}}},
         {"sheets", QJsonArray{QJsonObject{{"ID", 500}, {"SheetIndex", 0}, {"SheetName", "主表"}, {"RightSet", -1}},
                               QJsonObject{{"ID", 42}, {"SheetIndex", 2}, {"SheetName", "附表二"}, {"RightSet", 0}}}}});
    auto form = window(0);
    // The second round finds both rights in place and has to end in the same state. An import that
    // added instead of matching would show three or more rows for op1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form->actRightExecute();
        EXPECT_EQ(last(), QStringLiteral("更新权限成功"));
        // The other user's row and its sheet rights stay as they were.
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where ID=500 and UserID='op2' and "
                                       "RightSet=1")),
                  1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=500 and RightSet=1")), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=0")), templates);
        // The matching row keeps its ID and takes the server's values and sheets.
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1'")), 2);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where ID=42 and UserID='op1' and "
                                       "TaxID='TP001' and RightSet=0 and FormUrl='f.zfd'")),
                  1);
        // Local row 42 had two sheets and the server sends one. A single row left means the sheets
        // are replaced, not merged.
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=42")), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=42 and SheetIndex=0 and "
                                       "RightSet=-1")),
                  1);
        // The new right has an ID of its own and its own sheet.
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where UserID='op1' and "
                                       "Name='QYSDS_ND_DEMO' and ID not in (42, 43, 500) and RightSet=1")),
                  1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=(select ID from "
                                       "UserFormRight where Name='QYSDS_ND_DEMO') and SheetIndex=2 and RightSet=0")),
                  1);
        // The right the server no longer holds is gone with its sheets.
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormRight where ID=43")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID=43")), 0);
        // One sheet each for op2's row 500, the matched row 42 and the new right; the template
        // rows are not counted.
        EXPECT_EQ(count(QStringLiteral("select count(*) from UserFormSheetRight where ID<>0")), 3);
    }
}

} // namespace
