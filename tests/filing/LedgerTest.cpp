// The ledger figures over fixture year folders: general ledger, detail
// ledger, vouchers with capital numerals, full account names and the
// statement figures.
#include "AmountToChineseCapitals.h"
#include "DetailLedger.h"
#include "FinancialStatements.h"
#include "GeneralLedger.h"
#include "GetAccountFullName.h"
#include "LedgerText.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "Voucher.h"
#include "YearFolderFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct CapitalsCase {
    const char* amount;
    const char* capitals;
};

// The rows pin down where 零 appears. A run of zeros inside the number gives a single one, so
// 1001.00 is 壹仟零壹圆整, while zeros at the end give none, so 50000.00 is 伍萬圆整. A missing jiao before
// a fen gives one as well, as 20300.07 shows with 圆零柒分. 整 closes an amount without cents; one that
// ends in jiao or fen goes without it. Empty capitals mean that the amount is refused.
const CapitalsCase kCapitals[] = {
    {"0.00", "零圆整"},
    {"0.01", "零圆零壹分"},
    {"0.05", "零圆零伍分"},
    {"0.50", "零圆伍角"},
    {"10.10", "壹拾圆壹角"},
    {"105.00", "壹佰零伍圆整"},
    {"1001.00", "壹仟零壹圆整"},
    {"1005.00", "壹仟零伍圆整"},
    {"1010.00", "壹仟零壹拾圆整"},
    {"10001.00", "壹萬零壹圆整"},
    {"50000.00", "伍萬圆整"},
    {"1000000.00", "壹佰萬圆整"},
    {"20300.07", "贰萬零叁佰圆零柒分"},
    {"100000001.00", "壹億零壹圆整"},
    {"123456789.12", "壹億贰仟叁佰肆拾伍萬陆仟柒佰捌拾玖圆壹角贰分"},
    {"-12.50", "负壹拾贰圆伍角"},
    {"999999999999.99", "玖仟玖佰玖拾玖億玖仟玖佰玖拾玖萬玖仟玖佰玖拾玖圆玖角玖分"},
    // No room for a thirteenth digit, nor for a text that is no amount.
    {"1000000000000.00", ""},
    {"999999999999.995", ""},
    {"12a.00", ""},
    {"", ""},
};

TEST(AmountToChineseCapitalsTest, WritesTheTable)
{
    for (const CapitalsCase& c : kCapitals) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(AmountToChineseCapitals(QString::fromUtf8(c.amount)), QString::fromUtf8(c.capitals));
    }
}

TEST(LedgerTextTest, AmountsAreWholeCents)
{
    EXPECT_EQ(AmountText(0), QStringLiteral("0.00"));
    // An amount that rounds to zero loses its sign, so no -0.00 appears.
    EXPECT_EQ(AmountText(-0.001), QStringLiteral("0.00"));
    EXPECT_EQ(AmountText(1234567.5), QStringLiteral("1234567.50"));
    // Half a cent goes away from zero here, although -5.005 has no exact double.
    EXPECT_EQ(AmountText(-5.005), QStringLiteral("-5.01"));
    EXPECT_EQ(CentsOfText(QStringLiteral("abc")), 0);
    EXPECT_EQ(LedgerDateText(QStringLiteral("2008-01-05 00:00:00")), QStringLiteral("2008-01-05"));
}

TEST(DaysOfMonthTest, FollowsTheGregorianCalendar)
{
    // 2000 and 2100 cover the century rule: a century year has 29 days in February only if 400
    // divides it. The last case pins 31 days for a month number past December.
    const struct {
        int year, month, days;
    } cases[] = {{2008, 2, 29}, {2009, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2009, 4, 30},
                 {2009, 11, 30}, {2009, 12, 31}, {2009, 1, 31}, {2009, 13, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.year).arg(c.month).toStdString());
        EXPECT_EQ(DaysOfMonth(c.year, c.month), c.days);
    }
    // The line runs from the first day of the begin month to the last day of the end month, so a
    // leap year shows in the second date.
    EXPECT_EQ(StatementDateLine(2008, 1, 2), QStringLiteral("2008年1月01日 至 2008年2月29日"));
    EXPECT_EQ(StatementDateLine(2009, 1, 2), QStringLiteral("2009年1月01日 至 2009年2月28日"));
    EXPECT_EQ(StatementDateLine(2009, 3, 3), QStringLiteral("2009年3月01日 至 2009年3月31日"));
}

