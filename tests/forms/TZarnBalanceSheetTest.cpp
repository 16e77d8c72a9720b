/*
 * Checks reading an account's balances for one year from the database into the 科目余额表 sheet of a
 * workbook. The fixture inserts four balance rows and adds five empty sheets; tests put text into
 * cells, run Read and look at the outcome, the message and the cells. Column K of the balance
 * sheet holds mappings that Read turns into formulas on a target sheet. Unmatched, declined and
 * empty reads are covered too.
 */
#include "YearFolderFixture.h"

#include "CellStyle.h"
#include "TZarnBalanceSheet.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <gtest/gtest.h>

namespace {

class BalanceSheetTest : public YearFolderFixture {
protected:
    // Both are positions in the order SetUp adds the sheets: 表三 is the fourth caption, so index 3,
    // and 科目余额表 the fifth, so 4.
    static constexpr int kTarget = 3;
    static constexpr int kBalance = 4;

    void SetUp() override
    {
        YearFolderFixture::SetUp();
        for (const char* caption : {"封面", "明细", "其他", "表三", "科目余额表"})
            book.addSheet(QString::fromUtf8(caption));
        // 1001 has 0 in QMJF and 50 in QMDF, so its G cell shows zero and its H cell doesn't; the
        // mapping test needs that. Its two sub-accounts have amounts in QMJF only.
        exp->Execute(QStringLiteral(
                         "insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QCJF, QMJF, QMDF) values"
                         "(:a, 2008, '1001', 1.25, 0, 50), (:a, 2008, '100101', 0, 20, 0), "
                         "(:a, 2008, '100102', 0, 30, 0), (:a, 2008, '1002', 0, 5, 0)"),
                     {{QStringLiteral("a"), kAccount}});
        addLocalAccount(QStringLiteral("1001"), QStringLiteral("现金"), QStringLiteral("1001"), QStringLiteral("Z1"));
        addLocalAccount(QStringLiteral("100101"), QStringLiteral("人民币"), QString(), QStringLiteral("Z1"));
        addLocalAccount(QStringLiteral("100102"), QStringLiteral("美元"), QString(), QStringLiteral("Z1"));
        addLocalAccount(QStringLiteral("1002"), QStringLiteral("银行"), QStringLiteral("1002"), QStringLiteral("Z1"));
        // The empty name for 1002 makes Read fall back on the local name 银行, which B5 is checked
        // for.
        exp->Execute(QStringLiteral("insert into t_BZKM(KJZDDM, KMDM, KMMC) values('Z1', '1001', '库存现金'), "
                                    "('Z1', '1002', '')"),
                     {});
    }

    QString text(int sheet, const char* cell)
    {
        const TCellPoint p = CellPointFromString(QString::fromLatin1(cell));
        return book.storedText(sheet, p.Col, p.Row);
    }

    void put(int sheet, const char* cell, const QString& value)
    {
        const TCellPoint p = CellPointFromString(QString::fromLatin1(cell));
        book.setCellText(sheet, p.Col, p.Row, value);
    }

    // asked keeps the last question and isn't reset here, so a test that reads twice clears it in
    // between.
    TZarnBalanceSheet::Result read(bool messages = true, bool answer = true)
    {
        TZarnBalanceSheet sheet(book, *exp);
        return sheet.Read(kAccount, 2008, messages, [&](const QString& question) {
            asked = question;
            return answer;
        });
    }

