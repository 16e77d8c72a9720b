/*
 * Exercises the window that fills sheet cells from a year's account balances, on a small 2008
 * chart of accounts built for each test. A test loads a rule for a start cell, sets its keywords
 * and field-to-cell settings, opens the window on rule and workbook, ticks accounts through the
 * model and presses OK. Results come back through the rule (total, lines, word list) and, in batch
 * mode, through the workbook and the list of written cells. Settings go into the rule before the
 * window opens, because the preselection is made from them. Refusals are read from the last
 * message box.
 */
#include "YearFolderFixture.h"

#include "ModalResult.h"
#include "TValueForSelForm.h"

#include "BoxCloser.h"
#include "CellAddress.h"
#include "CellEditChecks.h"
#include "TableDatabase.h"
#include "TValueForSelHisForm.h"
#include "TZarnBalanceRules.h"
#include "Workbook.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Rule, book and window are tied together by plain pointers, so a test has to keep the rule alive
// for as long as it uses the window.
class FillWindowTest : public YearFolderFixture {
protected:
    void SetUp() override
    {
        YearFolderFixture::SetUp();
        tabledb::Database& folder = makeYearFolder(2008);
        folderDb = &folder;
        // Three names hold 现金 and add up to 100 + 60 + 40 = 200, with 1001 the parent of 100101
        // and 100102. The single cent of 1002 and the negative 2202 show whether small and
        // negative amounts are dropped.
        const struct {
            const char* code;
            const char* name;
            double qmjf;
        } accounts[] = {
            {"1001", "库存现金", 100}, {"100101", "人民币现金", 60}, {"100102", "外币现金", 40},
            {"1002", "银行存款", 0.01}, {"2202", "应付账款", -5},
        };
        for (const auto& a : accounts) {
            addChartAccount(folder, QString::fromLatin1(a.code), QString::fromUtf8(a.name));
            exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QMJF) values(:a, "
                                        "2008, :k, :v)"),
                         {{QStringLiteral("a"), kAccount},
                          {QStringLiteral("k"), QString::fromLatin1(a.code)},
                          {QStringLiteral("v"), a.qmjf}});
        }
        rules = std::make_unique<TZarnBalanceRules>(*exp);
        book.addSheet(QStringLiteral("表一"));
        // The message record is static and outlives a test, so a box from an earlier one must not
        // be taken for a box of this one.
        ZarnMessageBox::ClearLastShown();
    }

    // The caller owns the result. A cell with no saved rule still gives an object to fill in,
    // while a saved one comes back with its lines, which the window then ticks.
    std::unique_ptr<TListRule> rule(const QString& cell)
    {
        return rules->LoadRule(kAccount, 2008, 7, 0, cell);
    }

    // The window gets the address of r and writes total, lines and word list into that same object
    // on OK. Keywords, RuleSets and CellType therefore have to be set on r before this call.
    std::unique_ptr<TValueForSelForm> open(TListRule& r)
    {
        auto form = std::make_unique<TValueForSelForm>(*exp);
        form->SetRule(&r);
        form->SetWorkbook(&book);
        form->SetSheetCaption(QStringLiteral("表一"));
        form->show();
        return form;
    }

    // Looks for the whole code, so 1001 does not match 100101, and gives -1 for an account that is
    // not listed. tick() and ticked() use the row without a check, so the account must be in the
    // model at that moment; a keyword narrows the list, here to 3 of 5 rows.
    static int rowOf(TValueForSelForm& form, const char* code)
    {
        const auto found = form.Model()->findItems(QString::fromLatin1(code), Qt::MatchExactly,
                                                   TValueForSelForm::ColKMDM);
        return found.isEmpty() ? -1 : found.front()->row();
    }

    // Sets the check state in the model instead of clicking. That is enough to set off the
    // window's own handling, which recomputes the total and clears a parent or sub-account that
    // may not be ticked at the same time.
    static void tick(TValueForSelForm& form, const char* code, bool on = true)
    {
        form.Model()->item(rowOf(form, code), TValueForSelForm::ColXZ)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    static bool ticked(TValueForSelForm& form, const char* code)
    {
        return form.Model()->item(rowOf(form, code), TValueForSelForm::ColXZ)->checkState() == Qt::Checked;
    }

    template <typename T>
    static T* child(TValueForSelForm& form, const char* name)
    {
        // A function that returns a value cannot use the fatal ASSERT form, so a wrong name is
        // reported here, with its text, before the caller gets the null pointer.
        T* widget = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::unique_ptr<TZarnBalanceRules> rules;
    workbook::Workbook book;
    // Not owned: it points at the database makeYearFolder() returned, for tests that add accounts
    // or take a table away.
    tabledb::Database* folderDb = nullptr;
};

// A total past ten thousand billion is shown whole in 合计金额: the box
// holds every digit and shows the figure from its first one.
TEST_F(FillWindowTest, TheTotalBoxShowsALongSumWhole)
{
    // 10123456787000.00 + 999.88 = 10123456787999.88. A double of this size moves in steps of
    // about 0.002, so the cents survive the sum.
    const struct {
        const char* code;
        const char* name;
        double qmjf;
    } large[] = {{"1122", "应收账款", 10123456787000.0}, {"1221", "其他应收款", 999.88}};
    for (const auto& a : large) {
        addChartAccount(*folderDb, QString::fromLatin1(a.code), QString::fromUtf8(a.name));
        exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QMJF) values(:a, "
                                    "2008, :k, :v)"),
                     {{QStringLiteral("a"), kAccount},
                      {QStringLiteral("k"), QString::fromLatin1(a.code)},
                      {QStringLiteral("v"), a.qmjf}});
    }
    auto r = rule(QStringLiteral("C5"));
    // 应收 occurs in both added names and in none of the fixture's five, so the total consists of
    // exactly these two amounts.
    r->KeyWords = QStringLiteral("应收");
    r->RuleSets = QStringLiteral("期末借方--->C5");
    auto form = open(*r);
    // Lets pending layout work run first, so the width read below is the one the user would see.
    QCoreApplication::processEvents();
    auto* box = child<QLineEdit>(*form, "edtje");
    const QString whole = QStringLiteral("10123456787999.88");
    ASSERT_EQ(box->text(), whole);
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    // The room needed is the advance of the text, the frame on both sides and a margin of 4
    // pixels. The cursor is checked as well, because a line edit scrolls to its cursor: at the end
    // of a long text it would hide the first digits.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(whole) + 2 * frame + 4);
    EXPECT_EQ(box->cursorPosition(), 0);
}

