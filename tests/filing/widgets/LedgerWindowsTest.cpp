// The general ledger, detail ledger and voucher windows offscreen over
// fixture year folders, the ways into them, and the statement export read
// back by openpyxl and LibreOffice.
#include "BoxCloser.h"
#include "OutsideTool.h"
#include "SideWindowsShots.h"
#include "FilingClasses.h"
#include "TFormCwmxz.h"
#include "TFormCwpzxx.h"
#include "TFormCwzz.h"
#include "TValueForSelForm.h"
#include "TYearBalanceForm.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TexpDataFrame.h"
#include "YearFolderFixture.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Hands every modal window that opens while it lives (message boxes
// excepted) to `handler` from the window's own event loop, then closes it.
class ModalHandler {
public:
    // The timer polls for the active modal window, because the code under test blocks in the
    // window's own event loop and only events can reach it there. The object must live until the
    // blocking call has returned, since both lambdas use it.
    explicit ModalHandler(std::function<void(QDialog*)> handler) : handler_(std::move(handler))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A window stays active for many ticks, and becomes active again when a window opened
            // from it closes, so each is handled once. The guarded pointers turn null when a
            // window dies, so a later window at the same address is not mistaken for it.
            if (!modal || seen_.contains(modal))
                return;
            seen_ << modal;
            // The modal window is the context of the call, so nothing runs if it is destroyed
            // first. The call leaves the timer's slot before the handler starts, and the handler
            // may open a further modal window, which the timer then catches as well.
            QTimer::singleShot(0, modal, [this, modal] {
                handler_(modal);
                // Runs even when an ASSERT in the handler fails, since that leaves only the
                // handler. Without it the window would never close and the test would hang.
                modal->reject();
            });
        });
        timer_.start(10);
    }

private:
    std::function<void(QDialog*)> handler_;
    QTimer timer_;
    QList<QPointer<QDialog>> seen_;
};