// Gives each test a 2008 year folder and helpers that insert single rows through bound parameters.
// The tests fill the tables with these and then call the ledger functions on the same database.
class LedgerTest : public YearFolderFixture {
protected:
    void SetUp() override
    {
        YearFolderFixture::SetUp();
        db = &makeYearFolder(2008);
        db->executeScript(QStringLiteral("update t_Account_ZT set CompanyName = '测试企业';"));
    }

    // Inserts one voucher line. The accessory value 2 and the preparer 张三 are fixed, and the
    // voucher test relies on both. The period goes in twice, as a number in AccPeriod and as text
    // in PzMonth. No test passes line, so xh is 0 in these rows and cannot decide their order.
    void addVoucherLine(const QString& kmdm, const QString& date, const QString& type, const QString& number,
                        const QString& digest, double debit, double credit, int period, int line = 0)
    {
        tabledb::Query q(*db, QStringLiteral("insert into t_Account_PZ(KMDM, pzrq, pztype, pzbh, accessory, digest, "
                                             "debitJE, creditJE, AccPeriod, PzMonth, FPreparer, xh) values(:k, :d, "
                                             ":t, :n, 2, :g, :dj, :cj, :p, :m, '张三', :x)"));
        q.bind(QStringLiteral("k"), kmdm)
            .bind(QStringLiteral("d"), date)
            .bind(QStringLiteral("t"), type)
            .bind(QStringLiteral("n"), number)
            .bind(QStringLiteral("g"), digest)
            .bind(QStringLiteral("dj"), debit)
            .bind(QStringLiteral("cj"), credit)
            .bind(QStringLiteral("p"), period)
            .bind(QStringLiteral("m"), QString::number(period))
            .bind(QStringLiteral("x"), line)
            .exec();
    }

    // Links the account kmdm to the code bzkmdm under which the statements add it up. Two accounts
    // may share one code, as 312103 and 31210301 do.
    void match(const QString& kmdm, const QString& kmmc, const QString& bzkmdm)
    {
        tabledb::Query q(*db, QStringLiteral("insert into t_Account_KM(KMDM, KMMC, BZKMDM) values(:k, :n, :b)"));
        q.bind(QStringLiteral("k"), kmdm).bind(QStringLiteral("n"), kmmc).bind(QStringLiteral("b"), bzkmdm).exec();
    }

    // The amounts are positional and easy to swap: opening balance, end balance, the debit and
    // credit of the period, then the debit of the year to date. Those left out are stored as 0,
    // not NULL. For 5101 the values 0, 0, 300, 0, 900 mean a debit of 300 in the period and 900 so
    // far this year.
    void addOpening(const QString& kmdm, int period, double initBalance, double endBalance, double debit = 0,
                    double credit = 0, double ytdDebit = 0)
    {
        tabledb::Query q(*db, QStringLiteral("insert into t_YearBalance_Init(KMDM, FPeriod, InitBalance, FEndBal, "
                                             "FDebit, FCredit, FYtdDebit) values(:k, :p, :i, :e, :d, :c, :y)"));
        q.bind(QStringLiteral("k"), kmdm)
            .bind(QStringLiteral("p"), period)
            .bind(QStringLiteral("i"), initBalance)
            .bind(QStringLiteral("e"), endBalance)
            .bind(QStringLiteral("d"), debit)
            .bind(QStringLiteral("c"), credit)
            .bind(QStringLiteral("y"), ytdDebit)
            .exec();
    }

    tabledb::Database* db = nullptr;
};

