// The account-set page and its windows offscreen, on a seeded root with
// packages and workbooks from outside producers.
#include "BookImportFixture.h"
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "SideWindowsShots.h"
#include "SmallDisk.h"
#include "TImportFinanceDataForm.h"
#include "TFormCwzz.h"
#include "TFormKMChanged.h"
#include "TFromLookResult.h"
#include "BalanceWorkbook.h"
#include "PredecessorImport.h"
#include "TImpDataForm.h"
#include "TimportOldDataform.h"
#include "TListYearForm.h"
#include "OpenFormRecord.h"
#include "TValueForSelForm.h"
#include "TZarnBalanceRules.h"
#include "Workbook.h"
#include "TYearBalanceForm.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TexpDataFrame.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

// Answers every modal window that opens while it lives: message boxes with
// Yes (or OK) unless `no` is set, other windows with `handler`.
class ModalAnswerer {
public:
    // A modal window's exec() runs its own event loop and blocks the test body, so the answer has
    // to come from a timer that fires inside that loop. Every 10 ms the timer looks for the active
    // modal window. Windows other than message boxes go to the handler, which must close them
    // itself, or the exec() that opened them never returns.
    explicit ModalAnswerer(std::function<void(QWidget*)> handler) : handler_(std::move(handler))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The answer is queued, so the same window can still be active at the next tick;
            // remembering it keeps it from being answered twice. QPointer turns null when the
            // window is destroyed, so a later window that happens to get the same address still
            // counts as new.
            if (!modal || modal == last_)
                return;
            last_ = modal;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // A box with just an OK button has neither Yes nor No, so the lookup gives null
                // and OK is pressed, whatever `no` says.
                QAbstractButton* button = box->button(no ? QMessageBox::No : QMessageBox::Yes);
                if (!button)
                    button = box->button(QMessageBox::Ok);
                // Queued rather than clicked here, so the click runs from the box's event loop
                // after this callback has returned. The button is the context object: if it is
                // gone by then, the click is dropped.
                QTimer::singleShot(0, button, &QAbstractButton::click);
            } else {
                handler_(modal);
            }
        });
        timer_.start(10);
    }
    // Read at the moment a box is found, not at construction, so a test may set it at any time
    // before the box opens.
    bool no = false;

private:
    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Answers the year picker with `year`, and every other window but message
// boxes with a close.
std::unique_ptr<ModalAnswerer> pickingYear(const QString& year)
{
    // The timer callback holds the answerer's `this`, so the object must not move; handing it out
    // by pointer keeps its address. The year is captured by value because the handler runs long
    // after this function has returned. The caller must keep the pointer while windows may open.
    return std::make_unique<ModalAnswerer>([year](QWidget* modal) {
        if (auto* picker = qobject_cast<TListYearForm*>(modal)) {
            picker->edtYear()->setEditText(year);
            // Confirming is queued behind the text change, so the picker closes from its own event
            // loop with the year already in its edit field.
            QTimer::singleShot(0, picker, &TListYearForm::btnConfirmClick);
        } else {
            QTimer::singleShot(0, qobject_cast<QDialog*>(modal), &QDialog::reject);
        }
    });
}

// Texts of the message boxes recorded since the last ClearLastShown, oldest first. Tests that
// compare the whole list depend on a clear before the step they check; the others look at last()
// or search the list.
QStringList shownTexts()
{
    QStringList texts;
    for (const auto& record : ZarnMessageBox::Shown())
        texts << record.text;
    return texts;
}

// The numbers here are what the tests below expect. 1001 has a period 1 debit of 100 and 2202 one
// of 0.005, while the single voucher line carries zero amounts, so both movements lack a voucher.
// 1002 ends at -50. Three codes have four digits and one, 100101, has six. The t_SetTableShow rows
// describe the viewer's tables, among them one that does not exist, a column with flag 0 (JDFX)
// and one the accounts never fill (BZKMDM).
const QString kPackage = QStringLiteral(
    "insert into t_Account_ZT values('C1','01','主帐套','另一家公司',2008,'工业',4,2,2,0,0,0,0);\n"
    "insert into t_Account_KM(ContentID,KMDM,KMMC) values('C1','1001','现金'),('C1','100101','人民币'),"
    "('C1','1002','银行存款'),('C1','2202','应付账款');\n"
    "insert into t_YearBalance_Init(ContentID,KMDM,FPeriod,FDebit,FCredit,FYtdDebit,FYtdCredit,FEndBal) values"
    "('C1','1001',1,100,0,100,0,100),('C1','1001',2,0,0,500,300,300),('C1','1002',1,0,0,0,0,0),"
    "('C1','1002',2,0,0,0,50,-50),('C1','2202',1,0.005,0,0,0,0.01),('C1','2202',2,0,0,0,0,0.01);\n"
    "insert into t_Account_PZ(ContentID,KMDM,digest,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) values"
    "('C1','1001','提现','2008-02-03','记','1',0,0,2);\n"
    "insert into t_SetTableShow values('1','t_Account_KM','科目表','KMDM','科目代码',80,1,1),"
    "('1','t_Account_KM','科目表','KMMC','科目名称',160,1,2),('1','t_Account_KM','科目表','BZKMDM','标准代码',80,1,3),"
    "('1','t_Account_KM','科目表','JDFX','方向',40,0,4),"
    "('2','t_YearBalance_Init','余额表','KMDM','科目代码',80,1,1),('2','t_YearBalance_Init','余额表','FPeriod','期间',40,1,2),"
    "('3','t_Account_ZW','期间表','softver','版本',80,1,1),"
    "('4','t_Missing','不存在的表','KMDM','代码',80,1,1);\n"
    "create table t_Account_ZW (ContentID text, softver text);\n"
    "insert into t_Account_ZW values('', 'v1');\n");

