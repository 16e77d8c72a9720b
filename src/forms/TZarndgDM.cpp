/*
 * Writes account, balance-rule, balance-list and edit-log rows to their database tables. A row
 * struct becomes a map from column name to value; the map's keys give the statement its column
 * list and the map itself is bound as the values, so a column and its value cannot drift apart.
 * Updates also pass key columns, which are kept out of the columns being set. No method here turns
 * an update into an insert or the reverse: the caller chooses, and gets back the int that
 * ExecBound returns. The two history tables and the edit log are only inserted into here.
 */
#include "TZarndgDM.h"

#include "TableValues.h"

namespace {

const QString kAccountSet = QStringLiteral("t_Account_ZT");
const QString kAccountCode = QStringLiteral("t_Account_KM");
const QString kRule = QStringLiteral("t_KMBalanceList_Rule");
const QString kStandardRule = QStringLiteral("t_KMBalanceList_Rule_BZ");
const QString kRuleHistory = QStringLiteral("t_KMBalanceList_Rule_History");
const QString kBalanceList = QStringLiteral("t_KMBalanceList");
const QString kBalanceListHistory = QStringLiteral("t_KMBalanceList_History");
const QString kCellEditLog = QStringLiteral("t_CellValueEdit_Log");

// Every column but the keys, in the order of `values`' columns.
QStringList without(const QVariantMap& values, const QStringList& keys)
{
    // QVariantMap iterates in ascending key order, so the list is sorted by name, whatever order
    // the builders fill the map in. A balance-list map with keys ACCOUNTID, FiscalYear and KMDM
    // leaves LJDF, LJJF, PKMDM, QCDF and so on.
    QStringList columns;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // The match is case-sensitive: a key spelled "AccountID" would not remove "ACCOUNTID",
        // which would then stay among the columns to set.
        if (!keys.contains(it.key()))
            columns << it.key();
    }
    return columns;
}

int update(tabledb::Database& database, const QString& table, const QVariantMap& values, const QStringList& keys)
{
    // The whole map is bound, keys included, because the statement needs the key values to find
    // the row. Since keys are not set, a row struct with a changed key addresses a different row
    // rather than renaming the old one.
    return ExecBound(database, UpdateStatement(table, without(values, keys), keys), values);
}

int insert(tabledb::Database& database, const QString& table, const QVariantMap& values)
{
    return ExecBound(database, InsertStatement(table, values.keys()), values);
}

QVariantMap accountSetValues(const TAccountSetRow& r)
{
    QVariantMap v{
        {QStringLiteral("AccountID"), r.AccountID},   {QStringLiteral("ContentID"), r.ContentID},
        {QStringLiteral("ZTID"), r.ZTID},             {QStringLiteral("ZTName"), r.ZTName},
        {QStringLiteral("CompanyName"), r.CompanyName}, {QStringLiteral("FiscalYear"), r.FiscalYear},
        {QStringLiteral("Vacation"), r.Vacation},
    };
    // The column names count from 1 while the array counts from 0: element 0 goes to KM1Length,
    // element 1 to KM2Length. The array's size decides how many such columns are written, so
    // enlarging it needs matching columns in the table.
    for (size_t i = 0; i < r.KMLength.size(); ++i)
        v.insert(QStringLiteral("KM%1Length").arg(i + 1), r.KMLength[i]);
    return v;
}

QVariantMap accountCodeValues(const TAccountCodeRow& r)
{
    return {
        {QStringLiteral("AccountID"), r.AccountID},   {QStringLiteral("ContentID"), r.ContentID},
        {QStringLiteral("KMDM"), r.KMDM},             {QStringLiteral("KMMC"), r.KMMC},
        {QStringLiteral("JDFX"), r.JDFX},             {QStringLiteral("CurrencyDM"), r.CurrencyDM},
        {QStringLiteral("UnitName"), r.UnitName},     {QStringLiteral("Custom"), r.Custom},
        {QStringLiteral("Provider"), r.Provider},     {QStringLiteral("Dept"), r.Dept},
        {QStringLiteral("Person"), r.Person},         {QStringLiteral("ItemName"), r.ItemName},
        {QStringLiteral("KMLB"), r.KMLB},             {QStringLiteral("KMSX"), r.KMSX},
        {QStringLiteral("BZKMDM"), r.BZKMDM},         {QStringLiteral("KJZDDM"), r.KJZDDM},
    };
}

