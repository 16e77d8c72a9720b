/*
 * Checks how a company's own accounts are matched to the standard chart, both by the automatic
 * rules and by hand. Tables of cases drive the rules: each one adds local accounts, runs the match
 * and reads the stored standard code back from the database. Further tests cover the seeded charts
 * and show that a match also reaches the account tables in the year folders. The check that
 * precedes a manual match needs no database and is tested on its own.
 */
#include "BookImportFixture.h"

#include "QtPrinters.h"
#include "TAccountMatching.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

#include <gtest/gtest.h>

namespace {

// Serves as both input and expected result; in an expected row the name is left empty and not
// compared.
struct Local {
    const char* kmdm;
    const char* kmmc;
    const char* bzkmdm;
};

struct AutoCase {
    const char* name;
    const char* kjzddm;
    bool allLevels;
    int firstLength;  // KM1Length of the account set; 0: no account set
    std::vector<Local> accounts;
    std::vector<Local> expected;  // kmdm, -, bzkmdm
};

// Examples of the rules: "应收账款-国内" contains a standard name and gets 1122, while "摊销" is itself
// part of one and gets 1702. Account 220201 finds nothing of its own and inherits 2202 from its
// parent, but 220202 keeps 2211, found by its name. A manual match does not survive: 9999 loses
// its 1405 because no rule fits it.
const AutoCase kAutoCases[] = {
    {"equal_name_other_code", "02", false, 0, {{"1009", "银行存款", ""}}, {{"1009", "", "1002"}}},
    {"equal_code_with_length_4", "02", false, 4, {{"1001", "现钞", ""}}, {{"1001", "", "1001"}}},
    {"equal_code_needs_length_4", "02", false, 0, {{"1001", "现钞", ""}}, {{"1001", "", ""}}},
    {"name_contains_standard", "02", false, 0, {{"113", "应收账款-国内", ""}}, {{"113", "", "1122"}}},
    {"name_inside_standard", "02", false, 0, {{"170", "摊销", ""}}, {{"170", "", "1702"}}},
    {"inherits_and_keeps_alternative",
     "02",
     false,
     0,
     {{"2202", "应付账款", ""}, {"220201", "应付甲公司", ""}, {"220202", "应付工资", ""}},
     {{"2202", "", "2202"}, {"220201", "", "2202"}, {"220202", "", "2211"}}},
    {"auto_replaces_manual", "02", false, 0, {{"1002", "银行存款", "1001"}, {"9999", "杂项", "1405"}},
     {{"1002", "", "1002"}, {"9999", "", ""}}},
    {"first_level_only_misses_sub_account", "01", false, 0, {{"3141", "未分配利润", ""}}, {{"3141", "", ""}}},
    {"all_levels_reach_sub_account", "01", true, 0, {{"3141", "未分配利润", ""}}, {{"3141", "", "314115"}}},
};

// Also used under the name MatchingTest by plain TEST_F tests, which have no parameter and so must
// not call GetParam.
class AutoMatchTest : public BookImportFixture, public ::testing::WithParamInterface<AutoCase> {
protected:
    // The base comes first because the matching is built from objects it creates; TearDown goes
    // the other way round.
    void SetUp() override
    {
        BookImportFixture::SetUp();
        matching = std::make_unique<TAccountMatching>(*exp, *globals, ZarnSecrets::Current());
    }
    void TearDown() override
    {
        matching.reset();
        BookImportFixture::TearDown();
    }
    // Adds both the year's folder and its row in t_Account_ZT. The length given as KM1Length
    // decides whether equal codes may match: 1001 finds 1001 when it is 4.
    void addSet(int year, int firstLength)
    {
        makeYearFolder(year, {firstLength, 2, 2, 0, 0, 0, 0});
        folders.clear();
        tabledb::Query(dm->Database(), QStringLiteral("insert into t_Account_ZT(AccountID, ZTName, FiscalYear, "
                                                      "KM1Length) values(:a, '帐套', :y, :l)"))
            .bind(QStringLiteral("a"), kAccount)
            .bind(QStringLiteral("y"), QString::number(year))
            .bind(QStringLiteral("l"), firstLength)
            .exec();
    }
    QString matchOf(const QString& kmdm)
    {
        tabledb::Query q(dm->Database(), QStringLiteral("select ifnull(BZKMDM, '') from t_Account_KM where "
                                                        "AccountID = :a and KMDM = :k"));
        q.bind(QStringLiteral("a"), kAccount).bind(QStringLiteral("k"), kmdm);
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    std::unique_ptr<TAccountMatching> matching;
};

TEST_P(AutoMatchTest, FollowsTheRules)
{
    const AutoCase& c = GetParam();
    // Zero leaves the account set out altogether, which is how the case that needs length 4 goes
    // without it.
    if (c.firstLength)
        addSet(2008, c.firstLength);
    for (const Local& a : c.accounts)
        addLocalAccount(QString::fromUtf8(a.kmdm), QString::fromUtf8(a.kmmc), QString::fromUtf8(a.bzkmdm),
                        QStringLiteral("02"));
    const QString system = QLatin1String(c.kjzddm);
    // The second argument asks for first-level accounts only, hence the negation. With allLevels
    // false the list lacks 314115, and 3141 stays unmatched.
    matching->AutoMatch(system, matching->StandardAccounts(system, !c.allLevels));
    for (const Local& e : c.expected)
        EXPECT_EQ(matchOf(QString::fromUtf8(e.kmdm)), QString::fromUtf8(e.bzkmdm)) << e.kmdm;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, AutoMatchTest, ::testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MatchingTest = AutoMatchTest;

// The full chart of system 01 has exactly two accounts more than its first level. Adding a
// sub-account to the seed changes that number.
TEST_F(MatchingTest, SeededChartsOfBothSystems)
{
    const auto systems = matching->AccountingSystems();
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(systems[0], std::make_pair(QStringLiteral("01"), QStringLiteral("企业会计制度")));
    EXPECT_EQ(systems[1], std::make_pair(QStringLiteral("02"), QStringLiteral("企业会计准则")));
    const auto first = matching->StandardAccounts(QStringLiteral("01"), true);
    const auto all = matching->StandardAccounts(QStringLiteral("01"), false);
    EXPECT_EQ(all.size(), first.size() + 2);
    EXPECT_EQ(matching->StandardName(QStringLiteral("312103"), QStringLiteral("01")), QStringLiteral("法定公益金"));
    EXPECT_EQ(matching->StandardName(QStringLiteral("314115"), QStringLiteral("01")), QStringLiteral("未分配利润"));
}

TEST_F(MatchingTest, AutomaticMatchReachesTheYearFolders)
{
    // The name "现钞" fits no standard account, so the match rests on the equal code, and that needs
    // the length 4 given here. The row for 2009 has no length of its own.
    addSet(2008, 4);
    tabledb::Database& folder = makeYearFolder(2009);
    addChartAccount(folder, QStringLiteral("1001"), QStringLiteral("现钞"));
    folders.clear();
    tabledb::Query(dm->Database(), QStringLiteral("insert into t_Account_ZT(AccountID, FiscalYear) values(:a, '2009')"))
        .bind(QStringLiteral("a"), kAccount)
        .exec();
    addLocalAccount(QStringLiteral("1001"), QStringLiteral("现钞"), QString(), QString());
    matching->AutoMatch(QStringLiteral("02"), matching->StandardAccounts(QStringLiteral("02"), true));
    // Columns are joined by a bar: code, match and system. The local account started with an empty
    // system, so the 02 comes from the match.
    EXPECT_EQ(folderRows(2009, QStringLiteral("select KMDM, BZKMDM, KJZDDM from t_Account_KM")),
              QStringList{QStringLiteral("1001|1001|02")});
}

// A null code means that no account is passed at all, while an empty one passes an account without
// a code. For the enterprise side both give NoEnterprise.
struct ManualCase {
    const char* name;
    const char* enterprise;  // null: none focused
    const char* standard;
    const char* current;
    TAccountMatching::ManualCheck check;
};

// The level is judged by the codes' lengths, not by their being related: 314101 may go to 314115,
// but 314 and 3141 may not, as they count as first level.
const ManualCase kManualCases[] = {
    {"ok", "1001", "1002", "", TAccountMatching::ManualCheck::Ok},
    {"no_enterprise", nullptr, "1002", "", TAccountMatching::ManualCheck::NoEnterprise},
    {"empty_enterprise_code", "", "1002", "", TAccountMatching::ManualCheck::NoEnterprise},
    {"no_standard", "1001", nullptr, "", TAccountMatching::ManualCheck::NoStandard},
    {"first_level_to_sub_account", "3141", "314115", "", TAccountMatching::ManualCheck::DifferentLevel},
    {"three_to_sub_account", "314", "314115", "", TAccountMatching::ManualCheck::DifferentLevel},
    {"sub_account_to_first_level", "314101", "3141", "", TAccountMatching::ManualCheck::DifferentLevel},
    {"sub_accounts", "314101", "314115", "", TAccountMatching::ManualCheck::Ok},
    {"already_matched", "1001", "1001", "1001", TAccountMatching::ManualCheck::AlreadyMatched},
};

// CheckManual is static and works on the two accounts alone, so no book fixture is set up.
class ManualCheckTest : public ::testing::TestWithParam<ManualCase> {};

TEST_P(ManualCheckTest, RefusesPairsOfDifferentLevels)
{
    const ManualCase& c = GetParam();
    // fromLatin1 turns a null pointer into a null string, so both objects can be built for every
    // case; the call below decides whether their address or nullptr is passed.
    TAccountMatching::Account e{QString::fromLatin1(c.enterprise), QString(), QString::fromLatin1(c.current), QString()};
    TAccountMatching::StandardAccount s{QString::fromLatin1(c.standard), QString(), QStringLiteral("01")};
    EXPECT_EQ(TAccountMatching::CheckManual(c.enterprise ? &e : nullptr, c.standard ? &s : nullptr), c.check);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ManualCheckTest, ::testing::ValuesIn(kManualCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Matching 1001 must also overwrite 100101, which begins with that code and held 1012, while 1002
// stays as it was. The year folder shows the same: its first two rows gain "1001|02" and the last
// remains "1002||".
TEST_F(MatchingTest, ManualMatchOverwritesSubAccountsEverywhere)
{
    addSet(2008, 4);
    tabledb::Database& folder = makeYearFolder(2009);
    for (const char* code : {"1001", "100101", "1002"})
        addChartAccount(folder, QLatin1String(code), QStringLiteral("名"));
    folders.clear();
    tabledb::Query(dm->Database(), QStringLiteral("insert into t_Account_ZT(AccountID, FiscalYear) values(:a, '2009')"))
        .bind(QStringLiteral("a"), kAccount)
        .exec();
    addLocalAccount(QStringLiteral("1001"), QStringLiteral("现金"), QStringLiteral("1009"), QStringLiteral("02"));
    addLocalAccount(QStringLiteral("100101"), QStringLiteral("人民币"), QStringLiteral("1012"), QStringLiteral("02"));
    addLocalAccount(QStringLiteral("1002"), QStringLiteral("银行"), QString(), QStringLiteral("02"));
    matching->ManualMatch({QStringLiteral("1001"), QStringLiteral("现金"), QStringLiteral("1009"), QStringLiteral("02")},
                          {QStringLiteral("1001"), QStringLiteral("库存现金"), QStringLiteral("02")});
    EXPECT_EQ(matchOf(QStringLiteral("1001")), QStringLiteral("1001"));
    EXPECT_EQ(matchOf(QStringLiteral("100101")), QStringLiteral("1001"));
    EXPECT_EQ(matchOf(QStringLiteral("1002")), QString());
    EXPECT_EQ(folderRows(2009, QStringLiteral("select KMDM, ifnull(BZKMDM, ''), ifnull(KJZDDM, '') from t_Account_KM "
                                              "order by KMDM")),
              (QStringList{QStringLiteral("1001|1001|02"), QStringLiteral("100101|1001|02"), QStringLiteral("1002||")}));
}

} // namespace