TEST_F(FillWindowTest, SumsTheTickedAccounts)
{
    auto r = rule(QStringLiteral("C5"));
    r->KeyWords = QStringLiteral("现金");
    r->RuleSets = QStringLiteral("期末借方--->C5");
    auto form = open(*r);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("企业【2008】台帐年度余额表 - 【表一】"));
    // Keywords preselect every account whose name holds one.
    EXPECT_EQ(child<QLineEdit>(*form, "edtje")->text(), QStringLiteral("200.00"));
    // The total above counts the parent together with its two sub-accounts: 100 + 60 + 40.
    EXPECT_EQ(child<QLabel>(*form, "lblCount")->text(), QStringLiteral("记录: 3"));
    // The search keeps an account apart from its sub-accounts.
    child<QPushButton>(*form, "btnSearch")->click();
    EXPECT_TRUE(ticked(*form, "1001"));
    EXPECT_FALSE(ticked(*form, "100101"));
    EXPECT_EQ(child<QLineEdit>(*form, "edtje")->text(), QStringLiteral("100.00"));
    // Widens the list to the five accounts. The tick on 1001 survives this, as the next total
    // shows.
    child<QPushButton>(*form, "btnAllRec")->click();
    EXPECT_EQ(child<QLabel>(*form, "lblCount")->text(), QStringLiteral("记录: 5"));
    // Small and negative amounts are shown and counted like any other.
    const int bank = rowOf(*form, "1002");
    EXPECT_EQ(form->Model()->item(bank, TValueForSelForm::ColQMJF)->text(), QStringLiteral("0.01"));
    EXPECT_EQ(form->Model()->item(rowOf(*form, "2202"), TValueForSelForm::ColQMJF)->text(), QStringLiteral("-5.00"));
    tick(*form, "1002");
    tick(*form, "2202");
    // 1001, 1002 and 2202 are ticked: 100.00 + 0.01 - 5.00 = 95.01.
    EXPECT_EQ(child<QLineEdit>(*form, "edtje")->text(), QStringLiteral("95.01"));
    tick(*form, "2202", false);
    // Ticking a sub-account unticks its parent.
    tick(*form, "100101");
    EXPECT_FALSE(ticked(*form, "1001"));
    // The exclusion works the other way round too. It leaves 1001 and 1002 ticked, so OK stores
    // 100.00 + 0.01 = 100.01.
    tick(*form, "1001");
    EXPECT_FALSE(ticked(*form, "100101"));

    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_EQ(r->TotalValue, QStringLiteral("100.01"));
    EXPECT_EQ(r->RuleSets, QStringLiteral("期末借方--->C5"));
    // Lines are keyed by account code and carry the amount taken, while eWordsList keeps the
    // account names, one per text line.
    ASSERT_EQ(r->Lines.size(), 2u);
    EXPECT_EQ(r->Lines.at(QStringLiteral("1002")).SJJE, 0.01);
    EXPECT_EQ(r->eWordsList, QStringLiteral("库存现金\n银行存款"));

    // Saved and opened again, the rule's lines are ticked.
    const QString id = r->RuleID;
    std::map<QString, std::unique_ptr<TListRule>> map;
    // std::move is only a cast, so RuleKey(*r) still reads a live rule here. After the assignment
    // r is empty and the map owns the rule, which is why the id was copied first.
    map[TZarnBalanceRules::RuleKey(*r)] = std::move(r);
    rules->SaveRules(map);
    // Loaded anew from the database, so the ticks checked below come from the saved lines and not
    // from the object the first window filled.
    auto again = rule(QStringLiteral("C5"));
    auto second = open(*again);
    EXPECT_TRUE(ticked(*second, "1001"));
    EXPECT_TRUE(ticked(*second, "1002"));
    EXPECT_EQ(child<QLineEdit>(*second, "edtje")->text(), QStringLiteral("100.01"));

    TValueForSelHisForm history(*exp);
    history.SetRuleId(id);
    history.show();
    ASSERT_EQ(history.Entries()->rowCount(), 1);
    EXPECT_EQ(history.Entries()->item(0, TValueForSelHisForm::EntType)->text(), QStringLiteral("单个单元格"));
    EXPECT_EQ(history.Entries()->item(0, TValueForSelHisForm::EntTotal)->text(), QStringLiteral("100.01"));
    ASSERT_EQ(history.Lines()->rowCount(), 2);
    EXPECT_EQ(history.Lines()->item(0, TValueForSelHisForm::LineKMMC)->text(), QStringLiteral("库存现金"));
}