    workbook::Workbook book;
    QString asked;
};

TEST_F(BalanceSheetTest, CopiesTheBalanceTable)
{
    // Four accounts fill rows 2 to 5, so these are leftovers of a longer table. A8 stays blank:
    // rows 6 and 7 are cleared, while A9 beyond the gap is kept.
    put(kBalance, "A6", QStringLiteral("9999"));
    put(kBalance, "H7", QStringLiteral("1"));
    put(kBalance, "A7", QStringLiteral("8888"));
    put(kBalance, "A9", QStringLiteral("7777"));
    const auto result = read();
    EXPECT_EQ(result.outcome, TZarnBalanceSheet::Outcome::Done);
    EXPECT_EQ(result.message, QStringLiteral("导入完成"));
    // A2 was blank before the read, and the leftovers further down alone raise no question.
    EXPECT_TRUE(asked.isEmpty());
    // First-level accounts show the standard code and name where it has one.
    EXPECT_EQ(text(kBalance, "A2"), QStringLiteral("1001"));
    EXPECT_EQ(text(kBalance, "B2"), QStringLiteral("库存现金"));
    EXPECT_EQ(text(kBalance, "C2"), QStringLiteral("1.25"));
    EXPECT_EQ(text(kBalance, "H2"), QStringLiteral("50"));
    EXPECT_EQ(book.cellStyle(kBalance, 0, 1).alignment, workbook::HorizontalAlignment::Left);
    EXPECT_EQ(text(kBalance, "A3"), QStringLiteral("100101"));
    EXPECT_EQ(book.cellStyle(kBalance, 0, 2).alignment, workbook::HorizontalAlignment::Right);
    EXPECT_EQ(text(kBalance, "B5"), QStringLiteral("银行"));
    for (const char* cell : {"A6", "A7", "H7"})
        EXPECT_TRUE(text(kBalance, cell).isEmpty()) << cell;
    EXPECT_EQ(text(kBalance, "A9"), QStringLiteral("7777"));
}

TEST_F(BalanceSheetTest, MappingsBecomeFormulas)
{
    // Blanks separate entries as semicolons do.
    put(kBalance, "K1", QStringLiteral(" 3,D5,1001,G|H 3,E5,1002,H|I,"));
    // An entry is sheet index, cell, account, column or column pair, and an optional row count.
    // 9999 has no balance row, so F5 keeps its text; the last entry spreads the sub-accounts of
    // 1001 over four rows from B10.
    put(kBalance, "K2", QStringLiteral("3,F5,9999,G;3,B10,1001,G,4"));
    put(kTarget, "B12", QStringLiteral("old"));
    put(kTarget, "F5", QStringLiteral("kept"));
    ASSERT_EQ(read().outcome, TZarnBalanceSheet::Outcome::Done);
    // Column G shows 0 and H does not: the credit side, negated.
    EXPECT_EQ(text(kTarget, "D5"), QStringLiteral("=科目余额表!H2*-1"));
    EXPECT_EQ(book.value(kTarget, 3, 4).numberValue(), -50);
    // 1002 is in row 5 and its H cell is 0, so the second column of the pair is used, again
    // negated.
    EXPECT_EQ(text(kTarget, "E5"), QStringLiteral("=科目余额表!I5*-1"));
    EXPECT_EQ(text(kTarget, "F5"), QStringLiteral("kept"));
    // Four target rows, two sub-accounts: two formulas, the rest cleared.
    EXPECT_EQ(text(kTarget, "B10"), QStringLiteral("=科目余额表!G3"));
    EXPECT_EQ(text(kTarget, "B11"), QStringLiteral("=科目余额表!G4"));
    EXPECT_TRUE(text(kTarget, "B12").isEmpty());
    EXPECT_TRUE(text(kTarget, "B13").isEmpty());
    const workbook::Sheet& target = book.sheet(kTarget);
    EXPECT_FALSE(target.isRowHidden(9));
    EXPECT_FALSE(target.isRowHidden(10));
    EXPECT_TRUE(target.isRowHidden(11));
    EXPECT_TRUE(target.isRowHidden(12));
    EXPECT_EQ(target.rowHeight(10), 35);
}

TEST_F(BalanceSheetTest, UnmatchedFirstLevelAccountsAreRefused)
{
    // Sub-accounts have no standard code in SetUp either and still pass; it's the missing code of
    // a first-level account that stops the read, before A2 is written.
    exp->Execute(QStringLiteral("update t_Account_KM set BZKMDM = '' where KMDM = '1001'"), {});
    const auto result = read();
    EXPECT_EQ(result.outcome, TZarnBalanceSheet::Outcome::Unmatched);
    EXPECT_EQ(result.message, QStringLiteral("当前企业的科目编码必须先全部匹配系统标准科目, \r请到主界面的【科目匹配】"
                                             "操作匹配未匹配的科目!"));
    EXPECT_TRUE(text(kBalance, "A2").isEmpty());
}

TEST_F(BalanceSheetTest, AskedBeforeOverwritingAndToldWhenEmpty)
{
    put(kBalance, "A2", QStringLiteral("old"));
    EXPECT_EQ(read(true, false).outcome, TZarnBalanceSheet::Outcome::Declined);
    EXPECT_EQ(asked, TZarnBalanceSheet::kOverwriteQuestion);
    EXPECT_EQ(text(kBalance, "A2"), QStringLiteral("old"));
    // Without messages nothing is asked or reported.
    asked.clear();
    const auto quiet = read(false, false);
    EXPECT_EQ(quiet.outcome, TZarnBalanceSheet::Outcome::Done);
    EXPECT_TRUE(quiet.message.isEmpty());
    EXPECT_TRUE(asked.isEmpty());

    TZarnBalanceSheet sheet(book, *exp);
    // The quiet read has filled A2, yet no question comes up: a year without balances ends the
    // read first, so the empty callback isn't called.
    const auto none = sheet.Read(kAccount, 2009, true, {});
    EXPECT_EQ(none.outcome, TZarnBalanceSheet::Outcome::NoData);
    EXPECT_EQ(none.message, QStringLiteral("系统没有找到企业余额数据, \r请到主界面的【导入余额表】导入当前企业的【2009】"
                                           "年度的余额数据"));
}

TEST_F(BalanceSheetTest, FormsWithoutTheSheetAreLeftSilently)
{
    workbook::Workbook plain;
    plain.addSheet(QStringLiteral("封面"));
    TZarnBalanceSheet sheet(plain, *exp);
    const auto result = sheet.Read(kAccount, 2008, true, {});
    EXPECT_EQ(result.outcome, TZarnBalanceSheet::Outcome::NoSheet);
    EXPECT_TRUE(result.message.isEmpty());
}

} // namespace