TEST_F(LedgerTest, StateComesFromTheAccountSetAndThePeriods)
{
    // Without a stored length for the first level the state must fall back to 4.
    db->executeScript(QStringLiteral("update t_Account_ZT set KM1Length = NULL;"));
    addBalance(*db, QStringLiteral("1001"), 3, 0, 0, 0, 0, 0);
    addBalance(*db, QStringLiteral("1001"), 12, 0, 0, 0, 0, 0);
    // A second account in period 3 shows that a period is listed once, however many accounts have
    // rows in it.
    addBalance(*db, QStringLiteral("1002"), 3, 0, 0, 0, 0, 0);
    const GeneralLedgerState state = LoadGeneralLedgerState(*db);
    EXPECT_EQ(state.fiscalYear, QStringLiteral("2008"));
    EXPECT_EQ(state.companyName, QStringLiteral("测试企业"));
    EXPECT_EQ(state.firstLevelLength, 4);
    EXPECT_EQ(state.firstPeriod, QStringLiteral("3"));
    // Periods sort as numbers: as text, 12 would come before 3.
    EXPECT_EQ(state.periods, (QStringList{QStringLiteral("3"), QStringLiteral("12")}));
}

// The edge cases of the general ledger, one account each.
TEST_F(LedgerTest, GeneralLedgerShowsOnlyAmountsPastACent)
{
    // Account 1003 opens with 100 debit and 40 credit, and only the credit of 40.00 is shown, not
    // a net of 60. For 1004 the end balance of -8.25 moves to the credit column as 8.25. The
    // year-to-date debit of -5 in 1002 stays empty, since an amount must exceed 0.01 to be
    // printed; 1005 just passes with 0.02.
    struct Case {
        const char* code;
        double beginDebit, beginCredit;  // period 1
        double ytdDebit, ytdCredit, endBalance;  // period 2
        const char* expected;  // QCJF QCDF LJJF LJDF QMJF QMDF, "-" for empty
    };
    const Case cases[] = {
        {"1001", 0.01, 0, 0, 0, 0.01, "- - - - - -"},
        {"1002", 0, 0.01, -5, 0, -0.01, "- - - - - -"},
        {"1003", 100, 40, 30, 20, 5, "- 40.00 30.00 20.00 5.00 -"},
        {"1004", 12.5, 0, 0, 7, -8.25, "12.50 - - 7.00 - 8.25"},
        {"1005", 0, 0, 1, 0, 0.02, "- - 1.00 - 0.02 -"},
    };
    for (const Case& c : cases) {
        addBalance(*db, QLatin1String(c.code), 1, c.beginDebit, c.beginCredit, 0, 0, 0);
        // The end period carries the year-to-date and closing figures. Its opening amounts are
        // zero, so the opening band can come only from period 1.
        addBalance(*db, QLatin1String(c.code), 2, 0, 0, c.ytdDebit, c.ytdCredit, c.endBalance);
        addChartAccount(*db, QLatin1String(c.code), QStringLiteral("科目") + QLatin1String(c.code));
    }
    // An account of the end period alone: no opening band, no name.
    addBalance(*db, QStringLiteral("2001"), 2, 0, 0, 3, 0, 3);
    // An account only in the first period is not listed.
    addBalance(*db, QStringLiteral("3001"), 1, 9, 0, 0, 0, 9);

    const auto lines = BuildGeneralLedger(*db, 1, 2);
    // Five cases and 2001 make six lines; 3001 is not among them. The assertion ends the test
    // before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    // Joins the six amounts in the column order of expected. An empty amount becomes a dash, which
    // keeps it apart from a written 0.00.
    auto text = [](const GeneralLedgerLine& line) {
        QStringList parts;
        for (const auto* amount : {&line.openingDebit, &line.openingCredit, &line.ytdDebit, &line.ytdCredit,
                                   &line.closingDebit, &line.closingCredit})
            parts << (*amount ? AmountText(**amount) : QStringLiteral("-"));
        return parts.join(QLatin1Char(' '));
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(lines[i].code, QLatin1String(cases[i].code));
        EXPECT_EQ(lines[i].name, QStringLiteral("科目") + QLatin1String(cases[i].code));
        EXPECT_EQ(text(lines[i]), QLatin1String(cases[i].expected));
    }
    EXPECT_EQ(lines.back().code, QStringLiteral("2001"));
    EXPECT_TRUE(lines.back().name.isEmpty());
    EXPECT_EQ(text(lines.back()), QStringLiteral("- - 3.00 - 3.00 -"));

    // Begin and end on one period: the opening band from its own debit and
    // credit; an end period without rows gives no line.
    const auto same = BuildGeneralLedger(*db, 2, 2);
    ASSERT_EQ(same.size(), std::size(cases) + 1);
    // Index 2 is account 1003. Its opening credit of 40.00 sits in period 1 and is gone here,
    // while the year-to-date and closing figures stay.
    EXPECT_EQ(text(same[2]), QStringLiteral("- - 30.00 20.00 5.00 -"));
    EXPECT_TRUE(BuildGeneralLedger(*db, 1, 7).empty());
}