class BookImportWindowsTest : public BookImportFixture {
protected:
    void SetUp() override
    {
        // The record of shown boxes is static and outlives a test, so it is cleared on both sides
        // of each one. Otherwise the boxes of one test would turn up in the next test's list.
        BookImportFixture::SetUp();
        ZarnMessageBox::ClearLastShown();
    }
    void TearDown() override
    {
        ZarnMessageBox::ClearLastShown();
        BookImportFixture::TearDown();
    }
    QJsonArray workbook()
    {
        // A heading row, whose A1 must read 科目代码, then two accounts of eight cells: code, name and
        // six amounts. Codes are written as numbers, not text, so the reader has to turn 1001 into
        // an account code. The heading is not counted: importing this table reports 2 records.
        return QJsonArray{QJsonArray{QStringLiteral("科目代码"), QStringLiteral("科目名称")},
                          QJsonArray{1001, QStringLiteral("现金"), 10, 0, 5, 5, 10, 0},
                          QJsonArray{100101, QStringLiteral("人民币"), 10, 0, 5, 5, 10, 0}};
    }
    // Goes straight to the import, past the year picker and the page's questions. The 8 passed to
    // the reader matches the eight cells of the data rows.
    void importWorkbook2011()
    {
        import->ImportBalanceTable(
            TBookImport::ReadBalanceTable(BalanceWorkbook::ReadFirstSheet(makeWorkbook(QStringLiteral("s.xls"), workbook()), 8)),
            QStringLiteral("2011"));
    }
    // Loading comes first because ImportPackage takes no argument and works on what LoadPackage
    // left in `import`. Called at this level, the import runs with no answerer in place; the
    // confirmations belong to the windows above it. A page created earlier has to be refreshed to
    // list the set.
    void importGood()
    {
        import->LoadPackage(makePackage(QStringLiteral("good"), kPackage,
                                        {kAllTables, QStringLiteral("tables.db"), QString()}));
        import->ImportPackage();
    }
};

TEST_F(BookImportWindowsTest, ActionsFollowTheAccountAndTheList)
{
    // "-1" is the id for no account being chosen. A new frame is built after each change of the
    // id, so its actions are checked as they stand right after construction.
    globals->CurrentAccountId = QStringLiteral("-1");
    {
        TexpDataFrame frame(nullptr, exp.get(), globals.get());
        for (const char* name : {"actImport", "actImportXls", "actDel", "actQuery", "actKmdy", "actYb", "actZZ"})
            EXPECT_FALSE(frame.Action(name)->isEnabled()) << name;
    }
    globals->CurrentAccountId = kAccount;
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    EXPECT_TRUE(frame.Action("actImport")->isEnabled());
    EXPECT_TRUE(frame.Action("actImportXls")->isEnabled());
    // Deleting needs a set in the list, and none is imported yet, while both imports need just the
    // account.
    EXPECT_FALSE(frame.Action("actDel")->isEnabled());
    EXPECT_EQ(frame.Action("actImportXls")->toolTip(), QStringLiteral("从excel文件导入企业年度余额数据表"));
    importGood();
    // The import went past the page, so the page has to reread its list before the actions that
    // need a set come on.
    frame.RefreshAccountSets();
    for (const char* name : {"actDel", "actQuery", "actKmdy", "actYb", "actZZ"})
        EXPECT_TRUE(frame.Action(name)->isEnabled()) << name;
    EXPECT_EQ(frame.FocusedYear(), QStringLiteral("2008"));
}

TEST_F(BookImportWindowsTest, PackageDialogAsksWithBothCompanyNames)
{
    const QString path =
        makePackage(QStringLiteral("other"), kPackage, {kAllTables, QStringLiteral("tables.db"), QString()});
    // The name given here differs from the one in the package, and that difference is what makes
    // the dialog ask about the two companies.
    TImpDataForm dialog(*import, QStringLiteral("测试企业"));
    dialog.edtFileName()->setText(path);
    ASSERT_TRUE(dialog.LoadPackage());
    EXPECT_EQ(dialog.grid()->rowCount(), 1);
    EXPECT_EQ(dialog.grid()->item(0, 4)->text(), QStringLiteral("2008"));
    // A prepared answer serves one box and keeps it from waiting for a click, so no answerer is
    // needed for this refusal.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    EXPECT_FALSE(dialog.ImportPackage());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("将导入企业【另一家公司】的数据到当前企业【测试企业】; 确认继续"));
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT")).toInt(), 0);

    ZarnMessageBox::ClearLastShown();
    {
        ModalAnswerer yes([](QWidget*) {});
        // The button runs the whole path, from the questions through the import to closing the
        // dialog with Accepted. In period 1 the result names 1001 with 100.00 and 2202 with 0.005
        // rounded to 0.01; 1002 has no movement there and is not named.
        dialog.btnImportClick();
    }
    // Imported; the balance table's movements that no voucher backs (what
    // the general ledger shows and the detail ledger lacks) are named.
    EXPECT_EQ(shownTexts().last(), QStringLiteral("导入成功，但数据中有以下不一致之处，总账与明细账可能不符：\n"
                                                  "科目1001第1期：余额表本期借方100.00，没有对应的凭证\n"
                                                  "科目2202第1期：余额表本期借方0.01，没有对应的凭证"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT")).toInt(), 1);

    // This dialog gets the same company name as the package, so the question about two companies
    // does not come up and the exact lists below hold without it.
    TImpDataForm again(*import, QStringLiteral("另一家公司"));
    again.edtFileName()->setText(path);
    ASSERT_TRUE(again.LoadPackage());
    ZarnMessageBox::ClearLastShown();
    {
        ModalAnswerer yes([](QWidget*) {});
        yes.no = false;
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        // The tick in column 0 chooses which sets to import. With the one row cleared nothing is
        // chosen, and the dialog stops before any confirmation.
        again.grid()->item(0, 0)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(again.ImportPackage());
    }
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("请选择导入帐套")});
    again.grid()->item(0, 0)->setCheckState(Qt::Checked);
    ZarnMessageBox::ClearLastShown();
    {
        ModalAnswerer answer([](QWidget*) {});
        answer.no = true;
        // Two answers for two boxes: the prepared Yes goes to the first confirmation, and the
        // answerer's No goes to the overwrite question. That question comes up because the set was
        // imported above, and No ends the import with false.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        EXPECT_FALSE(again.ImportPackage());
    }
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("请确认导入操作"),
                                         QStringLiteral("下列帐套数据在系统中已经存在: \r主帐套\r是否继续导入操作, "
                                                        "继续进行将覆盖已有数据!")}));
}