QString cell(QTableWidget* grid, int row, int column)
{
    // A cell without an item reads as empty text, so the tests do not tell the two apart.
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Each test works on one year folder with two periods. The tests change its data through db, while
// the windows read it through the exchange database that open() returns.
class LedgerWindowsTest : public YearFolderFixture {
protected:
    void SetUp() override
    {
        YearFolderFixture::SetUp();
        ZarnMessageBox::ClearLastShown();
        db = &makeYearFolder(2008);
        // The balances carry over from period to period: 1001 goes 500 + 100 = 600 and 600 + 50 =
        // 650, and 1002 goes 1000 - 30.5 = 969.5. Credit balances are negative, as in 3121 with
        // -300. Account 5101 has no balance row at all, and 5401 has one only in period 2. 100101
        // repeats the figures of 1001 as its sub-account, so adding both would count the money
        // twice.
        db->executeScript(QStringLiteral(
            "update t_Account_ZT set CompanyName = '测试企业';\n"
            "insert into t_Account_KM(KMDM, KMMC, BZKMDM) values('1001', '现金', '1001'), ('100101', '人民币', '1001'),"
            "('1002', '银行存款', '1002'), ('3121', '盈余公积', '3121'), ('312103', '法定公益金', '312103'),"
            "('5101', '主营业务收入', '5101'), ('5401', '主营业务成本', '5401');\n"
            "insert into t_YearBalance_Init(KMDM, FPeriod, InitBalance, FDebit, FCredit, FYtdDebit, FYtdCredit, FEndBal)"
            " values('1001', 1, 500, 100, 0, 100, 0, 600), ('1001', 2, 600, 50, 0, 150, 0, 650),"
            "('100101', 1, 500, 100, 0, 100, 0, 600), ('100101', 2, 600, 50, 0, 150, 0, 650),"
            "('1002', 1, 1000, 0, 30.5, 0, 30.5, 969.5), ('1002', 2, 969.5, 0, 0, 0, 30.5, 969.5),"
            "('3121', 1, -300, 0, 0, 0, 0, -300), ('3121', 2, -300, 0, 0, 0, 0, -300),"
            "('312103', 1, -120, 0, 0, 0, 0, -120), ('312103', 2, -120, 0, 0, 0, 0, -120),"
            "('5401', 2, 0, 70, 0, 70, 0, 0);\n"
            "insert into t_Account_PZ(KMDM, pzrq, pztype, pzbh, accessory, digest, debitJE, creditJE, AccPeriod, "
            "PzMonth, FPreparer, xh) values"
            "('1001', '2008-01-05', '记', '1', 1, '提现', 100, 0, 1, '1', '张三', 1),"
            "('1002', '2008-01-05', '记', '1', 1, '提现', 0, 100, 1, '1', '张三', 2),"
            "('1001', '2008-02-03', '记', '4', 0, '零行', 0, 0, 2, '2', '李四', 1),"
            "('1001', '2008-02-09', '记', '5', 0, '收款', 50, 0, 2, '2', '李四', 1);\n"));
        // The local list of account sets of the page.
        tabledb::Query set(dm->Database(), QStringLiteral("insert into t_Account_ZT(AccountID, ZTID, ZTName, "
                                                          "FiscalYear) values(:a, '1', '帐套', 2008)"));
        set.bind(QStringLiteral("a"), kAccount).exec();
        templatePath = root.path() + QStringLiteral("bin/kjzdb");
        // A copy is put where the export looks for its template, so a test can rename or damage it
        // without touching the original.
        QFile::copy(QStringLiteral(STATEMENT_TEMPLATE), templatePath);
    }
    void TearDown() override
    {
        // The record of shown boxes is shared by the whole program, so it is cleared to keep one
        // test's messages out of the next.
        ZarnMessageBox::ClearLastShown();
        YearFolderFixture::TearDown();
    }

    tabledb::Database& open()
    {
        // Opens the folder anew at each call and returns the one exchange database. EXPECT is used
        // because the function returns a reference, which ASSERT does not allow.
        EXPECT_TRUE(exp->OpenDatabaseAt(yearFolder(2008)));
        return *exp->ExchangeDatabase();
    }

    // Exports with the next save-dialog answer `name`; the messages shown.
    QStringList exportAs(TFormCwzz& window, const QString& name)
    {
        // The record is cleared first so that the result holds only this export's messages, in the
        // order shown. An empty name stands for a cancelled dialog. The closer must live through
        // the click, which returns only after its boxes are gone.
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(name);
        BoxCloser closer;
        window.btnExcelClick();
        QStringList texts;
        for (const auto& record : ZarnMessageBox::Shown())
            texts << record.text;
        return texts;
    }

    tabledb::Database* db = nullptr;
    QString templatePath;
};

TEST_F(LedgerWindowsTest, GeneralLedgerShowsTheEndPeriodsAccounts)
{
    TFormCwzz window(&open(), *globals);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("财务总账"));
    EXPECT_EQ(window.Label1()->text(), QStringLiteral("会计年度：2008"));
    EXPECT_EQ(window.cbbBgnFPeriod()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(window.cbbEndFPeriod()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(window.cbbEndFPeriod()->count(), 2);
    window.show();
    QTableWidget* grid = window.grid();
    // Seven accounts are named in the fixture but 5101 has no balance, which leaves six rows in
    // code order: 1001, 100101, 1002, 3121, 312103 and 5401.
    ASSERT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(grid->horizontalHeaderItem(TFormCwzz::ColQCJF)->text(), QStringLiteral("借方"));
    EXPECT_EQ(grid->columnWidth(TFormCwzz::ColKMMC), 120);
    // For periods 1 to 2 the first amount is the debit of the begin period, 100, not the opening
    // balance of 500. The next pair shows 150 up to the end period, and the last pair the end
    // balance of 650. A zero side is left empty.
    const QStringList first = {QStringLiteral("1"), QStringLiteral("1001"), QStringLiteral("现金"),
                               QStringLiteral("100.00"), QString(), QStringLiteral("150.00"), QString(),
                               QStringLiteral("650.00"), QString()};
    for (int c = 0; c < TFormCwzz::ColumnCount; ++c)
        EXPECT_EQ(cell(grid, 0, c), first[c]) << c;
    EXPECT_EQ(cell(grid, 2, TFormCwzz::ColQCDF), QStringLiteral("30.50"));
    // The stored end balance is -300. The sign decides the column, so it appears as a positive
    // 300.00 on the credit side.
    EXPECT_EQ(cell(grid, 3, TFormCwzz::ColQMDF), QStringLiteral("300.00"));
    // 5401 has a row in period 2 only and is still listed, because the accounts are taken from the
    // end period.
    EXPECT_EQ(cell(grid, 5, TFormCwzz::ColKMDM), QStringLiteral("5401"));
    EXPECT_EQ(cell(grid, 5, TFormCwzz::ColXH), QStringLiteral("6"));

    // A reversed range is refused and leaves the grid; an equal one rebuilds.
    window.cbbBgnFPeriod()->setCurrentIndex(1);
    window.cbbEndFPeriod()->setCurrentIndex(0);
    // The warning opens inside the click, so its answer must be waiting. Afterwards the grid still
    // has its six rows, as the refusal comes before any rebuilding.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    window.btnSelectClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("结束期间不能小于开始期间"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
    EXPECT_EQ(grid->rowCount(), 6);
    window.cbbEndFPeriod()->setCurrentIndex(1);
    window.btnSelectClick();
    ASSERT_EQ(grid->rowCount(), 6);
    // With the range 2 to 2 the first amount is the debit of period 2, so 100.00 becomes 50.00.
    // The row numbers start again at 1 instead of running on.
    EXPECT_EQ(cell(grid, 0, TFormCwzz::ColQCJF), QStringLiteral("50.00"));
    EXPECT_EQ(cell(grid, 0, TFormCwzz::ColXH), QStringLiteral("1"));
}

// A set without balance rows opens empty and says why; its statement
// export says so before any file dialog.
TEST_F(LedgerWindowsTest, FolderWithoutBalanceRowsOpensEmptyAndSaysSo)
{
    // The rows are deleted before the window is created, because the constructor already fills the
    // period lists from them.
    db->executeScript(QStringLiteral("delete from t_YearBalance_Init;"));
    TFormCwzz window(&open(), *globals);
    window.show();
    EXPECT_EQ(window.cbbBgnFPeriod()->count(), 0);
    EXPECT_EQ(window.grid()->rowCount(), 0);
    EXPECT_TRUE(window.Label1()->text().contains(TFormCwzz::NoBalancesText())) << window.Label1()->text().toStdString();
    // With empty lists there is no range to compare, so the button must return quietly instead of
    // warning about the order of the periods.
    window.btnSelectClick();
    EXPECT_FALSE(ZarnMessageBox::LastShown());

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("报表.xlsx"));
    ZarnFileDialog::ClearLastShown();
    EXPECT_EQ(exportAs(window, file), QStringList{TFormCwzz::NoBalancesText()});
    EXPECT_FALSE(ZarnFileDialog::LastShown());
    EXPECT_FALSE(QFileInfo::exists(file));
    // The file dialog never opened, so the name exportAs had prepared is still waiting. It is
    // dropped here, or the next dialog in another test would take it.
    ZarnFileDialog::SetNextNames({});
}

// A figure or text cut to its column's width ("9,…", "100,000,000,5…")
// shows whole as the cell's tooltip, in every window of the books.
TEST_F(LedgerWindowsTest, EveryCellShowsItsWholeTextAsTooltip)
{
    // Checks every cell that has text and returns how many there were. The callers require more
    // than zero, since an empty grid would otherwise pass without a single comparison.
    const auto wholeTips = [](QTableWidget* grid) {
        int shown = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                EXPECT_EQ(item->toolTip(), item->text()) << r << "," << c;
                ++shown;
            }
        }
        return shown;
    };
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    // The figures are changed after the balance list has been built, because the update needs the
    // row of 1001 to exist. 100000000.5 has to appear as 100,000,000.50, long enough to be cut in
    // a narrow column.
    exp->Execute(QStringLiteral("update t_KMBalanceList set QMJF = 100000000.5, LJJF = 9876543210123.45 where "
                                "KMDM = '1001'"),
                 {});
    {
        TYearBalanceForm balance(*exp);
        balance.AccountID = kAccount;
        balance.FiscalYear = QStringLiteral("2008");
        balance.LoadBalances();
        ASSERT_GT(wholeTips(balance.grid()), 0);
        const QList<QTableWidgetItem*> big =
            balance.grid()->findItems(QStringLiteral("100,000,000.50"), Qt::MatchExactly);
        ASSERT_EQ(big.size(), 1);
        EXPECT_EQ(big.front()->toolTip(), QStringLiteral("100,000,000.50"));
        EXPECT_EQ(balance.grid()->findItems(QStringLiteral("9,876,543,210,123.45"), Qt::MatchExactly).size(), 1);
    }
    tabledb::Database& folder = open();
    TFormCwzz general(&folder, *globals);
    general.show();
    ASSERT_GT(general.grid()->rowCount(), 0);
    // Starts after the running number and skips cells without an item, since amounts of zero are
    // left empty.
    for (int c = TFormCwzz::ColKMDM; c < TFormCwzz::ColumnCount; ++c)
        if (QTableWidgetItem* item = general.grid()->item(0, c))
            EXPECT_EQ(item->toolTip(), item->text()) << c;

    TFormCwpzxx voucher(folder);
    voucher.Fill(QStringLiteral("1"), QDate(2008, 1, 5));
    ASSERT_GT(voucher.grid()->rowCount(), 0);
    EXPECT_EQ(voucher.grid()->item(0, TFormCwpzxx::ColJFJE)->toolTip(), QStringLiteral("100.00"));

    bool sawLedger = false;
    // The detail ledger uses a model instead of cell items, so its tooltip is read through the
    // role. It opens modally, which means the checks can only run from the handler while
    // ShowDetailLedger is waiting.
    ModalHandler handler([&](QDialog* modal) {
        auto* ledger = qobject_cast<TFormCwmxz*>(modal);
        ASSERT_TRUE(ledger);
        sawLedger = true;
        const QModelIndex amount = ledger->grid()->model()->index(0, TFormCwmxz::ColJFFS);
        EXPECT_EQ(amount.data(Qt::ToolTipRole).toString(), amount.data().toString());
        EXPECT_FALSE(amount.data().toString().isEmpty());
    });
    EXPECT_TRUE(TFormCwmxz::ShowDetailLedger(folder, QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("2")));
    // The handler's checks count only if it was called, and a window that never opened would fail
    // none of them.
    EXPECT_TRUE(sawLedger);
}