TEST_F(LedgerTest, DetailLedgerTotalsEachMonthAndTheYearSoFar)
{
    addVoucherLine(QStringLiteral("1001"), QStringLiteral("2008-01-05"), QStringLiteral("记"), QStringLiteral("10"),
                   QStringLiteral("提现"), 100, 0, 1);
    addVoucherLine(QStringLiteral("100101"), QStringLiteral("2008-01-05"), QStringLiteral("记"), QStringLiteral("9"),
                   QStringLiteral("零行"), 0, 0, 1);
    addVoucherLine(QStringLiteral("10011"), QStringLiteral("2008-01-20"), QStringLiteral("记"), QStringLiteral("2"),
                   QStringLiteral("付款"), 0, 30.5, 1);
    addVoucherLine(QStringLiteral("1001"), QStringLiteral("2008-02-03 00:00:00"), QStringLiteral("收"),
                   QStringLiteral("1"), QStringLiteral("收款"), 50, 0, 2);
    // Account 1002 does not begin with 1001, so its 7 must stay out of the rows and the totals.
    addVoucherLine(QStringLiteral("1002"), QStringLiteral("2008-02-03"), QStringLiteral("记"), QStringLiteral("1"),
                   QStringLiteral("别的科目"), 7, 0, 2);

    const auto lines = QueryDetailLedger(*db, QStringLiteral("1001"), 1, 2);
    // The balance of a voucher row is its own debit less its own credit, not a running sum: the
    // payment of 30.50 shows -30.50 although 100.00 came before it. Each month ends with two total
    // rows that have no period, date or number. January gives 100.00 - 30.50 = 69.50, and February
    // brings the year to 150.00 - 30.50 = 119.50.
    struct Expected {
        const char* period;
        const char* date;
        const char* number;
        const char* digest;
        const char* debit;
        const char* credit;
        const char* balance;
    };
    // Voucher numbers sort as numbers within a date (9 before 10); 10011
    // begins with 1001 and comes along.
    const Expected expected[] = {
        {"1", "2008-01-05", "记-9", "零行", "", "", "0.00"},
        {"1", "2008-01-05", "记-10", "提现", "100.00", "", "100.00"},
        {"1", "2008-01-20", "记-2", "付款", "", "30.50", "-30.50"},
        {"", "", "", "本期合计", "100.00", "30.50", "69.50"},
        {"", "", "", "本年合计", "100.00", "30.50", "69.50"},
        {"2", "2008-02-03", "收-1", "收款", "50.00", "", "50.00"},
        {"", "", "", "本期合计", "50.00", "", "50.00"},
        {"", "", "", "本年合计", "150.00", "30.50", "119.50"},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(lines[i].period, QString::fromUtf8(e.period));
        EXPECT_EQ(lines[i].date, QString::fromUtf8(e.date));
        EXPECT_EQ(lines[i].number, QString::fromUtf8(e.number));
        EXPECT_EQ(lines[i].digest, QString::fromUtf8(e.digest));
        EXPECT_EQ(lines[i].debit, QString::fromUtf8(e.debit));
        EXPECT_EQ(lines[i].credit, QString::fromUtf8(e.credit));
        EXPECT_EQ(lines[i].balance, QString::fromUtf8(e.balance));
    }
    // February alone has one voucher row and its two totals. An account without vouchers yields no
    // total rows either.
    EXPECT_EQ(QueryDetailLedger(*db, QStringLiteral("1001"), 2, 2).size(), 3u);
    EXPECT_TRUE(QueryDetailLedger(*db, QStringLiteral("1003"), 1, 12).empty());
}