QVariantMap ruleValues(const TBalanceRuleRow& r)
{
    // Both rule tables are filled from this map, so a column added here must exist in the standard
    // table too.
    return {
        {QStringLiteral("RuleID"), r.RuleID},
        {QStringLiteral("FormType"), r.FormType},
        {QStringLiteral("FiscalYear"), r.FiscalYear},
        {QStringLiteral("SheetIndex"), r.SheetIndex},
        {QStringLiteral("CellType"), r.CellType},
        {QStringLiteral("CellXY"), r.CellXY},
        {QStringLiteral("KeyWords"), r.KeyWords},
        {QStringLiteral("eWordsList"), r.eWordsList},
        {QStringLiteral("RuleSets"), r.RuleSets},
        {QStringLiteral("CanGetData"), r.CanGetData},
        {QStringLiteral("Remark"), r.Remark},
        {QStringLiteral("EditDatetime"), DateTimeValue(r.EditDatetime)},
        {QStringLiteral("AccountID"), r.AccountID},
    };
}

QVariantMap standardRuleValues(const TBalanceRuleRow& r)
{
    QVariantMap v = ruleValues(r);
    // Inserting under an existing key replaces its value, so the caller's FiscalYear and AccountID
    // are discarded: a row for 2023 is still written with year 0.
    v.insert(QStringLiteral("FiscalYear"), 0);
    v.insert(QStringLiteral("AccountID"), QString(QLatin1String("")));
    return v;
}

// Adds the eight amount columns to a map the caller has begun, so the current balance list and its
// history share the same amount names.
void addAmounts(QVariantMap& v, const TBalanceAmounts& a)
{
    v.insert(QStringLiteral("QCJF"), a.QCJF);
    v.insert(QStringLiteral("QCDF"), a.QCDF);
    v.insert(QStringLiteral("LJJF"), a.LJJF);
    v.insert(QStringLiteral("LJDF"), a.LJDF);
    v.insert(QStringLiteral("QMJF"), a.QMJF);
    v.insert(QStringLiteral("QMDF"), a.QMDF);
    v.insert(QStringLiteral("XTJE"), a.XTJE);
    v.insert(QStringLiteral("SJJE"), a.SJJE);
}

QVariantMap balanceListValues(const TBalanceListRow& r)
{
    // The account column is spelled in capitals here, unlike in the other builders, and the key
    // list in UpdateBalanceListRow has to use the same spelling.
    QVariantMap v{
        {QStringLiteral("ACCOUNTID"), r.ACCOUNTID},
        {QStringLiteral("FiscalYear"), r.FiscalYear},
        {QStringLiteral("KMDM"), r.KMDM},
        {QStringLiteral("PKMDM"), r.PKMDM},
    };
    addAmounts(v, r.Amounts);
    return v;
}

} // namespace

int TZarndgDM::UpdateAccountSet(const TAccountSetRow& row)
{
    return update(Database(), kAccountSet, accountSetValues(row),
                  {QStringLiteral("AccountID"), QStringLiteral("FiscalYear")});
}

int TZarndgDM::InsertAccountSet(const TAccountSetRow& row)
{
    return insert(Database(), kAccountSet, accountSetValues(row));
}

int TZarndgDM::UpdateAccountCode(const TAccountCodeRow& row)
{
    // The key has no fiscal year, so a code has one identity per account across years.
    return update(Database(), kAccountCode, accountCodeValues(row),
                  {QStringLiteral("AccountID"), QStringLiteral("KMDM")});
}

int TZarndgDM::InsertAccountCode(const TAccountCodeRow& row)
{
    return insert(Database(), kAccountCode, accountCodeValues(row));
}