// 查看凭证 on a line whose date or number cannot find a voucher says why.
TEST_F(LedgerWindowsTest, AVoucherLineThatCannotBeFoundSaysWhy)
{
    // The first date has the usual form but a month 13 and a day 45, the second is no date at all.
    // Both lines must still be listed in the ledger, so that the user can ask for their voucher
    // and be told what is wrong.
    db->executeScript(QStringLiteral(
        "insert into t_Account_PZ(KMDM, pzrq, pztype, pzbh, digest, debitJE, creditJE, AccPeriod, PzMonth, xh) values"
        "('1002', '2008-13-45', '记', '7', '错日', 5, 0, 2, '2', 1),"
        "('1002', 'abc', '记', '8', '坏日', 6, 0, 2, '2', 1);"));
    tabledb::Database& folder = open();
    QStringList said;
    ModalHandler handler([&](QDialog* modal) {
        auto* ledger = qobject_cast<TFormCwmxz*>(modal);
        ASSERT_TRUE(ledger);
        QTableView* grid = ledger->grid();
        for (int row = 0; row < int(ledger->Lines().size()); ++row) {
            const DetailLedgerLine& line = ledger->Lines()[std::size_t(row)];
            if (line.digest != QStringLiteral("错日") && line.digest != QStringLiteral("坏日"))
                continue;
            // The button acts on the current row, so the cell has to be selected before each
            // click.
            grid->setCurrentIndex(grid->model()->index(row, TFormCwmxz::ColAct));
            ZarnMessageBox::ClearLastShown();
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
            ledger->ActPropertiesButtonClick();
            // An empty text is stored when no box appeared, so a silent click shows up in the
            // comparison as a missing message.
            said << (ZarnMessageBox::LastShown() ? ZarnMessageBox::LastShown()->text : QString());
        }
    });
    EXPECT_TRUE(TFormCwmxz::ShowDetailLedger(folder, QStringLiteral("1002"), QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(said, (QStringList{QStringLiteral("该行的凭证日期“2008-13-45”不是有效的日期，无法查看凭证。"),
                                 QStringLiteral("该行的凭证日期“abc”不是有效的日期，无法查看凭证。")}));
}

TEST_F(LedgerWindowsTest, DoubleClickOpensTheDetailLedgerForTheListsRange)
{
    TFormCwzz window(&open(), *globals);
    window.show();
    // The lists' current texts count, not those of the last build.
    window.cbbBgnFPeriod()->setCurrentIndex(1);
    QStringList seen;
    {
        ModalHandler handler([&](QDialog* modal) {
            auto* ledger = qobject_cast<TFormCwmxz*>(modal);
            ASSERT_TRUE(ledger);
            seen << ledger->Label1()->text();
            for (const DetailLedgerLine& line : ledger->Lines())
                seen << line.number + QLatin1Char('|') + line.digest + QLatin1Char('|') + line.balance;
        });
        emit window.grid()->cellDoubleClicked(0, TFormCwzz::ColKMMC);
    }
    // The balance counts from zero inside the range: voucher 4 has no amount and gives 0.00,
    // voucher 5 adds 50 and gives 50.00. Neither the 600 brought forward nor January's 100 is
    // included, and a line without amounts is still listed.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("科目代码：1001"), QStringLiteral("记-4|零行|0.00"),
                                 QStringLiteral("记-5|收款|50.00"), QStringLiteral("|本期合计|50.00"),
                                 QStringLiteral("|本年合计|50.00")}));
}