// The dialog's result names what in the books does not agree, and a
// package refused for its figures says which, with nothing imported.
TEST_F(BookImportWindowsTest, TheResultNamesWhatDoesNotAgreeAndWhatIsRefused)
{
    // The first case adds a voucher with debits of 100 and credits of 90: it is imported and the
    // difference of 10 is reported. The second has a figure with 17 digits before the point and 2
    // after, 19 in all against a limit of 15, and the package is refused as a whole.
    struct Case {
        const char* name;
        QString vouchers;
        // What ImportPackage is expected to return; it also picks which opening the last box must
        // have.
        bool imported;
        QString said;  // a part of the last box
    } cases[] = {
        {"unbalanced voucher",
         QStringLiteral("insert into t_Account_PZ(KMDM,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) values"
                        "('1001','2008-02-05','记','9',100,0,2),('1002','2008-02-05','记','9',0,90,2);\n"),
         true, QStringLiteral("凭证2008-02-05 记9借贷不平：借方合计100.00，贷方合计90.00")},
        {"a figure of 17 digits",
         QStringLiteral("insert into t_Account_PZ(KMDM,pzrq,pztype,pzbh,debitJE,creditJE,AccPeriod) values"
                        "('1001','2008-02-05','记','9',12345678901234567.68,0,2);\n"),
         false, QStringLiteral("超过15位数字（整数与小数合计）")},
    };
    // The order of the cases matters: both use the same account and year, so the refused package
    // meets the books that the first one left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makePackage(QStringLiteral("odd"), kPackage + c.vouchers,
                                         {kAllTables, QStringLiteral("tables.db"), QString()});
        TImpDataForm dialog(*import, QStringLiteral("另一家公司"));
        dialog.edtFileName()->setText(path);
        ASSERT_TRUE(dialog.LoadPackage());
        ZarnMessageBox::ClearLastShown();
        {
            // In the second round the set already exists, so an overwrite question may come too;
            // Yes to whatever is asked lets the figures themselves decide the outcome.
            ModalAnswerer yes([](QWidget*) {});
            EXPECT_EQ(dialog.ImportPackage(), c.imported);
        }
        ASSERT_FALSE(shownTexts().isEmpty());
        const QString last = shownTexts().last();
        EXPECT_TRUE(last.contains(c.said)) << last.toStdString();
        EXPECT_TRUE(last.startsWith(c.imported ? QStringLiteral("导入成功，但") : QStringLiteral("导入不成功")))
            << last.toStdString();
        // The refused package's figure reached no year folder.
        EXPECT_EQ(folderRows(2008, QStringLiteral("select count(*) from t_Account_PZ where debitJE > 1e15")),
                  QStringList{QStringLiteral("0")});
        // The first case stores the two lines of voucher 9. Finding exactly two again after the
        // second case shows that the refused import neither added its own line nor took away the
        // earlier books.
        EXPECT_EQ(folderRows(2008, QStringLiteral("select count(*) from t_Account_PZ where pzbh = '9'")),
                  QStringList{QStringLiteral("2")});
    }
}

TEST_F(BookImportWindowsTest, MissingAndUnreadablePackagesSayWhy)
{
    TImpDataForm dialog(*import, QStringLiteral("测试企业"));
    dialog.edtFileName()->setText(globals->InstallRoot + QStringLiteral("none.zip"));
    // The error box would wait for a click, so its answer is set before each load that is meant to
    // fail.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(dialog.LoadPackage());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("导入文件不存在, 请检查!"));
    const QString bad = globals->InstallRoot + QStringLiteral("bad.zip");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists but has no zip structure, so it gets past the existence check and fails in
    // reading, which has a text of its own.
    file.write("not a zip");
    file.close();
    dialog.edtFileName()->setText(bad);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(dialog.LoadPackage());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("读取导入文件数据出错"));
    // After a failed load the file name can still be edited, so the user can pick another file in
    // the same dialog.
    EXPECT_TRUE(dialog.edtFileName()->isEnabled());
}

// A balance table imported onto a full disk says so, with the cause; the
// package dialog shows its import's text the same way.
TEST_F(BookImportWindowsTest, AnImportOnAFullDiskNamesTheDisk)
{
    // Both input files are made before the account's folder is swapped for the small disk, so that
    // the import is what runs out of room and not the making of its input.
    const QString workbookPath = makeWorkbook(QStringLiteral("b.xls"), workbook());
    const QString package =
        makePackage(QStringLiteral("good"), kPackage, {kAllTables, QStringLiteral("tables.db"), QString()});
    const QString account = QFileInfo(yearFolder(2012)).absolutePath();
    // A link cannot be created where something already exists, so the account's folder has to go
    // first. The link then sends the import's writes for this account to the small disk of 1 MiB
    // (1 << 20 bytes).
    QDir(account).removeRecursively();
    SmallDisk disk(1 << 20);
    ASSERT_TRUE(QFile::link(disk.Path(), account));
    // The cause depends on what backs the small disk: tmpfs really runs out of space, while the
    // other kind fails with a file that is too large. The expected text has to follow.
    const QString cause = disk.IsTmpfs() ? QStringLiteral("磁盘已满") : QStringLiteral("文件过大");
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    {
        // The returned object is kept for the whole block, so both imports, the page's and the
        // dialog's, run while 4096 bytes are left.
        auto full = disk.LeaveRoom(4096);
        const auto answer = pickingYear(QStringLiteral("2012"));
        frame.ImpBalanceListXls(workbookPath);
        EXPECT_TRUE(shownTexts().contains(QStringLiteral("导入过程出现错误：") + cause)) << shownTexts().join(u'|').toStdString();

        TImpDataForm dialog(*import, QStringLiteral("另一家公司"));
        dialog.edtFileName()->setText(package);
        // Reading the package still succeeds on the full disk; the failure belongs to the import
        // step. The answerer made for the page is still alive here and also says Yes to the
        // dialog's boxes.
        ASSERT_TRUE(dialog.LoadPackage());
        ZarnMessageBox::ClearLastShown();
        EXPECT_FALSE(dialog.ImportPackage());
        EXPECT_EQ(shownTexts().last(), QStringLiteral("导入不成功：") + cause);
    }
    EXPECT_EQ(frame.grid()->rowCount(), 0);
    // Removes the link itself and not the folder it leads to.
    QFile::remove(account);
}

