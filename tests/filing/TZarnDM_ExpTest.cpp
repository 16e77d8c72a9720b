/*
 * Checks how yearly account balances become rows of t_KMBalanceList, and how the year folders they
 * come from are opened and queried. A test fills a year folder's own table database through the
 * fixture, calls a method of exp on that folder, and then reads the result back from the local
 * database behind dm or from the return value. BuildBalanceList is the centre: it takes opening
 * amounts from the first period's row and year-to-date and closing amounts from the last period's
 * row. The balance tests therefore add their rows before calling it and query only afterwards. The
 * parent code rule is first tested alone, as a pure function over segment lengths, and then again
 * through the rows that are built.
 */
#include "YearFolderFixture.h"

#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Amounts {
    // An empty optional means the column is NULL, which the tests keep apart from a stored 0.
    // Opening and closing amounts sit on one side only, while both year-to-date columns may be
    // filled together.
    std::optional<double> qcjf, qcdf, ljjf, ljdf, qmjf, qmdf;
    QString pkmdm;
};

std::optional<double> optionalAmount(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

struct ParentCase {
    const char* name;
    // Lengths of the single segments from the top level down, not running totals: {4, 2, 2} allows
    // codes of 4, 6 and 8 characters. A 0 is a level without characters of its own.
    std::array<int, 7> lengths;
    const char* code;
    const char* parent;
};

// The code's length picks its level, and the parent is the code cut to the total of the level
// above. With {4, 2, 2}, "10010101" has 8 characters, so it is cut to 4 + 2 = 6 and gives
// "100101". With {4, 0, 2}, "100101" ends at the third level, but the level above has length 0, so
// the result is empty and not "1001". A code longer than the sum of all lengths has no parent
// either.
const ParentCase kParentCases[] = {
    {"eight_of_422", {4, 2, 2, 0, 0, 0, 0}, "10010101", "100101"},
    {"six_of_422", {4, 2, 2, 0, 0, 0, 0}, "100101", "1001"},
    {"four_of_422", {4, 2, 2, 0, 0, 0, 0}, "1001", ""},
    {"six_of_402", {4, 0, 2, 0, 0, 0, 0}, "100101", ""},
    {"longer_than_all", {4, 2, 0, 0, 0, 0, 0}, "10010101", ""},
    {"seventh_level", {1, 1, 1, 1, 1, 1, 1}, "1234567", "123456"},
    {"beyond_seventh", {1, 1, 1, 1, 1, 1, 1}, "12345678", ""},
};

class ParentCodeTest : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentCodeTest, CutsAtTheLevelAbove)
{
    const ParentCase& c = GetParam();
    // ParentAccountCode is given a plain array, so the lengths are copied out of the constant
    // parameter first.
    int lengths[7];
    std::copy(c.lengths.begin(), c.lengths.end(), lengths);
    EXPECT_EQ(ParentAccountCode(QString::fromLatin1(c.code), lengths), QString::fromLatin1(c.parent));
}

// The case name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Segments, ParentCodeTest, ::testing::ValuesIn(kParentCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BalanceListTest : public YearFolderFixture {
protected:
    // Counts the rows of the fixture's main account only. An aggregate query returns one row even
    // when nothing matches, so the result of next() needs no check here.
    int count(int year)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from t_KMBalanceList where ACCOUNTID=:a and "
                                                        "FiscalYear=:y"));
        q.bind(QStringLiteral("a"), kAccount).bind(QStringLiteral("y"), year);
        q.next();
        return q.value(0).toInt();
    }

    // Reads one row back by its full key of account, year and code. A missing row is recorded as a
    // failure by the EXPECT, but the method still returns, because a function with a return value
    // cannot use ASSERT.
    Amounts row(int year, const QString& kmdm)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select * from t_KMBalanceList where ACCOUNTID=:a and "
                                                        "FiscalYear=:y and KMDM=:k"));
        q.bind(QStringLiteral("a"), kAccount).bind(QStringLiteral("y"), year).bind(QStringLiteral("k"), kmdm);
        EXPECT_TRUE(q.next()) << kmdm.toStdString();
        Amounts a;
        a.pkmdm = q.value(QStringLiteral("PKMDM")).toString();
        a.qcjf = optionalAmount(q.value(QStringLiteral("QCJF")));
        a.qcdf = optionalAmount(q.value(QStringLiteral("QCDF")));
        a.ljjf = optionalAmount(q.value(QStringLiteral("LJJF")));
        a.ljdf = optionalAmount(q.value(QStringLiteral("LJDF")));
        a.qmjf = optionalAmount(q.value(QStringLiteral("QMJF")));
        a.qmdf = optionalAmount(q.value(QStringLiteral("QMDF")));
        return a;
    }

    std::vector<QVariantMap> allRows()
    {
        // The fixed sort order lets two snapshots be compared element by element without depending
        // on the order of insertion.
        return exp->Open(QStringLiteral("select * from t_KMBalanceList order by ACCOUNTID, FiscalYear, KMDM"), {});
    }
};