TEST_F(LedgerWindowsTest, DetailLedgerShowsAVoucherWithItsCapitals)
{
    tabledb::Database& folder = open();
    QStringList voucher;
    bool sawLedger = false;
    // The handler serves two nested windows. The ledger is handled first, and the click inside it
    // opens the voucher, which the same handler receives before the ledger's branch has finished.
    ModalHandler handler([&](QDialog* modal) {
        if (auto* ledger = qobject_cast<TFormCwmxz*>(modal)) {
            sawLedger = true;
            QTableView* grid = ledger->grid();
            EXPECT_EQ(grid->model()->index(0, TFormCwmxz::ColAct).data().toString(), QStringLiteral("查看凭证"));
            // January has one line for 1001, so row 0 is that voucher and rows 1 and 2 are its
            // totals. A total has a running number, here 3, but no voucher number.
            EXPECT_EQ(grid->model()->index(2, TFormCwmxz::ColXH).data().toInt(), 3);
            EXPECT_TRUE(grid->model()->index(2, TFormCwmxz::ColPZBH).data().toString().isEmpty());
            // A total line's button does nothing; a voucher line's opens it.
            grid->setCurrentIndex(grid->model()->index(2, TFormCwmxz::ColAct));
            // If this click opened a voucher after all, its fields would be added to the list and
            // the comparison at the end would fail.
            ledger->ActPropertiesButtonClick();
            // The button of the first line, clicked as the user does.
            const QRect button = grid->visualRect(grid->model()->index(0, TFormCwmxz::ColAct));
            // The point is in the viewport's coordinates, as visualRect returns them, so the click
            // must be sent to the viewport and not to the table itself.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, button.center());
        } else if (auto* window = qobject_cast<TFormCwpzxx*>(modal)) {
            for (const char* name : {"Edpzrq", "Edaccessory", "Edpztype", "EdAccPeriod", "Edpzbh", "edtFPreparer"})
                voucher << window->Field(name)->text();
            QTableWidget* grid = window->grid();
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < TFormCwpzxx::ColumnCount; ++c)
                    row << cell(grid, r, c);
                voucher << row.join(QLatin1Char('|'));
            }
        }
    });
    EXPECT_TRUE(TFormCwmxz::ShowDetailLedger(folder, QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_TRUE(sawLedger);
    // The six fields come first, then the grid: two entry lines, an empty line and the total. In
    // the total row the account column holds the amount in capitals, 壹佰圆整 for 100.00.
    EXPECT_EQ(voucher, (QStringList{QStringLiteral("2008-01-05"), QStringLiteral("1"), QStringLiteral("记"),
                                    QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("张三"),
                                    QStringLiteral("1|提现|1001-现金|100.00|"),
                                    QStringLiteral("2|提现|1002-银行存款||100.00"), QStringLiteral("3||||"),
                                    QStringLiteral("4|合计|壹佰圆整|100.00|100.00")}));
}

TEST_F(LedgerWindowsTest, VoucherWithoutDebitShowsNoCapitals)
{
    TFormCwpzxx window(open());
    // Voucher 4 has one line with both amounts zero. The grid gets 1 + 1 + 1 = 3 rows, so the
    // total is row 2, and neither an amount nor capitals for zero may stand in it.
    window.Fill(QStringLiteral("4"), QDate(2008, 2, 3));
    QTableWidget* grid = window.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(cell(grid, 2, TFormCwpzxx::ColDigest), QStringLiteral("合计"));
    EXPECT_TRUE(cell(grid, 2, TFormCwpzxx::ColKJKM).isEmpty());
    EXPECT_TRUE(cell(grid, 2, TFormCwpzxx::ColJFJE).isEmpty());
}

TEST_F(LedgerWindowsTest, NoVoucherLineSaysSo)
{
    db->executeScript(QStringLiteral("delete from t_Account_PZ;"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // Without any line the call returns false after a message and opens no window, which is why no
    // ModalHandler is needed here.
    EXPECT_FALSE(TFormCwmxz::ShowDetailLedger(open(), QStringLiteral("1001"), QStringLiteral("1"),
                                              QStringLiteral("12")));
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("没有明细账记录"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("提示"));
    // A period that is no number is reported, not thrown.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(TFormCwmxz::ShowDetailLedger(open(), QStringLiteral("1001"), QStringLiteral("x"),
                                              QStringLiteral("12")));
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Error);
}

