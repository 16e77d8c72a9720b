/*
 * Exercises how a cell's balance rule is loaded, saved, kept as history and deleted, and how
 * account balances get their names. Rules live in the shared tables reached through exp, while the
 * chart of accounts comes from a folder made for one year. Most tests load a rule for a cell,
 * change it, hand it over in a map to SaveRules, and then count rows or load it again. History is
 * the central rule: a save adds an entry only when the settings or the amount have changed.
 */
#include "YearFolderFixture.h"

#include "TZarnBalanceRules.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <gtest/gtest.h>

namespace {

class BalanceRulesTest : public YearFolderFixture {
protected:
    void SetUp() override
    {
        YearFolderFixture::SetUp();
        // The rules work on the base fixture's exp, so the base has to be set up first.
        rules = std::make_unique<TZarnBalanceRules>(*exp);
        tabledb::Database& folder = makeYearFolder(2008);
        // The trailing space is deliberate: names are expected back without it.
        addChartAccount(folder, QStringLiteral("1001"), QStringLiteral("现金 "));
        addChartAccount(folder, QStringLiteral("1002"), QStringLiteral("银行存款"));
    }

    // The table and the condition are pasted into the statement, so pass fixed text only. A count
    // gives one row even for an empty table, so front() has something to return.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"))
    {
        const auto rows = exp->Open(QStringLiteral("select count(*) as n from %1 where %2").arg(table, where), {});
        return rows.front().value(QStringLiteral("n")).toInt();
    }

    // Returns a rule as it looks after a fetch, with settings, a total and one account line, but
    // not yet saved. It starts from LoadRule, so for a cell that already has a rule it changes
    // that one.
    std::unique_ptr<TListRule> fetched(const QString& cell = QStringLiteral("C5"))
    {
        auto rule = rules->LoadRule(kAccount, 2008, 7, 1, cell);
        rule->KeyWords = QStringLiteral("现金");
        rule->RuleSets = QStringLiteral("期末借方--->") + cell;
        rule->TotalValue = QStringLiteral("100.50");
        TKMBalanceList line;
        line.KMDM = QStringLiteral("1001");
        line.QMJF = 100.5;
        line.SJJE = 100.5;
        rule->Lines[line.KMDM] = line;
        return rule;
    }

    // Takes the rule over and saves it alone. A successful save leaves the map empty, so a test
    // that needs the rule's ID afterwards must copy it beforehand.
    void save(std::unique_ptr<TListRule> rule)
    {
        std::map<QString, std::unique_ptr<TListRule>> map;
        // The key is computed while the rule is still in place: std::move only casts, and the
        // pointer changes hands in the assignment itself.
        map[TZarnBalanceRules::RuleKey(*rule)] = std::move(rule);
        rules->SaveRules(map);
        EXPECT_TRUE(map.empty());
    }