TEST_F(FillWindowTest, BatchFillWritesABlock)
{
    // Column and row count from zero, so (2, 10) is C11. Its old text has to turn up in the report
    // of written cells.
    book.setCellText(0, 2, 10, QStringLiteral("旧"));
    auto r = rule(QStringLiteral("A10"));
    // With CellType 2 the window shows Panel2 in place of Panel1, and RuleSets maps a field to a
    // column letter rather than to one cell. The names in eWordsList decide the ticks: the two
    // sub-accounts are named, the parent 库存现金 is not.
    r->CellType = 2;
    r->RuleSets = QStringLiteral("科目名称--->A,期末借方--->C");
    r->eWordsList = QStringLiteral("人民币现金\n外币现金");
    auto form = open(*r);
    EXPECT_TRUE(child<QWidget>(*form, "Panel2")->isVisibleTo(form.get()));
    EXPECT_FALSE(child<QWidget>(*form, "Panel1")->isVisibleTo(form.get()));
    EXPECT_TRUE(ticked(*form, "100101"));
    EXPECT_TRUE(ticked(*form, "100102"));
    EXPECT_FALSE(ticked(*form, "1001"));

    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_EQ(form->result(), mrOk);
    // An entry reads cell, old content, new content. Writing starts in the row of A10 and goes
    // down one row per ticked account, with one cell per mapped field, hence A10, C10, A11, C11.
    EXPECT_EQ(form->WrittenCells(), (QStringList{QStringLiteral("A10,,人民币现金"), QStringLiteral("C10,,60.00"),
                                                 QStringLiteral("A11,,外币现金"), QStringLiteral("C11,旧,40.00")}));
    EXPECT_EQ(book.storedText(0, 0, 9), QStringLiteral("人民币现金"));
    EXPECT_EQ(book.value(0, 2, 9).numberValue(), 60);
    EXPECT_EQ(book.value(0, 2, 10).numberValue(), 40);
    EXPECT_EQ(book.cellStyle(0, 0, 9).background, 39);
    // A block has no single figure to report, so the total reads 0, while the settings and the two
    // lines are kept in the rule.
    EXPECT_EQ(r->TotalValue, QStringLiteral("0"));
    EXPECT_EQ(r->CellType, 2);
    EXPECT_EQ(r->RuleSets, QStringLiteral("科目名称--->A,期末借方--->C"));
    EXPECT_EQ(r->Lines.size(), 2u);
}