TEST_F(BookImportWindowsTest, WorkbookImportCountsRowsAndAsksForMatching)
{
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    const QString path = makeWorkbook(QStringLiteral("b.xls"), workbook());
    bool matchingOpened = false;
    {
        // Two windows open one after the other within a single call: the year picker before the
        // import and the matching window after it. Both must be closed here for ImpBalanceListXls
        // to return. Rejecting the matching window does not undo the import.
        ModalAnswerer answer([&](QWidget* modal) {
            if (auto* picker = qobject_cast<TListYearForm*>(modal)) {
                picker->edtYear()->setEditText(QStringLiteral("2012"));
                QTimer::singleShot(0, picker, &TListYearForm::btnConfirmClick);
            } else if (auto* km = qobject_cast<TFormKMChanged*>(modal)) {
                matchingOpened = true;
                QTimer::singleShot(0, km, &QDialog::reject);
            }
        });
        frame.ImpBalanceListXls(path);
    }
    // The whole list is compared, so the order is checked too: the confirmation, then the count of
    // 2 for the two rows under the heading, then the advice to match accounts, after which the
    // matching window opens.
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("将导入企业【2012年度余额数据表】到当前企业【测试企业】; 确认继续"),
                                         QStringLiteral("导入成功【记录数: 2】"),
                                         QStringLiteral("当前检测到需要进行标准科目匹配, 请进行科目匹配, 也可以以后在"
                                                        "科目匹配模块操作科目匹配!")}));
    EXPECT_TRUE(matchingOpened);
    EXPECT_EQ(frame.grid()->rowCount(), 1);

    // A workbook year has no detailed data to show.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.ShowImportedTables();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("当前没有企业详细财务数据"));

    // The same year again asks about the existing data.
    ZarnMessageBox::ClearLastShown();
    {
        const auto answer = pickingYear(QStringLiteral("2012"));
        // With 2012 already in the books, the overwrite question is the one box shown, and No ends
        // the import there, before the confirmation seen the first time.
        answer->no = true;
        frame.ImpBalanceListXls(path);
    }
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("当前企业【测试企业】的2012年度数据已经存在; 继续进行将覆盖已有"
                                                       "数据, 是否继续导入操作?")});
}

TEST_F(BookImportWindowsTest, WrongWorkbookLayoutIsReported)
{
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    QJsonArray rows = workbook();
    // A1 now reads 代码 instead of 科目代码, while B1 stays right, so the report must name A1.
    rows[0] = QJsonArray{QStringLiteral("代码"), QStringLiteral("科目名称")};
    const QString path = makeWorkbook(QStringLiteral("bad.xlsx"), rows);
    {
        ModalAnswerer answer([&](QWidget* modal) {
            if (auto* picker = qobject_cast<TListYearForm*>(modal)) {
                picker->edtYear()->setEditText(QStringLiteral("2012"));
                QTimer::singleShot(0, picker, &TListYearForm::btnConfirmClick);
            }
        });
        frame.ImpBalanceListXls(path);
    }
    // The message names the cell and the text it needs, and the empty grid below shows that no row
    // was taken over although the rows under the heading were good.
    EXPECT_EQ(shownTexts().last(), QStringLiteral("【A1】单元格必须是【科目代码】"));
    EXPECT_EQ(frame.grid()->rowCount(), 0);
}

// A file that is no workbook at all says why, not only that the import failed.
TEST_F(BookImportWindowsTest, AFileThatIsNoWorkbookIsNamedWithItsReason)
{
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    // The workbook made here just tells where such files live; notes.xls is put beside it with the
    // right extension and the wrong content, so the name alone cannot give it away.
    const QString path = QDir(QFileInfo(makeWorkbook(QStringLiteral("b.xls"), workbook())).absolutePath())
                             .filePath(QStringLiteral("notes.xls"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, not a workbook");
    file.close();
    {
        const auto answer = pickingYear(QStringLiteral("2012"));
        frame.ImpBalanceListXls(path);
    }
    const QString shown = shownTexts().last();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("导入过程出现错误：无法读取文件"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("余额表须为Excel工作簿（*.xls、*.xlsx）"))) << shown.toStdString();
    EXPECT_EQ(frame.grid()->rowCount(), 0);
}

TEST_F(BookImportWindowsTest, DeletingASetEmptiesTheList)
{
    // Imported before the frame exists, so the frame finds the set while it is being built and
    // needs no refresh.
    importGood();
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    ASSERT_EQ(frame.grid()->rowCount(), 1);
    {
        ModalAnswerer answer([](QWidget*) {});
        frame.actDelExecute();
    }
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("请确认删除, 删除后不能恢复!"), QStringLiteral("操作成功")}));
    EXPECT_EQ(frame.grid()->rowCount(), 0);
    // Deleting takes the year's folder along with the list entry, which is why the question warns
    // that it cannot be undone.
    EXPECT_FALSE(QFileInfo::exists(yearFolder(2008)));
    EXPECT_FALSE(frame.Action("actDel")->isEnabled());
}