// The three ways into the detail ledger besides the general ledger.
TEST_F(LedgerWindowsTest, PageYearlyBalanceAndFillWindowOpenTheLedgers)
{
    QStringList opened;
    // Records one text for each window, so the final list shows which window opened and in what
    // order. The general ledger adds its row count, which gives 财务总账6.
    ModalHandler handler([&](QDialog* modal) {
        if (auto* ledger = qobject_cast<TFormCwmxz*>(modal))
            opened << ledger->Label1()->text();
        else if (auto* general = qobject_cast<TFormCwzz*>(modal))
            opened << general->windowTitle() + QString::number(general->grid()->rowCount());
    });

    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    ASSERT_TRUE(frame.Action("actZZ")->isEnabled());
    frame.Action("actZZ")->trigger();

    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    TYearBalanceForm balance(*exp);
    balance.AccountID = kAccount;
    balance.FiscalYear = QStringLiteral("2008");
    balance.LoadBalances();
    ASSERT_GT(balance.grid()->rowCount(), 2);
    // The buttons sit in column 9, and row 2 is account 1002, after 1001 and its sub-account
    // 100101. The row count is asserted before, as a missing row would have no button to click.
    auto* button = qobject_cast<QPushButton*>(balance.grid()->cellWidget(2, 9));
    ASSERT_TRUE(button && button->isEnabled());
    button->click();

    // The registration supplies the default detail-ledger callback, so it must come before the
    // fill window is created; the next check confirms that the window has it.
    RegisterFilingClasses();
    TValueForSelForm fill(*exp);
    ASSERT_TRUE(fill.OnDetailLedger);
    ASSERT_TRUE(exp->OpenDatabaseAt(yearFolder(2008)));
    fill.OnDetailLedger(QStringLiteral("1001"), 1, 2);
    // The default is shared by all fill windows of the program, so it is removed again before
    // other tests create one.
    TValueForSelForm::SetDefaultDetailLedger({});

    EXPECT_EQ(opened, (QStringList{QStringLiteral("财务总账6"), QStringLiteral("科目代码：1002"),
                                   QStringLiteral("科目代码：1001")}));
}