int TZarndgDM::UpdateBalanceRule(const TBalanceRuleRow& row)
{
    // RuleID is not part of the key, so an update overwrites the stored RuleID with the one in the
    // row.
    return update(Database(), kRule, ruleValues(row),
                  {QStringLiteral("FormType"), QStringLiteral("FiscalYear"), QStringLiteral("SheetIndex"),
                   QStringLiteral("AccountID"), QStringLiteral("CellXY")});
}

int TZarndgDM::InsertBalanceRule(const TBalanceRuleRow& row)
{
    return insert(Database(), kRule, ruleValues(row));
}

int TZarndgDM::UpdateStandardBalanceRule(const TBalanceRuleRow& row)
{
    // FiscalYear and AccountID are not keys here, so the update also sets them to the fixed values
    // from standardRuleValues.
    return update(Database(), kStandardRule, standardRuleValues(row),
                  {QStringLiteral("FormType"), QStringLiteral("SheetIndex"), QStringLiteral("CellXY")});
}

int TZarndgDM::InsertStandardBalanceRule(const TBalanceRuleRow& row)
{
    return insert(Database(), kStandardRule, standardRuleValues(row));
}

int TZarndgDM::InsertBalanceRuleHistory(const TBalanceRuleHistoryRow& r)
{
    // The history row carries no form type, sheet index or cell position; RuleID is what ties it
    // to its rule.
    return insert(Database(), kRuleHistory,
                  {
                      {QStringLiteral("RuleID"), r.RuleID},
                      {QStringLiteral("XH"), r.XH},
                      {QStringLiteral("CellType"), r.CellType},
                      {QStringLiteral("KeyWords"), r.KeyWords},
                      {QStringLiteral("eWordsList"), r.eWordsList},
                      {QStringLiteral("RuleSets"), r.RuleSets},
                      {QStringLiteral("CanGetData"), r.CanGetData},
                      {QStringLiteral("Remark"), r.Remark},
                      {QStringLiteral("TotalValue"), r.TotalValue},
                      {QStringLiteral("EditDatetime"), DateTimeValue(r.EditDatetime)},
                  });
}

int TZarndgDM::UpdateBalanceListRow(const TBalanceListRow& row)
{
    // PKMDM is an ordinary column, so an update can change it while KMDM stays fixed as part of
    // the key.
    return update(Database(), kBalanceList, balanceListValues(row),
                  {QStringLiteral("ACCOUNTID"), QStringLiteral("FiscalYear"), QStringLiteral("KMDM")});
}

int TZarndgDM::InsertBalanceListRow(const TBalanceListRow& row)
{
    return insert(Database(), kBalanceList, balanceListValues(row));
}

int TZarndgDM::InsertBalanceListHistory(const TBalanceListHistoryRow& r)
{
    QVariantMap v{
        {QStringLiteral("RuleID"), r.RuleID},
        {QStringLiteral("XH"), r.XH},
        {QStringLiteral("KMDM"), r.KMDM},
        {QStringLiteral("PKMDM"), r.PKMDM},
        {QStringLiteral("EditDateTime"), DateTimeValue(r.EditDateTime)},
    };
    // The amounts must be in the map before the insert, because the column list is taken from the
    // map's keys at that point.
    addAmounts(v, r.Amounts);
    return insert(Database(), kBalanceListHistory, v);
}

int TZarndgDM::InsertCellEditLog(const TCellEditLog& r)
{
    // One log row holds both the old and the new value, so an edit can be read without looking up
    // an earlier entry.
    return insert(Database(), kCellEditLog,
                  {
                      {QStringLiteral("FormUrl"), r.FormUrl},
                      {QStringLiteral("AccountID"), r.AccountID},
                      {QStringLiteral("SheetName"), r.SheetName},
                      {QStringLiteral("SheetIndex"), r.SheetIndex},
                      {QStringLiteral("CellXY"), r.CellXY},
                      {QStringLiteral("OldValue"), r.OldValue},
                      {QStringLiteral("NewValue"), r.NewValue},
                      {QStringLiteral("Balance"), r.Balance},
                      {QStringLiteral("EditSM"), r.EditSM},
                      {QStringLiteral("EditOr"), r.EditOr},
                      {QStringLiteral("EditDateTime"), DateTimeValue(r.EditDateTime)},
                  });
}