TEST_F(BookImportWindowsTest, YearPickerOffersFourteenYearsOfFourDigits)
{
    TListYearForm picker;
    const int now = QDate::currentDate().year();
    // Three past years, the current one and ten to come make 3 + 1 + 10 = 14. Nothing is selected
    // at the start, so confirming at once has to ask for a year and leave the picker open.
    ASSERT_EQ(picker.edtYear()->count(), 14);
    EXPECT_EQ(picker.edtYear()->itemText(0), QString::number(now - 3));
    EXPECT_EQ(picker.edtYear()->itemText(13), QString::number(now + 10));
    EXPECT_EQ(picker.edtYear()->currentIndex(), -1);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    picker.btnConfirmClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请输入年度"));
    EXPECT_NE(picker.result(), QDialog::Accepted);
    const QValidator* validator = picker.edtYear()->validator();
    // Five digits, a letter among digits and Chinese numerals must each be Invalid and not
    // Intermediate: an Intermediate text could still be typed and left standing.
    for (const char* text : {"20123", "20a1", "二〇"}) {
        QString input = QString::fromUtf8(text);
        // validate takes the text and the cursor position by non-const reference, so both need
        // variables of their own.
        int pos = 0;
        EXPECT_EQ(validator->validate(input, pos), QValidator::Invalid) << text;
    }
    picker.edtYear()->setEditText(QStringLiteral("2013"));
    picker.btnConfirmClick();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Year(), QStringLiteral("2013"));
}

TEST_F(BookImportWindowsTest, YearlyBalanceShowsOnlyAmountsAboveACent)
{
    importGood();
    TYearBalanceForm window(*exp);
    // The account and the year must be set before LoadBalances, which takes no arguments and reads
    // them from the window.
    window.AccountID = kAccount;
    window.FiscalYear = QStringLiteral("2008");
    window.LoadBalances();
    QTableWidget* grid = window.grid();
    // The package has six balance rows, two periods for each of three accounts; the list joins
    // them into one row per account.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(window.CountPanel()->text(), QStringLiteral("记录: 3"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("1001"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("现金"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("100.00"));
    // 1002 ends at -50. A credit balance is shown without its sign, as 50.00, in the column right
    // of the closing debit.
    EXPECT_EQ(grid->item(1, 8)->text(), QStringLiteral("50.00"));
    // The figures of 2202 are 0.005 and 0.01, neither of them above a cent, so all six amount
    // cells stay blank while the row itself is still listed.
    for (int c = 3; c < 9; ++c)
        EXPECT_TRUE(grid->item(2, c)->text().isEmpty()) << c;
    EXPECT_TRUE(grid->cellWidget(0, 9)->isEnabled());
    grid->setCurrentCell(1, 1);
    EXPECT_EQ(window.FocusPanel()->text(), QStringLiteral("1002 - 银行存款"));
}

TEST_F(BookImportWindowsTest, ViewerOffersTablesWithRowsAndTheirFilledColumns)
{
    importGood();
    // The viewer reads the database of the opened year folder, so opening has to come before the
    // viewer is built.
    ASSERT_TRUE(exp->OpenDatabaseAt(yearFolder(2008)));
    TFromLookResult viewer(*exp->ExchangeDatabase());
    // The package also describes t_Account_ZW and t_Missing, but neither is offered, so a
    // description alone does not bring a table into the list.
    EXPECT_EQ(viewer.TableNames(), (QStringList{QStringLiteral("t_Account_KM"), QStringLiteral("t_YearBalance_Init")}));
    QTableWidget* grid = viewer.grid();
    ASSERT_EQ(grid->columnCount(), 2);  // BZKMDM holds nothing, JDFX is hidden
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("科目名称"));
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("1001"));
    // A value cut to its column's width shows whole as the tooltip.
    EXPECT_EQ(grid->item(0, 1)->toolTip(), QStringLiteral("现金"));
    // Choosing another table rebuilds the columns as well as the rows, so the column count is
    // checked again before cells are read. Of the six balance rows in the package, three are shown
    // here, all of period 1.
    viewer.ComboBox1()->setCurrentIndex(1);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(grid->item(r, 1)->text(), QStringLiteral("1"));
    exp->CloseYearFolders();
}

TEST_F(BookImportWindowsTest, MatchingWindowShowsUnmatchedInRedAndRefusesOtherLevels)
{
    importGood();
    TAccountMatching matching(*exp, *globals, ZarnSecrets::Current());
    TFormKMChanged window(matching);
    EXPECT_EQ(window.CurrentSystem(), QStringLiteral("01"));
    // At first the three four-digit accounts are listed; 100101 joins them after
    // RadioButton2Click, which makes four rows. No account has a match yet, so the first one is
    // red.
    ASSERT_EQ(window.AccountGrid()->rowCount(), 3);
    EXPECT_EQ(window.AccountGrid()->item(0, 0)->foreground().color(), QColor(Qt::red));
    window.CBKJZD()->setCurrentIndex(1);
    {
        ModalAnswerer answer([](QWidget*) {});
        window.btnAutoClick();
    }
    EXPECT_EQ(shownTexts().last(), QStringLiteral("科目已经完成配对，请查看处理结果，红色行为未配对成功！"));
    // Column 2 receives the standard code found for the account, and the row loses its red once it
    // is filled.
    EXPECT_EQ(window.AccountGrid()->item(0, 2)->text(), QStringLiteral("1001"));
    EXPECT_NE(window.AccountGrid()->item(0, 0)->foreground().color(), QColor(Qt::red));

    window.RadioButton2Click();
    ASSERT_EQ(window.AccountGrid()->rowCount(), 4);
    window.AccountGrid()->setCurrentCell(0, 0);  // 1001
    int sub = -1;
    // Looks for a standard account below the first level, that is with a code longer than four
    // digits. The last one found will do, since any of them differs in level from 1001.
    for (int r = 0; r < window.StandardGrid()->rowCount(); ++r)
        if (window.StandardGrid()->item(r, 0)->text().size() > 4)
            sub = r;
    // The selected standard may have no lower level accounts, so the other entry is tried before
    // giving up. Without such a row there would be no pair of different levels to refuse.
    if (sub < 0) {
        window.CBKJZD()->setCurrentIndex(0);
        for (int r = 0; r < window.StandardGrid()->rowCount(); ++r)
            if (window.StandardGrid()->item(r, 0)->text().size() > 4)
                sub = r;
    }
    ASSERT_GE(sub, 0);
    window.StandardGrid()->setCurrentCell(sub, 0);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    window.btnHandleClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("只能对同级科目进行配对！"));
}