// One account per case: its first- and last-period rows and the figures the
// build gives.
struct AmountCase {
    const char* code;
    // When false, the account has no row for period 1, so its opening amounts must come out NULL
    // while the last period still fills the others.
    bool hasFirst;
    double debit, credit;             // first period
    double ytdDebit, ytdCredit, end;  // last period
    Amounts expected;
};

// The cases fix the limits around 0.01. An opening debit of 0.01 is dropped and 0.02 is kept, and
// the closing amount follows the same limit on both sides of zero, while a year-to-date debit of
// 0.01 is stored. A closing amount of -5 goes to the credit column as 5.0. Negative opening and
// year-to-date amounts leave their columns NULL.
TEST_F(BalanceListTest, ThresholdsAndSides)
{
    const AmountCase cases[] = {
        {"1001", true, 100, 0, 300, 200, 250, {100.0, {}, 300.0, 200.0, 250.0, {}, ""}},
        // Credit wins when both sides carry an amount.
        {"1002", true, 100, 40, 0, 0, 0, {{}, 40.0, {}, {}, {}, {}, ""}},
        {"1003", true, 0.01, 0, 0.01, 0, 0.01, {{}, {}, 0.01, {}, {}, {}, ""}},
        {"1004", true, 0.02, 0, 0, 0.5, -0.02, {0.02, {}, {}, 0.5, {}, 0.02, ""}},
        {"1005", true, 0, 0.01, 0, 0, -0.01, {{}, {}, {}, {}, {}, {}, ""}},
        {"1006", true, 0, 0, 10, 0, -5, {{}, {}, 10.0, {}, {}, 5.0, ""}},
        {"100601", false, 0, 0, 7, 8, 9, {{}, {}, 7.0, 8.0, 9.0, {}, "1006"}},
        {"10060101", true, -3, -4, -1, -1, 0, {{}, {}, {}, {}, {}, {}, "100601"}},
    };
    tabledb::Database& folder = makeYearFolder(2008);
    for (const AmountCase& c : cases) {
        if (c.hasFirst)
            addBalance(folder, QString::fromLatin1(c.code), 1, c.debit, c.credit, 0, 0, 0);
        // The last period's row carries zero opening amounts, so an opening figure in the result
        // can only come from the period 1 row.
        addBalance(folder, QString::fromLatin1(c.code), 12, 0, 0, c.ytdDebit, c.ytdCredit, c.end);
    }
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    // An account whose figures all come out NULL, such as 1005, still gets its row, so the count
    // equals the number of cases.
    EXPECT_EQ(count(2008), int(std::size(cases)));
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.code);
        const Amounts got = row(2008, QString::fromLatin1(c.code));
        // A null and an empty QString compare equal, so this holds for a top-level code whether
        // its parent is stored as NULL or as empty text.
        EXPECT_EQ(got.pkmdm, c.expected.pkmdm);
        EXPECT_EQ(got.qcjf, c.expected.qcjf);
        EXPECT_EQ(got.qcdf, c.expected.qcdf);
        EXPECT_EQ(got.ljjf, c.expected.ljjf);
        EXPECT_EQ(got.ljdf, c.expected.ljdf);
        EXPECT_EQ(got.qmjf, c.expected.qmjf);
        EXPECT_EQ(got.qmdf, c.expected.qmdf);
    }
}