// The account code is matched as a prefix, where _ and % could act as LIKE wildcards. Each query
// must find just one voucher, which with the month and year totals makes three rows.
TEST_F(LedgerTest, DetailLedgerTakesWildcardCharactersLiterally)
{
    addVoucherLine(QStringLiteral("1001_01"), QStringLiteral("2008-01-05"), QStringLiteral("记"), QStringLiteral("1"),
                   QStringLiteral("子目"), 5, 0, 1);
    // Taken as a pattern, 1001_ would match this code too, and the first query would give four
    // rows.
    addVoucherLine(QStringLiteral("1001x01"), QStringLiteral("2008-01-05"), QStringLiteral("记"), QStringLiteral("2"),
                   QStringLiteral("别的"), 6, 0, 1);
    addVoucherLine(QStringLiteral("10%"), QStringLiteral("2008-01-05"), QStringLiteral("记"), QStringLiteral("3"),
                   QStringLiteral("百分"), 7, 0, 1);
    const auto underscore = QueryDetailLedger(*db, QStringLiteral("1001_"), 1, 1);
    ASSERT_EQ(underscore.size(), 3u);
    EXPECT_EQ(underscore[0].digest, QStringLiteral("子目"));
    const auto percent = QueryDetailLedger(*db, QStringLiteral("10%"), 1, 1);
    ASSERT_EQ(percent.size(), 3u);
    EXPECT_EQ(percent[0].digest, QStringLiteral("百分"));
}

// The result is the code itself, a dash and the names of the levels found in the chart. 10010101
// is cut after 4, 6 and 8 digits, so it picks up 现金, 人民币 and 零用. 1009 has no chart entry and 100
// is shorter than the first level; both keep the dash and get no name.
TEST_F(LedgerTest, FullAccountNameFollowsTheSegments)
{
    addChartAccount(*db, QStringLiteral("1001"), QStringLiteral("现金"));
    addChartAccount(*db, QStringLiteral("100101"), QStringLiteral("人民币"));
    addChartAccount(*db, QStringLiteral("1001.01"), QStringLiteral("人民币户"));
    addChartAccount(*db, QStringLiteral("10010101"), QStringLiteral("零用"));
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"100101", "100101-现金-人民币"},
        {"1001.01", "1001.01-现金-人民币户"},
        {"10010101", "10010101-现金-人民币-零用"},  // unused segments add no level
        {"1001", "1001-现金"},
        {"100", "100-"},
        {"1009", "1009-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetAccountFullName(*db, QString::fromUtf8(c.code)), QString::fromUtf8(c.name));
    }
    // Lengths that are not numbers read as 4, 2, 2, ...
    db->executeScript(QStringLiteral("update t_Account_ZT set KM1Length = NULL, KM2Length = 'x';"));
    EXPECT_EQ(GetAccountFullName(*db, QStringLiteral("100101")), QStringLiteral("100101-现金-人民币"));
}