// Taxpayers of the predecessor's database, held in memory.
class MemorySource : public PredecessorSource {
public:
    std::vector<QVariantMap> taxpayers;
    std::vector<QVariantMap> Taxpayers() override { return taxpayers; }
    // No settings and no return rows for any taxpayer, so the import has to manage with the
    // taxpayer's own data.
    std::vector<QVariantMap> Settings(const QString&) override { return {}; }
    std::vector<QVariantMap> ReturnRows(const QString&) override { return {}; }
};

// Makes a source from pairs of id and name. Date and ZGSWJG are the same for all of them; the 111
// comes back as the prefix of the exported file's name.
std::unique_ptr<MemorySource> memorySource(std::initializer_list<std::pair<const char*, const char*>> payers)
{
    auto source = std::make_unique<MemorySource>();
    for (const auto& [id, name] : payers)
        source->taxpayers.push_back({{QStringLiteral("NSRSBH"), QLatin1String(id)},
                                     {QStringLiteral("NSRMC"), QString::fromUtf8(name)},
                                     {QStringLiteral("CLRQ"), QStringLiteral("2001-01-01")},
                                     {QStringLiteral("ZGSWJG"), QStringLiteral("111")}});
    return source;
}

TEST_F(BookImportWindowsTest, PredecessorImportSkipsKnownTaxpayersAndExportsTheOthers)
{
    // The dialog asks this function whether a taxpayer number already belongs to an account here.
    // "-1" means it does not; A2 makes the second company a known one.
    TimportOldDataform dialog([](const QString& id) {
        return id == QLatin1String("110108000000002") ? QStringLiteral("A2") : QStringLiteral("-1");
    });
    // Handing over a source replaces connecting to a database. The list is not filled by this, so
    // LoadTaxpayerList has to follow.
    dialog.SetSource(memorySource({{"110108000000001", "甲公司"}, {"110108000000002", "乙公司"}}));
    dialog.LoadTaxpayerList();
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    dialog.btnImportClick();
    EXPECT_EQ(ZarnMessageBox::Shown().first().text,
              QStringLiteral("本系统已存在纳税人识别号为【110108000000002】的企业，纳税人识别号必须唯一, 该企业将不会导入!!!"));
    // The known company is unticked and passed over, and the import goes on with the rest: the
    // dialog still ends with Accepted, and one file is written.
    EXPECT_EQ(dialog.List()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString folder = TimportOldDataform::OutputFolder();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("111__甲公司(110108000000001).xml")});
    // The exported files hold taxpayer data, so neither the group nor other users may read the
    // folder.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The output folder comes from a static function and is shared by all these dialogs. A file
    // left in it would spoil the exact listing in the next test.
    QDir(folder).removeRecursively();
}

TEST_F(BookImportWindowsTest, PredecessorImportReadsARealDatabase)
{
    const QString folder = globals->InstallRoot + QStringLiteral("old-install");
    QDir().mkpath(folder);
    // Three tables with two companies. Only the first company has a settings row and a return row,
    // so the import meets both a company with records and one without.
    const QByteArray tables = R"({"JC_QYXX": {"columns": ["NSRSBH", "NSRMC", "CLRQ", "ZGSWJG"],
        "rows": [["110108000000001", "甲公司", "2001-01-01", "111"], ["110108000000002", "乙公司", "2002-02-02", "111"]]},
        "JC_BBSZ": {"columns": ["NSRSBH", "nd", "HDZSFS"], "rows": [["110108000000001", "2007", "3"]]},
        "SB_BBMX": {"columns": ["SBLSH", "NSRSBH", "C03"], "rows": [["200799FB06", "110108000000001", "2007"]]}})";
    RunOutsideTool(SystemPython(), {QStringLiteral(MDB_FIXTURES "/make_mdb.py"), folder + QStringLiteral("/QYSDS.mdb")},
                   tables);
    TimportOldDataform dialog([](const QString&) { return QStringLiteral("-1"); });
    dialog.edtPath()->setText(folder);
    // Showing the form does what the other tests do by hand: it adds the missing slash to the
    // path, opens the database found there and fills the list.
    dialog.FormShow();
    EXPECT_EQ(dialog.edtPath()->text(), folder + QLatin1Char('/'));
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1), QStringLiteral("乙公司"));
    dialog.btnImportClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString output = TimportOldDataform::OutputFolder();
    // The listing is sorted by name, and 乙 (U+4E59) comes before 甲 (U+7532), so the order differs
    // from that of the list in the dialog.
    EXPECT_EQ(QDir(output).entryList(QDir::Files),
              (QStringList{QStringLiteral("111__乙公司(110108000000002).xml"), QStringLiteral("111__甲公司(110108000000001).xml")}));
    QDir(output).removeRecursively();
}

TEST_F(BookImportWindowsTest, PredecessorImportChecksTheSelection)
{
    {
        TimportOldDataform dialog(nullptr);
        // This id has 14 digits, one fewer than the 15 required.
        dialog.SetSource(memorySource({{"11010800000001", "短号公司"}}));
        dialog.LoadTaxpayerList();
        dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog.btnImportClick();
        // A single row is checked for the user, then its id is too short.
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("旧版本系统的纳税人识别号错误，长度不能小于15位。"));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    {
        TimportOldDataform dialog(nullptr);
        // The source is empty and the list was never loaded, so the import has no rows to work on.
        dialog.SetSource(memorySource({}));
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog.btnImportClick();
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("没有可导入的企业信息"));
    }
    {
        TimportOldDataform dialog(nullptr);
        dialog.SetSource(memorySource({{"110108000000001", "甲"}, {"110108000000003", "丙"}}));
        dialog.LoadTaxpayerList();
        // With two rows the dialog cannot know which one is meant. Unlike the single row above,
        // nothing is ticked for the user, and the import stops with a request to choose.
        for (int i = 0; i < 2; ++i)
            dialog.List()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        dialog.btnImportClick();
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请先选择要导入的企业!"));
    }
    {
        // A database libmdb cannot read is refused, found whatever its case.
        const QString folder = globals->InstallRoot + QStringLiteral("old/");
        QDir().mkpath(folder);
        // The name is all upper case here, while the real database above ends in lower case .mdb.
        // On a file system that tells case apart, the search has to match both.
        QFile file(folder + QStringLiteral("QYSDS.MDB"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\0'));
        file.close();
        TimportOldDataform dialog(nullptr);
        dialog.edtPath()->setText(folder);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        EXPECT_FALSE(dialog.ConnectOldDatabase());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("连接旧版本数据库失败"));
    }
}