TEST_F(BalanceListTest, ParentsFollowTheAccountSetOfTheYear)
{
    // The middle level has length 0 here. Under {4, 2, 2} the code 100101 would get the parent
    // 1001, so an empty parent shows that the lengths of this year's account set were used.
    tabledb::Database& folder = makeYearFolder(2009, {4, 0, 2, 0, 0, 0, 0});
    for (const char* code : {"1001", "100101"})
        addBalance(folder, QString::fromLatin1(code), 1, 0, 0, 0, 0, 1);
    // The spaces around the year are deliberate: they are trimmed and do not count as a bad year.
    exp->BuildBalanceList(QStringLiteral(" 2009 "), yearFolder(2009));
    EXPECT_EQ(row(2009, QStringLiteral("100101")).pkmdm, QString());
}

TEST_F(BalanceListTest, RunningTwiceGivesTheSameRows)
{
    tabledb::Database& folder = makeYearFolder(2008);
    addBalance(folder, QStringLiteral("1001"), 1, 50, 0, 0, 0, 0);
    addBalance(folder, QStringLiteral("1001"), 12, 0, 0, 80, 30, 100);
    // This account has no period 1 row and a negative closing amount, so the repeated run also
    // covers a row that is only partly filled.
    addBalance(folder, QStringLiteral("100101"), 12, 0, 0, 0, 0, -20);
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    const auto first = allRows();
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    EXPECT_EQ(allRows(), first);
    // Guards the comparison above, which would also hold if both runs had produced nothing.
    EXPECT_EQ(first.size(), 2u);
}

TEST_F(BalanceListTest, ReimportLeavesNoStaleFigures)
{
    tabledb::Database& folder = makeYearFolder(2008);
    addBalance(folder, QStringLiteral("1001"), 1, 50, 0, 0, 0, 0);
    addBalance(folder, QStringLiteral("1001"), 12, 0, 0, 80, 30, 100);
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    // The next package carries no opening and no closing amount for 1001.
    folder.executeScript(QStringLiteral("delete from t_YearBalance_Init;"));
    addBalance(folder, QStringLiteral("1001"), 1, 0, 0, 0, 0, 0);
    // The closing amount falls from 100 to 0 and the year-to-date credit from 30 to 0. A build
    // that wrote only the figures it has would leave the old 100 and 30 standing, as well as the
    // opening 50.
    addBalance(folder, QStringLiteral("1001"), 12, 0, 0, 80, 0, 0);
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    const Amounts got = row(2008, QStringLiteral("1001"));
    EXPECT_EQ(got.qcjf, std::nullopt);
    EXPECT_EQ(got.qmjf, std::nullopt);
    EXPECT_EQ(got.ljdf, std::nullopt);
    // The unchanged 80 shows that the row was built again and not merely emptied.
    EXPECT_EQ(got.ljjf, 80.0);
}

TEST_F(BalanceListTest, EmptyBalancesAddNoRows)
{
    makeYearFolder(2008);
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    EXPECT_EQ(count(2008), 0);
}

TEST_F(BalanceListTest, OtherAccountsAndYearsAreLeftAlone)
{
    exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QCJF) values(:a, 2008, "
                                "'1001', 5), (:b, 2008, '1001', 6), (:a, 2007, '1001', 7)"),
                 {{QStringLiteral("a"), kAccount}, {QStringLiteral("b"), kOtherAccount}});
    makeYearFolder(2008);
    exp->BuildBalanceList(QStringLiteral("2008"), yearFolder(2008));
    const auto rows = exp->Open(QStringLiteral("select QCJF from t_KMBalanceList order by QCJF"), {});
    ASSERT_EQ(rows.size(), 3u);
    // The existing row of this account and year is kept, but its 5 is cleared because the folder
    // has no balances. The NULL sorts before the 6 of the other account and the 7 of the other
    // year.
    EXPECT_TRUE(rows[0].value(QStringLiteral("QCJF")).isNull());
    EXPECT_EQ(rows[1].value(QStringLiteral("QCJF")).toDouble(), 6);
    EXPECT_EQ(rows[2].value(QStringLiteral("QCJF")).toDouble(), 7);
}