// The block goes only where the user could type, and only as typed
// figures are taken: a locked cell of the protected book and a figure of
// more than fifteen digits in an amount cell keep what they held, and the
// window names them.
TEST_F(FillWindowTest, BatchFillWritesOnlyWhatTypingWould)
{
    addChartAccount(*folderDb, QStringLiteral("100103"), QStringLiteral("大额现金"));
    exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QMJF) values(:a, 2008, "
                                "'100103', 12345678901234567)"),
                 {{QStringLiteral("a"), kAccount}});
    // C11 is left out of the list, so it stays locked once the book is protected, while the other
    // five target cells can be typed into. Styles are set before the protection goes on.
    for (const char* name : {"A10", "A11", "A12", "C10", "C12"}) {
        int col = 0, row = 0;
        workbook::parseCellName(QString::fromLatin1(name), &col, &row);
        workbook::CellStyle style = book.cellStyle(0, col, row);
        style.locked = false;
        style.numberFormat = col == 2 ? 4 : 0;  // amounts in column C
        book.setCellStyle(0, col, row, style);
    }
    book.setProtected(true);
    auto r = rule(QStringLiteral("A10"));
    r->CellType = 2;
    r->RuleSets = QStringLiteral("科目名称--->A,期末借方--->C");
    r->eWordsList = QStringLiteral("人民币现金\n外币现金\n大额现金");
    auto form = open(*r);
    const BoxCloser boxes;
    child<QPushButton>(*form, "btnOK")->click();
    // A refusal concerns one cell, not its row: the names go into A11 and A12 although the amounts
    // beside them are turned down.
    EXPECT_EQ(form->WrittenCells(), (QStringList{QStringLiteral("A10,,人民币现金"), QStringLiteral("C10,,60.00"),
                                                 QStringLiteral("A11,,外币现金"), QStringLiteral("A12,,大额现金")}));
    EXPECT_EQ(book.value(0, 2, 9).numberValue(), 60);
    EXPECT_TRUE(book.value(0, 2, 10).isEmpty());
    EXPECT_TRUE(book.value(0, 2, 11).isEmpty());
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    const QString text = ZarnMessageBox::LastShown()->text;
    EXPECT_TRUE(text.contains(QStringLiteral("C11（40.00）：此单元格不能输入"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("C12（")) && text.contains(QString::fromUtf16(CellEditChecks::kTooManyDigitsRefusal)))
        << text.toStdString();
}