// With ZARN_SIDE_SHOTS set, every window of the page is saved as a picture.
TEST_F(BookImportWindowsTest, WindowsShots)
{
    importGood();
    // A second year from a workbook, so the page's picture shows a set from each kind of import.
    importWorkbook2011();
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    frame.resize(720, 320);
    frame.show();
    SaveShot(&frame, "bookimport-page");

    TImpDataForm dialog(*import, QStringLiteral("测试企业"));
    dialog.edtFileName()->setText(makePackage(QStringLiteral("shot"), kPackage, {kAllTables, QStringLiteral("tables.db"), QString()}));
    ASSERT_TRUE(dialog.LoadPackage());
    dialog.show();
    SaveShot(&dialog, "bookimport-package");

    TAccountMatching matching(*exp, *globals, ZarnSecrets::Current());
    TFormKMChanged km(matching);
    km.show();
    SaveShot(&km, "bookimport-matching");

    TYearBalanceForm balance(*exp);
    balance.AccountID = kAccount;
    balance.FiscalYear = QStringLiteral("2008");
    balance.setWindowTitle(QStringLiteral("企业台帐年度余额表【2008年度】"));
    // Showing the window loads its balances, so the account and the year are set before it and
    // LoadBalances is not called.
    balance.show();
    SaveShot(&balance, "bookimport-yearbalance");

    // The viewer works on the opened year folder. Its block ends before CloseYearFolders, so the
    // window is gone by the time its database is closed.
    ASSERT_TRUE(exp->OpenDatabaseAt(yearFolder(2008)));
    {
        TFromLookResult viewer(*exp->ExchangeDatabase());
        viewer.show();
        SaveShot(&viewer, "bookimport-viewer");
    }
    exp->CloseYearFolders();

    TListYearForm picker;
    picker.show();
    SaveShot(&picker, "bookimport-year");

    TimportOldDataform old(nullptr);
    old.SetSource(memorySource({{"110108000000001", "甲公司"}, {"110108000000002", "乙公司"}}));
    old.LoadTaxpayerList();
    old.show();
    SaveShot(&old, "bookimport-predecessor");

    TImportFinanceDataForm wizard;
    wizard.FillPreview({QStringLiteral("主表"), QStringLiteral("附表一")});
    wizard.show();
    SaveShot(&wizard, "bookimport-finance-page0");
    // The wizard stays the same window; the button turns it to its next page for the second
    // picture.
    wizard.btnNextClick();
    SaveShot(&wizard, "bookimport-finance-page1");
}

// One company's books: cash with a closing debit balance of `cash`.
std::vector<BalanceTableRow> booksWithCash(double cash)
{
    // amounts[4] is the closing debit: the yearly balance list shows it in column 7 and the fill
    // window under ColQMJF. A single row also means that ImportBalanceTable returns 1.
    BalanceTableRow row;
    row.kmdm = QStringLiteral("1001");
    row.kmmc = QStringLiteral("库存现金");
    row.amounts[4] = cash;
    return {row};
}

// A return of the account held by an editor, in whatever window: the
// record of held forms knows it by its file in the account's folder.
class HeldReturn {
public:
    // Creates the account's folder and a small file named like a return, then claims that file in
    // the shared record. The claim lasts as long as this object, so the scope it is declared in
    // decides how long the company's books are closed to imports.
    HeldReturn(const QString& accountFolder, qint32 formId)
    {
        QDir().mkpath(accountFolder);
        file_ = accountFolder + QStringLiteral("/QYSDSND_20180101_20181231_120000.zfd");
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly))
            f.write("form");
        f.close();
        OpenFormRecord::Instance().Claim(file_, formId, &holder_);
    }
    // Releases by holder and not by file name, so it needs the same holder address that Claim was
    // given.
    ~HeldReturn() { OpenFormRecord::Instance().Release(&holder_); }

private:
    QString file_;
    // Stands for the window that has the return open; the record is given nothing but its address.
    QObject holder_;
};