// Each refusal leaves the existing rows of the account and year untouched.
TEST_F(BalanceListTest, RefusesBadYearsAndFoldersBeforeWriting)
{
    exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QCJF) values(:a, 2008, "
                                "'1001', 5)"),
                 {{QStringLiteral("a"), kAccount}});
    // Only the other account gets a 2008 folder, so the main account's path for that year does not
    // exist. The opening debit of 1 gives the foreign folder something that would show if it were
    // taken.
    tabledb::Database& other = makeYearFolder(2008, {4, 2, 2, 0, 0, 0, 0}, kOtherAccount);
    addBalance(other, QStringLiteral("1001"), 1, 1, 0, 0, 0, 0);
    QDir().mkpath(yearFolder(2007));  // empty
    const struct {
        const char* name;
        QString year;
        QString folder;
    } cases[] = {
        {"letters", QStringLiteral("20O8"), yearFolder(2008)},
        {"empty_year", QString(), yearFolder(2008)},
        {"path_as_year", QStringLiteral("../2008"), yearFolder(2008)},
        {"missing_folder", QStringLiteral("2008"), yearFolder(2008)},
        {"empty_folder", QStringLiteral("2007"), yearFolder(2007)},
        {"other_account", QStringLiteral("2008"), yearFolder(2008, kOtherAccount)},
        {"other_year", QStringLiteral("2008"), yearFolder(2007)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(exp->BuildBalanceList(c.year, c.folder), TZarnException);
        // Checked after each case, so a refusal that came after the first write would be tied to
        // the input that caused it.
        EXPECT_EQ(row(2008, QStringLiteral("1001")).qcjf, 5.0);
    }
    // A damaged table file is reported, not a crash.
    QDir().mkpath(yearFolder(2006));
    root.writeFile(QStringLiteral("data/%1/2006/tables.db").arg(kAccount), QByteArray(4096, 'x'));
    EXPECT_THROW(exp->BuildBalanceList(QStringLiteral("2006"), yearFolder(2006)), TZarnException);
    // The same damaged file makes the build throw, while this query simply answers false.
    EXPECT_FALSE(exp->YearFolderHasTable(kAccount, 2006, QStringLiteral("t_Account_KM")));
    EXPECT_EQ(row(2008, QStringLiteral("1001")).qcjf, 5.0);
    try {
        exp->BuildBalanceList(QStringLiteral("2007"), yearFolder(2007));
    } catch (const TZarnException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("当前没有企业详细财务数据"));
    }
    // A refused build must not leave a transaction open, or later work on the shared connection
    // would become part of it.
    EXPECT_FALSE(dm->Database().inTransaction());
}

class ExchangeModuleTest : public YearFolderFixture {};

TEST_F(ExchangeModuleTest, OpenDatabaseAtNeedsAFolderWithTables)
{
    makeYearFolder(2008);
    QDir().mkpath(yearFolder(2007));
    EXPECT_TRUE(exp->OpenDatabaseAt(yearFolder(2008)));
    // This has to be an ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(exp->ExchangeDatabase(), nullptr);
    EXPECT_TRUE(exp->ExchangeDatabase()->tableExists(QStringLiteral("t_Account_PZ")));
    EXPECT_FALSE(exp->OpenDatabaseAt(yearFolder(2007)));
    // A failed open also drops the database opened before it, so callers cannot go on reading the
    // previous year's folder by mistake.
    EXPECT_EQ(exp->ExchangeDatabase(), nullptr);
    EXPECT_FALSE(exp->OpenDatabaseAt(yearFolder(2006)));
    EXPECT_EQ(exp->ExchangeDatabase(), nullptr);
}