TEST_F(LedgerWindowsTest, FoldersWithoutDetailsOpenNoLedger)
{
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    // The balance list is built before the table is dropped, so the balance window still has rows
    // to act on. What is missing is only the detailed data, and both ways in have to notice this
    // before opening a ledger.
    db->executeScript(QStringLiteral("drop table t_SetTableShow;"));
    TexpDataFrame frame(nullptr, exp.get(), globals.get());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    frame.Action("actZZ")->trigger();
    TYearBalanceForm balance(*exp);
    balance.AccountID = kAccount;
    balance.FiscalYear = QStringLiteral("2008");
    balance.LoadBalances();
    // The button takes the account from the current row, so a cell must be selected first.
    balance.grid()->setCurrentCell(0, 1);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    balance.EXPropertiesButtonClick();
    const auto shown = ZarnMessageBox::Shown();
    ASSERT_EQ(shown.size(), 2);
    for (const auto& record : shown)
        EXPECT_EQ(record.text, QStringLiteral("当前没有企业详细财务数据"));
}

// Reads both worksheets of a written workbook as {cell: value} through
// openpyxl.
QJsonObject readBack(const QString& path)
{
    // The keys look like "1!B3", with the sheets counted from 1. Formulas come back as their text
    // and not as results, and blank cells are left out, so a test can use contains() to see
    // whether a cell was written.
    const QByteArray json = RunOutsideTool(
        SystemPython(),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, openpyxl\n"
                        "wb = openpyxl.load_workbook(sys.argv[1])\n"
                        "out = {}\n"
                        "for n, ws in enumerate(wb.worksheets[:2], 1):\n"
                        "    for row in ws.iter_rows():\n"
                        "        for c in row:\n"
                        "            if c.value is not None: out['%d!%s' % (n, c.coordinate)] = c.value\n"
                        "print(json.dumps(out))\n"),
         path});
    return QJsonDocument::fromJson(json).object();
}