TEST_F(LedgerTest, VoucherCarriesHeaderLinesAndTotals)
{
    addChartAccount(*db, QStringLiteral("1001"), QStringLiteral("现金"));
    addChartAccount(*db, QStringLiteral("100101"), QStringLiteral("人民币"));
    addChartAccount(*db, QStringLiteral("1002"), QStringLiteral("银行存款"));
    addVoucherLine(QStringLiteral("100101"), QStringLiteral("2008-01-05"), QStringLiteral("记"), QStringLiteral("7"),
                   QStringLiteral("提现"), 1005, 0, 1);
    // The time part of this date must not keep the line out of the voucher of 5 January.
    addVoucherLine(QStringLiteral("1002"), QStringLiteral("2008-01-05 00:00:00"), QStringLiteral("记"),
                   QStringLiteral("7"), QStringLiteral("提现"), 0, 1005, 1);
    // A voucher number can come back on another day, so this line must not join the voucher of 5
    // January or its totals.
    addVoucherLine(QStringLiteral("1002"), QStringLiteral("2008-01-06"), QStringLiteral("记"), QStringLiteral("7"),
                   QStringLiteral("另一天"), 1, 0, 1);
    const Voucher voucher = QueryVoucher(*db, QStringLiteral("7"), QDate(2008, 1, 5));
    ASSERT_TRUE(voucher.found);
    EXPECT_EQ(voucher.accessory, QStringLiteral("2"));
    EXPECT_EQ(voucher.type, QStringLiteral("记"));
    EXPECT_EQ(voucher.period, QStringLiteral("1"));
    EXPECT_EQ(voucher.preparer, QStringLiteral("张三"));
    ASSERT_EQ(voucher.lines.size(), 2u);
    EXPECT_EQ(voucher.lines[0].account, QStringLiteral("100101-现金-人民币"));
    EXPECT_EQ(voucher.lines[0].debit, QStringLiteral("1005.00"));
    EXPECT_TRUE(voucher.lines[0].credit.isEmpty());
    EXPECT_EQ(voucher.lines[1].credit, QStringLiteral("1005.00"));
    // Totals are whole cents, so 1005.00 is 100500, while the lines above hold formatted text.
    EXPECT_EQ(voucher.debitTotal, 100500);
    EXPECT_EQ(voucher.creditTotal, 100500);
    EXPECT_FALSE(QueryVoucher(*db, QStringLiteral("8"), QDate(2008, 1, 5)).found);
}

// Adds a lookup for written figures and a ready set of inputs for periods 1 to 2 of 2008.
class StatementFiguresTest : public LedgerTest {
protected:
    // The figure written at a cell, or nothing.
    static std::optional<double> at(const std::vector<StatementCell>& cells, int sheet, int row, int column)
    {
        for (const StatementCell& cell : cells) {
            // Text cells are passed over, so nullopt means that no number was written there, which
            // is not the same as a written zero.
            if (cell.sheet == sheet && cell.row == row && cell.column == column && !cell.isText)
                return cell.number;
        }
        return std::nullopt;
    }
    StatementInputs inputs() const
    {
        StatementInputs in;
        in.fiscalYear = QStringLiteral("2008");
        in.companyName = QStringLiteral("测试企业");
        in.firstPeriod = 1;
        in.begin = 1;
        in.end = 2;
        return in;
    }
};