TEST_F(ExchangeModuleTest, YearFolderTablesNamesAndPeriods)
{
    tabledb::Database& folder = makeYearFolder(2008);
    // The spaces around the name are there to show that GetAccountName trims what it returns.
    addChartAccount(folder, QStringLiteral("1001"), QStringLiteral(" 现金 "));
    addBalance(folder, QStringLiteral("1001"), 3, 0, 0, 0, 0, 0);
    addBalance(folder, QStringLiteral("1001"), 11, 0, 0, 0, 0, 0);
    EXPECT_TRUE(exp->YearFolderHasTable(kAccount, 2008, QStringLiteral("t_Account_KM")));
    EXPECT_FALSE(exp->YearFolderHasTable(kAccount, 2008, QStringLiteral("t_Clienter")));
    EXPECT_FALSE(exp->YearFolderHasTable(kAccount, 2005, QStringLiteral("t_Account_KM")));
    EXPECT_FALSE(exp->YearFolderHasTable(QStringLiteral("-1"), 2008, QStringLiteral("t_Account_KM")));
    // An account that is not a proper ID is answered with false like a missing folder, without an
    // exception.
    EXPECT_FALSE(exp->YearFolderHasTable(QStringLiteral(".."), 2008, QStringLiteral("t_Account_KM")));
    EXPECT_EQ(exp->GetAccountName(kAccount, 2008, QStringLiteral("1001")), QStringLiteral("现金"));
    EXPECT_EQ(exp->GetAccountName(kAccount, 2008, QStringLiteral("1002")), QString());
    EXPECT_EQ(exp->GetAccountName(kAccount, 2005, QStringLiteral("1001")), QString());
    // The range runs from the lowest to the highest period present, here 3 to 11, whatever is
    // missing between. A year without a folder gives an empty result, not a range of zeros.
    const auto range = exp->GetPeriodRange(kAccount, 2008);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Begin, 3);
    EXPECT_EQ(range->End, 11);
    EXPECT_FALSE(exp->GetPeriodRange(kAccount, 2005));
}

TEST_F(ExchangeModuleTest, LastRuleHistoryNumber)
{
    EXPECT_EQ(exp->GetLastRuleHistoryNo(QStringLiteral("R1")), 0);
    exp->Execute(QStringLiteral("insert into t_KMBalanceList_Rule_History(RuleID, XH) values('R1', 1), ('R1', 3), "
                                "('R2', 7)"),
                 {});
    EXPECT_EQ(exp->GetLastRuleHistoryNo(QStringLiteral("R1")), 3);
    // The rule ID is a value, never part of the statement.
    EXPECT_EQ(exp->GetLastRuleHistoryNo(QStringLiteral("R1' or '1'='1")), 0);
}

TEST_F(ExchangeModuleTest, StandardCodesReachTheYearFolder)
{
    tabledb::Database& folder = makeYearFolder(2008);
    addChartAccount(folder, QStringLiteral("1001"), QStringLiteral("现金"));
    addChartAccount(folder, QStringLiteral("1002"), QStringLiteral("银行存款"));
    addLocalAccount(QStringLiteral("1001"), QStringLiteral("现金"), QStringLiteral("1001"), QStringLiteral("KJZD1"));
    EXPECT_EQ(exp->CopyStandardCodesToYearFolder(yearFolder(2008)), 1);
    // The return value counts the accounts changed by this call. The second run finds 1001 already
    // filled in and has nothing left to write.
    EXPECT_EQ(exp->CopyStandardCodesToYearFolder(yearFolder(2008)), 0);
    tabledb::Query q(folder, QStringLiteral("select KMDM, BZKMDM, KJZDDM from t_Account_KM order by KMDM"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("1001"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("KJZD1"));
    ASSERT_TRUE(q.next());
    // 1002 has no local counterpart to take a code from, so its column stays NULL and is not set
    // to empty text.
    EXPECT_TRUE(q.value(1).isNull());
}

TEST_F(ExchangeModuleTest, LocalTablesExist)
{
    for (const char* table : {"t_BZKM", "t_KJZD", "t_KMPPB", "t_Account_ZT_List", "t_Account_KM_List",
                              "t_KMBalanceList", "t_Account_KM", "t_Account_ZT"})
        EXPECT_TRUE(dm->Database().tableExists(QString::fromLatin1(table))) << table;
}

} // namespace