// A name sent to an amount column is text over a figure: refused, and
// the figure stays.
TEST_F(FillWindowTest, BatchFillPutsNoNameOverAFigure)
{
    // Rows 9 and 10 from zero are C10 and C11, the two cells that a batch starting at C10 with two
    // named accounts would write.
    for (int row : {9, 10}) {
        workbook::CellStyle style = book.cellStyle(0, 2, row);
        style.locked = false;
        style.numberFormat = 4;
        book.setCellStyle(0, 2, row, style);
        book.setCellText(0, 2, row, QStringLiteral("987654.32"));
    }
    auto r = rule(QStringLiteral("C10"));
    r->CellType = 2;
    r->RuleSets = QStringLiteral("科目名称--->C");
    r->eWordsList = QStringLiteral("人民币现金\n外币现金");
    auto form = open(*r);
    const BoxCloser boxes;
    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_TRUE(form->WrittenCells().isEmpty()) << form->WrittenCells().join(u';').toStdString();
    for (int row : {9, 10}) {
        // The type is checked along with the display, since a text that merely looks like the
        // figure would pass the second check alone.
        EXPECT_TRUE(book.value(0, 2, row).isNumber());
        EXPECT_EQ(book.displayText(0, 2, row), QStringLiteral("987,654.32"));
    }
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    const QString text = ZarnMessageBox::LastShown()->text;
    EXPECT_TRUE(text.contains(QStringLiteral("C10（人民币现金）：输入值无效，请重新输入"))) << text.toStdString();
}

TEST_F(FillWindowTest, BatchSettingsAreCheckedBeforeWriting)
{
    auto r = rule(QStringLiteral("C10"));
    r->CellType = 2;
    // The keyword ticks accounts, so OK gets past the check for accounts and reaches the one for
    // columns. No RuleSets is given, which leaves the column boxes empty.
    r->KeyWords = QStringLiteral("现金");
    auto form = open(*r);
    // With every column box empty, a ticked field is offered the start column.
    child<QCheckBox>(*form, "cxCheckBox2")->setChecked(true);
    EXPECT_EQ(child<QComboBox>(*form, "edtJE0")->currentText(), QStringLiteral("C"));
    // Cleared again so that the first OK finds no chosen field. The C offered above came from the
    // rule's start cell, C10.
    child<QCheckBox>(*form, "cxCheckBox2")->setChecked(false);

    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    child<QPushButton>(*form, "btnOK")->click();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("字段-列对应设置未完成, 请打勾选择字段并从下拉列表中选择表单列"));
    EXPECT_TRUE(form->isVisible());

    child<QCheckBox>(*form, "cxCheckBox7")->setChecked(true);
    // C1 names a cell where a column letter is wanted. The message names the field of this box,
    // 期末贷方, and C10 stays empty.
    child<QComboBox>(*form, "edtJE5")->setEditText(QStringLiteral("C1"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("检查发现【期末贷方】单元格名字填写有格式错误, 请修改"));
    EXPECT_TRUE(form->WrittenCells().isEmpty());
    EXPECT_TRUE(book.storedText(0, 2, 9).isEmpty());
}