// Opening figures come from InitBalance of the first period, closing ones from FEndBal of the end
// period. In row 8 the accounts 1001 and 1002 give 100 + 20 = 120 and 150.25 + 30 = 180.25; the
// 1000 of 100201 would show at once if it were added. The amounts are whole numbers, halves and
// quarters, which a double holds exactly, so the sums can be compared for equality.
TEST_F(StatementFiguresTest, LinesSumTheirMatchedFirstLevelAccounts)
{
    match(QStringLiteral("1001"), QStringLiteral("现金"), QStringLiteral("1001"));
    match(QStringLiteral("1002"), QStringLiteral("银行"), QStringLiteral("1002"));
    match(QStringLiteral("100201"), QStringLiteral("工行"), QStringLiteral("1001"));  // second level: left out
    match(QStringLiteral("1101"), QStringLiteral("短投"), QStringLiteral("1101"));
    match(QStringLiteral("1102"), QStringLiteral("跌价"), QStringLiteral("1102"));
    match(QStringLiteral("312103"), QStringLiteral("公益金"), QStringLiteral("312103"));
    match(QStringLiteral("31210301"), QStringLiteral("公益金明细"), QStringLiteral("312103"));
    match(QStringLiteral("2121"), QStringLiteral("应付"), QStringLiteral("2121"));
    match(QStringLiteral("1151"), QStringLiteral("预付"), QStringLiteral("1151"));
    match(QStringLiteral("2131"), QStringLiteral("预收"), QStringLiteral("2131"));
    match(QStringLiteral("1131"), QStringLiteral("应收"), QStringLiteral("1131"));
    match(QStringLiteral("5101"), QStringLiteral("收入"), QStringLiteral("5101"));
    match(QStringLiteral("6001"), QStringLiteral("新收入"), QStringLiteral("6001"));
    addOpening(QStringLiteral("1001"), 1, 100, 0);
    addOpening(QStringLiteral("1001"), 2, 0, 150.25);
    addOpening(QStringLiteral("1002"), 1, 20, 0);
    addOpening(QStringLiteral("1002"), 2, 0, 30);
    addOpening(QStringLiteral("100201"), 1, 1000, 0);
    addOpening(QStringLiteral("100201"), 2, 0, 1000);
    addOpening(QStringLiteral("1101"), 1, 50, 0);  // cancels out at the opening
    addOpening(QStringLiteral("1102"), 1, 50, 0);
    // At the end 1102 is taken off 1101, and 80 - 30 leaves 50.
    addOpening(QStringLiteral("1101"), 2, 0, 80);
    addOpening(QStringLiteral("1102"), 2, 0, 30);
    addOpening(QStringLiteral("312103"), 1, 5, 0);
    addOpening(QStringLiteral("31210301"), 1, 6, 0);
    addOpening(QStringLiteral("2121"), 2, 0, 0, 0, 11);
    // The two sides of 1151 land in different lines: the debit of 2 in row 15, the credit of 3 in
    // row 10 together with the 11 of 2121.
    addOpening(QStringLiteral("1151"), 2, 0, 0, 2, 3);
    addOpening(QStringLiteral("2131"), 2, 0, 0, 4, 13);
    addOpening(QStringLiteral("1131"), 2, 0, 0, 1, 5);
    addOpening(QStringLiteral("5101"), 2, 0, 0, 300, 0, 900);
    // 6001 shares a line with 5101, which gives 300 + 0.5 for the period and 900 + 0.5 for the
    // year so far.
    addOpening(QStringLiteral("6001"), 2, 0, 0, 0.5, 0, 0.5);

    const auto cells = ComputeStatements(*db, inputs());
    EXPECT_EQ(at(cells, 1, 8, 4), 120.0);
    EXPECT_EQ(at(cells, 1, 8, 5), 180.25);
    EXPECT_FALSE(at(cells, 1, 9, 4));  // 1101 and 1102 cancel out
    EXPECT_EQ(at(cells, 1, 9, 5), 50.0);
    EXPECT_EQ(at(cells, 1, 41, 8), 11.0);  // 312103 at any level
    EXPECT_EQ(at(cells, 1, 15, 5), 2.0);   // FDebit 1151 + FDebit 2121
    EXPECT_EQ(at(cells, 1, 13, 5), 5.0);   // FDebit 1131 + FDebit 2131
    EXPECT_EQ(at(cells, 1, 10, 9), 14.0);  // FCredit 2121 + FCredit 1151
    EXPECT_EQ(at(cells, 1, 11, 9), 18.0);  // FCredit 2131 + FCredit 1131
    EXPECT_FALSE(at(cells, 1, 36, 8));
    EXPECT_EQ(at(cells, 2, 7, 4), 300.5);
    EXPECT_EQ(at(cells, 2, 7, 5), 900.5);
    EXPECT_EQ(at(cells, 2, 21, 4), 0.0);  // every income line is written
    EXPECT_EQ(at(cells, 2, 21, 5), 0.0);

    // Text cells in row 3 must hold the date line and the others the taxpayer line; the count
    // catches a missing or extra one.
    int texts = 0;
    for (const StatementCell& cell : cells) {
        if (!cell.isText)
            continue;
        ++texts;
        EXPECT_EQ(cell.column, 2);
        EXPECT_EQ(cell.text, cell.row == 3 ? QStringLiteral("2008年1月01日 至 2008年2月29日")
                                           : QStringLiteral("纳税人名称：测试企业"));
    }
    EXPECT_EQ(texts, 4);

    // The year-opening figures come from the first period whatever the begin.
    StatementInputs later = inputs();
    // With begin at 2 the 120 must still come from period 1; in period 2 InitBalance is 0 for both
    // accounts.
    later.begin = 2;
    EXPECT_EQ(at(ComputeStatements(*db, later), 1, 8, 4), 120.0);
}

TEST_F(StatementFiguresTest, EmptyFiscalYearIsRefused)
{
    StatementInputs in = inputs();
    // The other inputs stay as they are, so it is the empty year that must raise the exception.
    in.fiscalYear.clear();
    EXPECT_THROW(ComputeStatements(*db, in), TZarnException);
}

} // namespace