// Every road into the books is refused while a return of the company is
// open, whichever page or window starts it and whichever window holds the
// return, and nothing of the books changes; a return of another company
// refuses nothing.
TEST_F(BookImportWindowsTest, ImportsAreRefusedWhileAReturnOfTheCompanyIsOpen)
{
    const QString refusal = QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作");
    const QString package =
        makePackage(QStringLiteral("good"), kPackage, {kAllTables, QStringLiteral("tables.db"), QString()});
    const QString workbookPath = makeWorkbook(QStringLiteral("b.xls"), workbook());
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    // One way to start an import. The roads run one after another against the same books, which
    // must still be empty after each.
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"导入帐套 on the page", [&] { frame.Action("actImport")->trigger(); }},
        {"导入余额表 on the page", [&] { frame.Action("actImportXls")->trigger(); }},
        {"a workbook handed to the page", [&] { frame.ImpBalanceListXls(workbookPath); }},
        {"the package dialog",
         [&] {
             TImpDataForm dialog(*import, QStringLiteral("另一家公司"));
             dialog.edtFileName()->setText(package);
             // A failing ASSERT inside a lambda leaves the lambda and not the test, so the checks
             // in the loop below would still run.
             ASSERT_TRUE(dialog.LoadPackage());
             ZarnMessageBox::ClearLastShown();
             EXPECT_FALSE(dialog.ImportPackage());
         }},
        {"the package import itself",
         [&] {
             import->LoadPackage(package);
             EXPECT_THROW(import->ImportPackage(), TBookImportRefused);
             // The import itself throws and leaves the telling to its caller. The test shows the
             // text here so that the checks shared by all roads, one box with the refusal in it,
             // hold for this one too.
             ZarnMessageBox::Show(nullptr, refusal, QStringLiteral("提示"), ZarnMessageBox::Icon::Warning);
         }},
        {"the balance table import itself",
         [&] {
             EXPECT_THROW(import->ImportBalanceTable(booksWithCash(1), QStringLiteral("2012")), TBookImportRefused);
             ZarnMessageBox::Show(nullptr, refusal, QStringLiteral("提示"), ZarnMessageBox::Icon::Warning);
         }},
    };
    const QString accountFolder = QFileInfo(yearFolder(2012)).absolutePath();
    {
        // Held for the whole loop and released at the end of the block, so the imports after it
        // are free to go ahead.
        HeldReturn held(accountFolder, 4711);
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            ZarnMessageBox::ClearLastShown();
            ZarnFileDialog::ClearLastShown();
            {
                ModalAnswerer answer([](QWidget* modal) {
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        QTimer::singleShot(0, dialog, &QDialog::reject);
                });
                road.run();
            }
            ASSERT_FALSE(shownTexts().isEmpty());
            EXPECT_EQ(shownTexts().last(), refusal);
            // Exactly one box means that the refusal comes before any confirmation. Together with
            // the file dialog that never opened, it shows that the user is turned away before
            // having chosen anything.
            EXPECT_EQ(shownTexts().size(), 1) << shownTexts().join(u'|').toStdString();
            EXPECT_FALSE(ZarnFileDialog::LastShown());
            EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT")).toInt(), 0);
            EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_KMBalanceList")).toInt(), 0);
            EXPECT_FALSE(QFileInfo::exists(yearFolder(2008)));
            EXPECT_FALSE(QFileInfo::exists(yearFolder(2012)));
        }
    }
    // A return of another company refuses nothing.
    HeldReturn other(QFileInfo(yearFolder(2012, kOtherAccount)).absolutePath(), 4712);
    // An empty text means that nothing stands in the way. The claim on this company's return has
    // ended, and the one still held lies in another account's folder.
    EXPECT_EQ(import->OpenReturnRefusal(), QString());
    EXPECT_EQ(import->ImportBalanceTable(booksWithCash(1), QStringLiteral("2012")), 1);
    importGood();
    // Two sets: 2012 from the balance table and 2008 from the package.
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from t_Account_ZT")).toInt(), 2);
}

// The fill window, its rule history, the yearly balance list and the
// ledgers follow the books: a window that keeps balances forgets the
// replaced ones, an open one shows the new ones at once, and a ledger, which
// reads the year folder itself, closes.
TEST_F(BookImportWindowsTest, WindowsThatShowTheBooksFollowThem)
{
    const QString year = QStringLiteral("2011");
    import->ImportBalanceTable(booksWithCash(1236567.92), year);
    auto rule = TZarnBalanceRules(*exp).LoadRule(kAccount, 2011, 1, 0, QStringLiteral("G6"));
    workbook::Workbook book;
    book.addSheet(QStringLiteral("主表"));
    TValueForSelForm fill(*exp);
    const auto cash = [&fill] {
        const auto found = fill.Model()->findItems(QStringLiteral("1001"), Qt::MatchExactly, TValueForSelForm::ColKMDM);
        return found.isEmpty() ? QStringLiteral("<none>")
                               : fill.Model()->item(found.front()->row(), TValueForSelForm::ColQMJF)->text();
    };
    // The rule names the year and account whose balances are offered, so it is set before the
    // window is shown. The window gets a bare pointer; the rule still belongs to the test.
    fill.SetRule(rule.get());
    fill.SetWorkbook(&book);
    fill.show();
    EXPECT_EQ(cash(), QStringLiteral("1236567.92"));
    fill.hide();

    // Replaced while the window was hidden: it opens on the new books.
    import->ImportBalanceTable(booksWithCash(7656321.03), year);
    fill.show();
    EXPECT_EQ(cash(), QStringLiteral("7656321.03"));

    // Replaced while it is open: it shows the new books at once, as does
    // the yearly balance list.
    TYearBalanceForm balance(*exp);
    balance.AccountID = kAccount;
    balance.FiscalYear = year;
    balance.show();
    // The list groups thousands while the fill window shows plain digits, so the same balance is
    // expected in two forms.
    EXPECT_EQ(balance.grid()->item(0, 7)->text(), QStringLiteral("7,656,321.03"));
    import->ImportBalanceTable(booksWithCash(42.5), year);
    EXPECT_EQ(cash(), QStringLiteral("42.50"));
    EXPECT_EQ(balance.grid()->item(0, 7)->text(), QStringLiteral("42.50"));

    // Books of another year or company leave them as they are.
    import->ImportBalanceTable(booksWithCash(1), QStringLiteral("2010"));
    EXPECT_EQ(cash(), QStringLiteral("42.50"));
    EXPECT_EQ(balance.grid()->item(0, 7)->text(), QStringLiteral("42.50"));

    // Removed: nothing of them is offered.
    import->DeleteAccountSet(year);
    EXPECT_EQ(cash(), QStringLiteral("<none>"));
    EXPECT_EQ(balance.grid()->rowCount(), 0);
    fill.hide();
    // Detaches the window from the rule that the test owns, now that its books are gone and the
    // window is hidden.
    fill.SetRule(nullptr);

    // The ledger of a year folder closes when books change under it.
    importGood();
    ASSERT_TRUE(exp->OpenDatabaseAt(yearFolder(2008)));
    TFormCwzz ledger(exp->ExchangeDatabase(), *globals);
    // The ledger does not follow the books by itself; it has to be given the object that announces
    // changes.
    ledger.FollowBooks(&exp->Books());
    ledger.show();
    ASSERT_TRUE(ledger.isVisible());
    import->ImportBalanceTable(booksWithCash(1), year);
    // The ledger stands on 2008 and the import replaced 2011, so a change to another year is
    // enough to close it. This differs from the balance windows, which stay as they are when a
    // different year changes.
    EXPECT_FALSE(ledger.isVisible());
    EXPECT_EQ(ledger.result(), QDialog::Rejected);
}

} // namespace