    std::unique_ptr<TZarnBalanceRules> rules;
};

TEST_F(BalanceRulesTest, NewRuleIsActiveAndNumbered)
{
    // A cell without a rule gets a new, empty one, not a null pointer.
    EXPECT_TRUE(rules->LoadRule(kAccount, 2008, 7, 1, QStringLiteral("C5"))->Lines.empty());
    auto rule = fetched();
    EXPECT_EQ(rule->RuleID.size(), 32);
    // A new rule has history number 0; the first save makes it 1, as checked below.
    EXPECT_EQ(rule->XH, 0);
    EXPECT_EQ(rule->CellType, 1);
    const QString id = rule->RuleID;
    save(std::move(rule));
    EXPECT_EQ(rules->FindRuleId(kAccount, 2008, 7, 1, QStringLiteral("C5")), id);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule"), QStringLiteral("CanGetData='1'")), 1);
    EXPECT_EQ(exp->GetLastRuleHistoryNo(id), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_History")), 1);
}

TEST_F(BalanceRulesTest, SavingRevivesARuleStoredInactive)
{
    // CanGetData is left out of the insert, so the rule is stored but not active.
    exp->Execute(QStringLiteral("insert into t_KMBalanceList_Rule(RuleID, FormType, SheetIndex, CellType, CellXY, "
                                "KeyWords, RuleSets, AccountID, FiscalYear) values('R1', 7, 1, 1, 'C5', '现金', "
                                "'期末借方--->C5', :a, 2008)"),
                 {{QStringLiteral("a"), kAccount}});
    // FindRuleId passes over the inactive rule, whereas LoadRule still finds it with its settings.
    // Saving it must then activate R1 instead of creating a second rule.
    EXPECT_TRUE(rules->FindRuleId(kAccount, 2008, 7, 1, QStringLiteral("C5")).isEmpty());
    auto rule = rules->LoadRule(kAccount, 2008, 7, 1, QStringLiteral("C5"));
    EXPECT_EQ(rule->RuleID, QStringLiteral("R1"));
    EXPECT_EQ(rule->KeyWords, QStringLiteral("现金"));
    save(std::move(rule));
    EXPECT_EQ(rules->FindRuleId(kAccount, 2008, 7, 1, QStringLiteral("C5")), QStringLiteral("R1"));
}

TEST_F(BalanceRulesTest, SameSettingsAndAmountAddNoHistory)
{
    save(fetched());
    auto again = rules->LoadRule(kAccount, 2008, 7, 1, QStringLiteral("C5"));
    // Loading brings back the number of the last history entry.
    EXPECT_EQ(again->XH, 1);
    EXPECT_EQ(again->KeyWords, QStringLiteral("现金"));
    ASSERT_EQ(again->Lines.size(), 1u);
    EXPECT_EQ(again->Lines.at(QStringLiteral("1001")).KMMC, QStringLiteral("现金"));
    EXPECT_EQ(again->Lines.at(QStringLiteral("1001")).QMJF, 100.5);
    // The same amount written differently is the same amount.
    again->TotalValue = QStringLiteral("100.5");
    // A remark is not a setting: changing it adds no history entry, but the existing entry takes
    // the new text.
    again->Remark = QStringLiteral("复核");
    const QString id = again->RuleID;
    save(std::move(again));
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule_History")), 1);
    EXPECT_EQ(exp->Open(QStringLiteral("select Remark from t_KMBalanceList_Rule_History"), {})
                  .front()
                  .value(QStringLiteral("Remark"))
                  .toString(),
              QStringLiteral("复核"));

    auto changed = rules->LoadRule(kAccount, 2008, 7, 1, QStringLiteral("C5"));
    changed->TotalValue = QStringLiteral("200");
    save(std::move(changed));
    // The amount rises from 100.5 to 200, so a second entry is added, and the account line is
    // stored again with it.
    EXPECT_EQ(exp->GetLastRuleHistoryNo(id), 2);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_History")), 2);
}

TEST_F(BalanceRulesTest, ChangedSettingsAddHistory)
{
    save(fetched());
    auto again = rules->LoadRule(kAccount, 2008, 7, 1, QStringLiteral("C5"));
    // Written as in the first save, which leaves the key words as the only difference.
    again->TotalValue = QStringLiteral("100.50");
    again->KeyWords = QStringLiteral("银行");
    save(std::move(again));
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule_History")), 2);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 1);
}

TEST_F(BalanceRulesTest, MissingAccountIsRefusedBeforeWriting)
{
    auto rule = fetched();
    rule->AccountID = QStringLiteral("NOSUCHACCOUNT");
    // Asks for the standard rule as well, so that its table is also among those that must stay
    // empty.
    rule->SaveAsStandard = true;
    std::map<QString, std::unique_ptr<TListRule>> map;
    map[TZarnBalanceRules::RuleKey(*rule)] = std::move(rule);
    EXPECT_THROW(rules->SaveRules(map), TZarnException);
    // After a failed save the map still holds the rule, so the caller does not lose it.
    EXPECT_EQ(map.size(), 1u);
    for (const char* table : {"t_KMBalanceList_Rule", "t_KMBalanceList_Rule_BZ", "t_KMBalanceList_Rule_History",
                              "t_KMBalanceList_History"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
}

TEST_F(BalanceRulesTest, StandardRuleIsReplacedAndActive)
{
    auto rule = fetched();
    rule->SaveAsStandard = true;
    save(std::move(rule));
    // Loading does not carry the wish for a standard rule along, so it is set again for the second
    // save. That save must replace the standard row, not add another.
    auto again = rules->LoadRule(kAccount, 2008, 7, 1, QStringLiteral("C5"));
    again->SaveAsStandard = true;
    again->KeyWords = QStringLiteral("银行");
    save(std::move(again));
    const auto rows = exp->Open(QStringLiteral("select * from t_KMBalanceList_Rule_BZ"), {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value(QStringLiteral("KeyWords")).toString(), QStringLiteral("银行"));
    EXPECT_EQ(rows.front().value(QStringLiteral("CanGetData")).toString(), QStringLiteral("1"));
}

TEST_F(BalanceRulesTest, DeleteRemovesOnlyTheCellsRule)
{
    save(fetched());
    save(fetched(QStringLiteral("D6")));
    const QString kept = rules->FindRuleId(kAccount, 2008, 7, 1, QStringLiteral("D6"));
    rules->DeleteRule(kAccount, 2008, 7, 1, QStringLiteral("C5"));
    EXPECT_TRUE(rules->FindRuleId(kAccount, 2008, 7, 1, QStringLiteral("C5")).isEmpty());
    // Two cells were saved with one row each per table, so a count of 1 in all three tables means
    // that the deletion took exactly the other cell's rows.
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule_History")), 1);
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_History")), 1);
    EXPECT_EQ(exp->GetLastRuleHistoryNo(kept), 1);
}

TEST_F(BalanceRulesTest, CellNamesAreValuesNotStatementText)
{
    // Pasted into a condition, this name would make it true for every row, and deleting it would
    // take the rule of C5 as well. Bound as a value, it is just an unusual cell name.
    const QString odd = QStringLiteral("C5' or '1'='1");
    save(fetched(odd));
    save(fetched());
    EXPECT_EQ(count(QStringLiteral("t_KMBalanceList_Rule")), 2);
    rules->DeleteRule(kAccount, 2008, 7, 1, odd);
    EXPECT_FALSE(rules->FindRuleId(kAccount, 2008, 7, 1, QStringLiteral("C5")).isEmpty());
}

TEST_F(BalanceRulesTest, FetchNeedsTheYearFoldersChart)
{
    EXPECT_TRUE(rules->CanFetch(kAccount, 2008));
    // SetUp makes a folder for 2008 only, so nothing can be fetched for 2009.
    EXPECT_FALSE(rules->CanFetch(kAccount, 2009));
}

TEST_F(BalanceRulesTest, BalancesCarryNamesFromTheYearFolder)
{
    // The row of 2007 must be left out. Account 1002 is inserted before 1001, yet the result is
    // ordered by account code.
    exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QMJF) values(:a, 2008, "
                                "'1002', 7.5), (:a, 2008, '1001', 3), (:a, 2007, '1003', 1)"),
                 {{QStringLiteral("a"), kAccount}});
    const auto lines = rules->LoadBalances(kAccount, 2008);
    ASSERT_EQ(lines.size(), 2u);
    // The insert gives no names; they are looked up in the year folder's chart, and the trailing
    // space is removed.
    EXPECT_EQ(lines.begin()->second.KMMC, QStringLiteral("现金"));
    EXPECT_EQ(lines.at(QStringLiteral("1002")).QMJF, 7.5);
    // Not given in the insert, so the amount reads as zero.
    EXPECT_EQ(lines.at(QStringLiteral("1002")).QCJF, 0.0);
}

} // namespace