TEST_F(FillWindowTest, NothingTickedIsRefused)
{
    auto r = rule(QStringLiteral("C5"));
    // The rule has no keywords, word list or lines, so nothing is preselected and the total box is
    // blank instead of reading 0.00.
    auto form = open(*r);
    EXPECT_TRUE(child<QLineEdit>(*form, "edtje")->text().isEmpty());
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请打勾选择科目"));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FillWindowTest, DetailLedgerNeedsDetailedData)
{
    // Entries exist at 2 and 11 alone; the ledger is asked for the span between them, 2-11, and
    // not for two separate entries.
    addBalance(*folderDb, QStringLiteral("1001"), 2, 0, 0, 0, 0, 0);
    addBalance(*folderDb, QStringLiteral("1001"), 11, 0, 0, 0, 0, 0);
    auto r = rule(QStringLiteral("C5"));
    auto form = open(*r);
    QString shown;
    form->OnDetailLedger = [&](const QString& code, int first, int last) {
        shown = QStringLiteral("%1 %2-%3").arg(code).arg(first).arg(last);
        EXPECT_NE(exp->ExchangeDatabase(), nullptr);
    };
    auto* grid = child<QTableView>(*form, "cxGridBandedTableView");
    const QModelIndex ledger = form->Model()->index(rowOf(*form, "1001"), TValueForSelForm::ColEX);
    emit grid->clicked(ledger);
    EXPECT_EQ(shown, QStringLiteral("1001 2-11"));

    // A folder made from a balance table carries no detailed data.
    folderDb->executeScript(QStringLiteral("drop table t_SetTableShow;"));
    // Emptied so that a second callback would show. The table is dropped while the window is open,
    // so the refusal depends on the state at the click and not on what was there at opening.
    shown.clear();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    emit grid->clicked(ledger);
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("当前没有企业详细财务数据"));
}

// A figure cut to its column's width shows whole as the tooltip, in the
// fill window's grid and in both grids of the rule history.
TEST_F(FillWindowTest, FiguresCutToTheColumnShowWholeAsTooltips)
{
    exp->Execute(QStringLiteral("update t_KMBalanceList set QMJF = 100000000.5, QCJF = 9876543210123.45 where "
                                "KMDM = '1001'"),
                 {});
    // Compares the tooltip with the text wherever there is text and returns how many cells it
    // compared. Callers demand more than zero, because a model without any text would otherwise
    // pass unnoticed.
    const auto wholeTips = [](QStandardItemModel* model) {
        int shown = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                const QString text = index.data().toString();
                if (text.isEmpty())
                    continue;
                EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), text) << r << "," << c;
                ++shown;
            }
        }
        return shown;
    };
    auto r = rule(QStringLiteral("C5"));
    r->RuleSets = QStringLiteral("期末借方--->C5");
    auto form = open(*r);
    EXPECT_GT(wholeTips(form->Model()), 0);
    const int cash = rowOf(*form, "1001");
    EXPECT_EQ(form->Model()->index(cash, TValueForSelForm::ColQMJF).data(Qt::ToolTipRole).toString(),
              QStringLiteral("100000000.50"));
    EXPECT_EQ(form->Model()->index(cash, TValueForSelForm::ColQCJF).data(Qt::ToolTipRole).toString(),
              QStringLiteral("9876543210123.45"));

    tick(*form, "1001");
    child<QPushButton>(*form, "btnOK")->click();
    ASSERT_EQ(form->result(), mrOk);
    const QString id = r->RuleID;
    std::map<QString, std::unique_ptr<TListRule>> map;
    map[TZarnBalanceRules::RuleKey(*r)] = std::move(r);
    rules->SaveRules(map);
    TValueForSelHisForm history(*exp);
    history.SetRuleId(id);
    history.show();
    ASSERT_EQ(history.Lines()->rowCount(), 1);
    EXPECT_GT(wholeTips(history.Entries()), 0);
    EXPECT_GT(wholeTips(history.Lines()), 0);
    EXPECT_EQ(history.Lines()->index(0, TValueForSelHisForm::LineQMJF).data(Qt::ToolTipRole).toString(),
              QStringLiteral("100000000.50"));
}

} // namespace