TEST_F(LedgerWindowsTest, ExportFillsACopyOfTheTemplate)
{
    TFormCwzz window(&open(), *globals);
    QTemporaryDir out;
    // The name has no extension on purpose: the export has to add ".xlsx" itself.
    const QString target = out.filePath(QStringLiteral("report"));
    EXPECT_EQ(exportAs(window, target), QStringList{QStringLiteral("财务报表导出成功")});
    ASSERT_EQ(ZarnFileDialog::LastShown()->folder, QStringLiteral("测试企业-会计制度报表"));
    ASSERT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("Excel文件(*.xlsx)"));
    ASSERT_TRUE(QFileInfo::exists(target + QStringLiteral(".xlsx")));
    const QJsonObject cells = readBack(target + QStringLiteral(".xlsx"));
    // The range runs from the first day of period 1 to the last day of period 2, and 2008 is a
    // leap year, so it ends on 29 February.
    EXPECT_EQ(cells[QStringLiteral("1!B3")].toString(), QStringLiteral("2008年1月01日 至 2008年2月29日"));
    EXPECT_EQ(cells[QStringLiteral("1!B5")].toString(), QStringLiteral("纳税人名称：测试企业"));
    EXPECT_EQ(cells[QStringLiteral("2!B3")].toString(), QStringLiteral("2008年1月01日 至 2008年2月29日"));
    // 100101 is matched to 1001 at the second level: not counted twice.
    EXPECT_EQ(cells[QStringLiteral("1!D8")].toDouble(), 1500.0);
    EXPECT_EQ(cells[QStringLiteral("1!E8")].toDouble(), 1619.5);
    EXPECT_EQ(cells[QStringLiteral("1!H41")].toDouble(), -120.0);  // 312103 enters at any level
    EXPECT_EQ(cells[QStringLiteral("1!H40")].toDouble(), -300.0);
    EXPECT_FALSE(cells.contains(QStringLiteral("1!D9")));  // zero keeps the template's blank
    EXPECT_EQ(cells[QStringLiteral("1!B8")].toString(), QStringLiteral("货币资金"));
    // Formulas of the template must survive the filling, since the totals are calculated by the
    // program that opens the workbook.
    EXPECT_EQ(cells[QStringLiteral("1!D21")].toString(), QStringLiteral("=SUM(D8:D20)"));
    // The 70 is the debit of 5401 in period 2. On this sheet an income line without postings holds
    // zero, while the balance sheet leaves such a cell blank.
    EXPECT_EQ(cells[QStringLiteral("2!D8")].toDouble(), 70.0);
    EXPECT_EQ(cells[QStringLiteral("2!D7")].toDouble(), 0.0);  // income line without postings
    EXPECT_TRUE(cells.contains(QStringLiteral("2!E21")));

    // The name rules: ".xlsx" appended unless the name holds it in any case.
    for (const char* name : {"report.XLSX", "a.xlsx.bak"}) {
        SCOPED_TRACE(name);
        const QString path = out.filePath(QLatin1String(name));
        EXPECT_EQ(exportAs(window, path), QStringList{QStringLiteral("财务报表导出成功")});
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // A cancelled dialog writes nothing.
    EXPECT_TRUE(exportAs(window, QString()).isEmpty());

    // LibreOffice opens the copy and its totals add the written figures.
    const QString profile = QStringLiteral("file://") + out.filePath(QStringLiteral("profile"));
    RunOutsideTool(QStringLiteral("soffice"),
                   {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                    QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                    QStringLiteral("--outdir"), out.filePath(QStringLiteral("csv")), target + QStringLiteral(".xlsx")},
                   {}, 120000);
    // The conversion writes one file for each sheet, named after the workbook and the sheet. Lines
    // are split at each comma without regard to quotes, so a comma inside a cell's text would
    // shift the columns after it.
    auto sheet = [&](const QString& name) {
        QFile csv(out.filePath(QStringLiteral("csv/report-%1.csv").arg(name)));
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
        QList<QStringList> rows;
        for (const QByteArray& line : csv.readAll().split('\n'))
            rows << QString::fromUtf8(line).trimmed().split(QLatin1Char(','));
        return rows;
    };
    const auto balance = sheet(QStringLiteral("资产负债表"));
    ASSERT_GT(balance.size(), 44);
    // Rows and columns count from 1 as in the sheet, so (21, 4) is cell D21. A line that is too
    // short gives 0, but the row itself must exist, which the size checks before each use make
    // sure of.
    auto number = [](const QList<QStringList>& rows, int row, int column) {
        const QStringList& r = rows[row - 1];
        return column - 1 < r.size() ? QString(r[column - 1]).remove(QLatin1Char('"')).toDouble() : 0.0;
    };
    // The totals repeat the written figures: D21 adds D8 to D20 and gives 1500. Row 43 gives -300
    // and not -420, because the -120 of 312103 is already contained in 3121.
    EXPECT_EQ(number(balance, 21, 4), 1500.0);
    EXPECT_EQ(number(balance, 21, 5), 1619.5);
    EXPECT_EQ(number(balance, 44, 5), 1619.5);
    EXPECT_EQ(number(balance, 43, 8), -300.0);  // the welfare fund is part of row 40, not added again
    const auto income = sheet(QStringLiteral("利润表"));
    ASSERT_GT(income.size(), 21);
    // The only posting is a cost of 70 without income, so the result is 0 - 70 = -70 and stays so
    // down to the last line.
    EXPECT_EQ(number(income, 10, 4), -70.0);
    EXPECT_EQ(number(income, 22, 5), -70.0);
}

TEST_F(LedgerWindowsTest, ExportRefusesWhatItCannotWrite)
{
    TFormCwzz window(&open(), *globals);
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("report.xlsx"));

    // An existing file: Cancel keeps it; a lock file beside it refuses.
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Cancel);
    EXPECT_EQ(exportAs(window, target), QStringList{QStringLiteral("保存目录下已有同名文件存在，确定覆盖？")});
    // Asked once: the file dialog leaves the question to the export.
    ASSERT_TRUE(ZarnFileDialog::LastShown());
    EXPECT_FALSE(ZarnFileDialog::LastShown()->confirmsOverwrite);
    // This is the name LibreOffice gives its lock file for an open document. An empty one is
    // enough, so its mere presence must stop the export, and only after the user has agreed to
    // overwrite.
    QFile lock(out.filePath(QStringLiteral(".~lock.report.xlsx#")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_EQ(exportAs(window, target),
              (QStringList{QStringLiteral("保存目录下已有同名文件存在，确定覆盖？"),
                           QStringLiteral("要覆盖的文件已被打开，无法覆盖，请先关闭文件！")}));
    lock.remove();
    // The three bytes of "old" are still there, so neither the cancelled nor the refused export
    // has touched the file.
    EXPECT_EQ(existing.size(), 3);

    // A missing or damaged template is named and writes no file.
    QFile::remove(target);
    QFile::rename(templatePath, templatePath + QStringLiteral(".away"));
    QStringList shown = exportAs(window, target);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("kjzdb"))) << shown[0].toStdString();
    QFile damaged(templatePath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The bytes begin like a ZIP archive, as a real workbook does, so checking the first bytes
    // alone would not find the damage.
    damaged.write("PK\x03\x04 not a workbook");
    damaged.close();
    shown = exportAs(window, target);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("已损坏"))) << shown[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // The lock file and the old target were removed above, so any file found now, hidden ones
    // included, would come from a failed export.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // An empty fiscal year: a message and no dialog.
    db->executeScript(QStringLiteral("update t_Account_ZT set FiscalYear = NULL;"));
    // A new window is created after the year has been cleared, so that it works with the changed
    // data and not with what the first window read.
    TFormCwzz noYear(exp->ExchangeDatabase(), *globals);
    ZarnFileDialog::ClearLastShown();
    EXPECT_EQ(exportAs(noYear, target), QStringList{QStringLiteral("帐套没有会计年度，无法导出财务报表")});
    EXPECT_FALSE(QFileInfo::exists(target));
}

// A lock another process holds on the file, as a record lock or a whole-file
// lock, marks it as in use.
TEST(CheckFileNotInUseTest, SeesLocksOfOtherProcesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.xlsx"));
    // The result is true when the file is in use and false otherwise. A file that does not exist
    // counts as not in use, and so does one that nobody has locked.
    EXPECT_FALSE(TFormCwzz::CheckFileNotInUse(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    EXPECT_FALSE(TFormCwzz::CheckFileNotInUse(path));
    // The two calls take different kinds of lock, and on Linux a test for one does not see the
    // other, so both are tried. The holder is a separate process because record locks never
    // conflict within the process that owns them.
    for (const char* call : {"fcntl.lockf(f, fcntl.LOCK_EX)", "fcntl.flock(f, fcntl.LOCK_EX)"}) {
        SCOPED_TRACE(call);
        QProcess holder;
        holder.start(SystemPython(),
                     {QStringLiteral("-c"),
                      QStringLiteral("import fcntl, sys\nf = open(sys.argv[1], 'rb+')\n%1\nprint('held', flush=True)\n"
                                     "sys.stdin.read()\n")
                          .arg(QLatin1String(call)),
                      path});
        ASSERT_TRUE(holder.waitForStarted(10000));
        // The script prints only after it has taken the lock, so waiting for its output ensures
        // that the lock is held when the check runs.
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        EXPECT_TRUE(TFormCwzz::CheckFileNotInUse(path));
        // Closing the input ends the script's read. The process then exits and the system releases
        // the lock, which is why the last check waits for the end of the process.
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
        EXPECT_FALSE(TFormCwzz::CheckFileNotInUse(path));
    }
}

// With ZARN_SIDE_SHOTS set, the three windows are saved as pictures.
TEST_F(LedgerWindowsTest, WindowsShots)
{
    // The three windows share one open database, and each is filled before its picture is taken.
    // Nothing is compared here.
    tabledb::Database& folder = open();
    TFormCwzz general(&folder, *globals);
    general.show();
    SaveShot(&general, "ledger-general");
    TFormCwmxz detail(folder);
    detail.Fill(QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("2"));
    detail.show();
    SaveShot(&detail, "ledger-detail");
    TFormCwpzxx voucher(folder);
    voucher.Fill(QStringLiteral("1"), QDate(2008, 1, 5));
    voucher.show();
    SaveShot(&voucher, "ledger-voucher");
}

} // namespace
