/*
 * Keeps the fetch rules of form cells in local tables: the current settings in one, numbered
 * snapshots of them in a second, and the balance lines of a snapshot in a third. A caller loads a
 * rule, edits it and hands it back. SaveRule has to store the settings before SaveRuleHistory
 * runs, because the latter compares the stored row with the snapshot numbered XH. That number
 * travels in the rule itself: LoadRule sets it and SaveRuleHistory raises it when a new snapshot
 * is due. Saving can also replace a standard rule that belongs to no account.
 */
#include "TZarnBalanceRules.h"

#include "Figure.h"
#include "TZarnException.h"
#include "TZarnExpData.h"
#include "DataConversions.h"

#include <QStringList>

namespace {

// Column spellings vary between statements ("EditDateTime" here, "EditDatetime" there), so an
// exact map lookup could miss a column that is present. The scan ignores case and gives an invalid
// variant when nothing matches, which reads as an empty text or as 0.
QVariant field(const QVariantMap& row, const QString& name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// Null, empty and absent columns all come back as an empty text, so comparisons made through this
// function treat them as equal.
QString text(const QVariantMap& row, const char* name)
{
    return field(row, QString::fromLatin1(name)).toString();
}

double number(const QVariantMap& row, const char* name)
{
    return Figure::StoredNumber(field(row, QString::fromLatin1(name)));
}

// The map keys have to match the placeholders of kCellCondition letter for letter; a cell is
// identified by all five together.
QVariantMap cellKeys(const QString& accountId, int fiscalYear, int formType, int sheetIndex, const QString& cellXY)
{
    return {{QStringLiteral("AccountID"), accountId},
            {QStringLiteral("FiscalYear"), fiscalYear},
            {QStringLiteral("FormType"), formType},
            {QStringLiteral("SheetIndex"), sheetIndex},
            {QStringLiteral("CellXY"), cellXY}};
}

// Holds what the rule, standard and history inserts have in common. Callers add their own
// identifying keys, so a new setting has to be added here and in the column lists of those
// statements.
QVariantMap settings(const TListRule& rule, const QDateTime& now)
{
    return {{QStringLiteral("CellType"), rule.CellType},
            {QStringLiteral("KeyWords"), rule.KeyWords},
            {QStringLiteral("eWordsList"), rule.eWordsList},
            {QStringLiteral("RuleSets"), rule.RuleSets},
            {QStringLiteral("Remark"), rule.Remark},
            {QStringLiteral("EditDateTime"), now}};
}

// The amount of a rule as a number; an empty or unreadable text counts 0.
double totalValue(const QString& text)
{
    return Figure::Number(text, Figure::Syntax{false, true});
}

// Serves both the live balance table and the history table. Account, year and account name are not
// taken from the row; the two loading methods fill them in afterwards.
TKMBalanceList balanceLine(const QVariantMap& row)
{
    TKMBalanceList line;
    line.KMDM = text(row, "KMDM");
    line.PKMDM = text(row, "PKMDM");
    line.QCJF = number(row, "QCJF");
    line.QCDF = number(row, "QCDF");
    line.LJJF = number(row, "LJJF");
    line.LJDF = number(row, "LJDF");
    line.QMJF = number(row, "QMJF");
    line.QMDF = number(row, "QMDF");
    line.XTJE = number(row, "XTJE");
    line.SJJE = number(row, "SJJE");
    return line;
}

const QString kCellCondition = QStringLiteral(
    "AccountID = :AccountID and FiscalYear = :FiscalYear and FormType = :FormType and SheetIndex = :SheetIndex "
    "and CellXY = :CellXY");

} // namespace

QString TZarnBalanceRules::RuleKey(const QString& accountId, int fiscalYear, int formType, int sheetIndex,
                                   const QString& cellXY)
{
    // Account "A1", year 2023, form type 1, sheet 0 and cell "C5" give "A1.2023.1.0.C5". Keys sort
    // as texts, so sheet 10 comes before sheet 2 in a map keyed this way.
    return QStringList{accountId, QString::number(fiscalYear), QString::number(formType), QString::number(sheetIndex),
                       cellXY}
        .join(QLatin1Char('.'));
}

QString TZarnBalanceRules::RuleKey(const TListRule& rule)
{
    return RuleKey(rule.AccountID, rule.FiscalYear, rule.FormType, rule.SheetIndex, rule.CellXY);
}

bool TZarnBalanceRules::CanFetch(const QString& accountId, int fiscalYear)
{
    // Only the presence of the table is tested; a chart without rows still counts.
    return exp_.YearFolderHasTable(accountId, fiscalYear, QStringLiteral("t_Account_KM"));
}

std::unique_ptr<TListRule> TZarnBalanceRules::LoadRule(const QString& accountId, int fiscalYear, int formType,
                                                       int sheetIndex, const QString& cellXY)
{
    auto rule = std::make_unique<TListRule>();
    // Unlike FindRuleId and DeleteRule, this query does not filter on CanGetData. An inactive rule
    // therefore loads with its settings, and saving it makes it active.
    const auto rows = exp_.Open(QStringLiteral("select * from t_KMBalanceList_Rule where ") + kCellCondition,
                                cellKeys(accountId, fiscalYear, formType, sheetIndex, cellXY));
    if (rows.empty()) {
        // The ID is made up now, though nothing is written until SaveRule, so that the history and
        // its lines can refer to the rule from the first save on.
        rule->RuleID = NewGuidString();
        rule->CellType = 1;
        rule->EditDatetime = QDateTime::currentDateTime();
    } else {
        const QVariantMap& row = rows.front();
        rule->RuleID = text(row, "RuleID");
        rule->CellType = field(row, QStringLiteral("CellType")).toInt();
        rule->KeyWords = text(row, "KeyWords");
        rule->eWordsList = text(row, "eWordsList");
        rule->RuleSets = text(row, "RuleSets");
        rule->Remark = text(row, "Remark");
        rule->EditDatetime = field(row, QStringLiteral("EditDatetime")).toDateTime();
        rule->CanGetData = text(row, "CanGetData");
    }
    // The cell's identity comes from the arguments in both cases, since a new rule has no row to
    // read it from.
    rule->AccountID = accountId;
    rule->FiscalYear = fiscalYear;
    rule->FormType = formType;
    rule->SheetIndex = sheetIndex;
    rule->CellXY = cellXY;
    // Needs RuleID to be set already. A rule without history gets 0, so its first snapshot will be
    // number 1.
    rule->XH = exp_.GetLastRuleHistoryNo(rule->RuleID);
    if (!rows.empty())
        rule->Lines = LoadHistoryLines(rule->RuleID, rule->XH, accountId, fiscalYear);
    return rule;
}

std::map<QString, TKMBalanceList> TZarnBalanceRules::LoadHistoryLines(const QString& ruleId, int xh,
                                                                      const QString& accountId, int fiscalYear)
{
    std::map<QString, TKMBalanceList> lines;
    for (const QVariantMap& row : exp_.Open(QStringLiteral("select * from t_KMBalanceList_History where RuleID = "
                                                           ":RuleID and XH = :XH order by KMDM"),
                                            {{QStringLiteral("RuleID"), ruleId}, {QStringLiteral("XH"), xh}})) {
        TKMBalanceList line = balanceLine(row);
        line.AccountID = accountId;
        line.FiscalYear = fiscalYear;
        // The history table stores no names, so each line shows the name the year folder's chart
        // gives now, not the one at the time of the snapshot. This costs one lookup per line.
        line.KMMC = exp_.GetAccountName(accountId, fiscalYear, line.KMDM);
        // Should a code occur twice in an entry, the later row replaces the earlier one.
        lines[line.KMDM] = line;
    }
    return lines;
}

void TZarnBalanceRules::SaveRule(const TListRule& rule)
{
    // Checked ahead of the writes, so a rule for an unknown account leaves neither a rule row nor
    // a standard rule behind.
    if (exp_.Open(QStringLiteral("select 1 from Account where ID = :ID"), {{QStringLiteral("ID"), rule.AccountID}})
            .empty())
        throw TZarnException(QStringLiteral("企业\"%1\"不存在, 取数规则不能保存").arg(rule.AccountID));
    const QDateTime now = QDateTime::currentDateTime();
    QVariantMap params = settings(rule, now);
    // The row is looked up by cell and not by RuleID, so saving a cell that already has a rule
    // updates that row instead of adding a second one.
    const auto rows = exp_.Open(QStringLiteral("select * from t_KMBalanceList_Rule where ") + kCellCondition,
                                cellKeys(rule.AccountID, rule.FiscalYear, rule.FormType, rule.SheetIndex,
                                         rule.CellXY));
    if (rows.empty()) {
        // Marked active, or the template's colouring and the menus would
        // never see a rule the user made.
        params.insert(cellKeys(rule.AccountID, rule.FiscalYear, rule.FormType, rule.SheetIndex, rule.CellXY));
        params.insert(QStringLiteral("RuleID"), rule.RuleID);
        exp_.Execute(QStringLiteral("insert into t_KMBalanceList_Rule(RuleID, FormType, SheetIndex, CellType, CellXY, "
                                    "KeyWords, eWordsList, RuleSets, Remark, EditDateTime, ACCOUNTID, FiscalYear, "
                                    "CanGetData) values(:RuleID, :FormType, :SheetIndex, :CellType, :CellXY, "
                                    ":KeyWords, :eWordsList, :RuleSets, :Remark, :EditDateTime, :AccountID, "
                                    ":FiscalYear, '1')"),
                     params);
    } else {
        const QVariantMap& row = rows.front();
        // CanGetData takes part in the comparison so that an inactive rule with otherwise equal
        // settings is still written and becomes active.
        const bool same = field(row, QStringLiteral("CellType")).toInt() == rule.CellType &&
                          text(row, "KeyWords") == rule.KeyWords && text(row, "eWordsList") == rule.eWordsList &&
                          text(row, "RuleSets") == rule.RuleSets && text(row, "Remark") == rule.Remark &&
                          text(row, "CanGetData") == QLatin1String("1");
        // Equal settings leave the row alone, which keeps EditDateTime at the last real change.
        if (!same) {
            params.insert(QStringLiteral("RuleID"), text(row, "RuleID"));
            exp_.Execute(QStringLiteral("update t_KMBalanceList_Rule set CellType = :CellType, KeyWords = :KeyWords, "
                                        "eWordsList = :eWordsList, RuleSets = :RuleSets, Remark = :Remark, "
                                        "EditDateTime = :EditDateTime, CanGetData = '1' where RuleID = :RuleID"),
                         params);
        }
    }
    // Runs even when the cell's own row was unchanged, because the user may ask for a standard
    // rule without editing anything.
    if (rule.SaveAsStandard) {
        QVariantMap standard = settings(rule, now);
        standard.insert(QStringLiteral("FormType"), rule.FormType);
        standard.insert(QStringLiteral("SheetIndex"), rule.SheetIndex);
        standard.insert(QStringLiteral("CellXY"), rule.CellXY);
        // Deleting first makes the insert a replacement: one standard rule remains for the form
        // type, sheet and cell, shared by all accounts and years.
        exp_.Execute(QStringLiteral("delete from t_KMBalanceList_Rule_BZ where FormType = :FormType and "
                                    "SheetIndex = :SheetIndex and CellXY = :CellXY"),
                     {{QStringLiteral("FormType"), rule.FormType},
                      {QStringLiteral("SheetIndex"), rule.SheetIndex},
                      {QStringLiteral("CellXY"), rule.CellXY}});
        exp_.Execute(QStringLiteral("insert into t_KMBalanceList_Rule_BZ(FormType, SheetIndex, CellType, CellXY, "
                                    "KeyWords, eWordsList, RuleSets, Remark, EditDateTime, CanGetData) "
                                    "values(:FormType, :SheetIndex, :CellType, :CellXY, :KeyWords, :eWordsList, "
                                    ":RuleSets, :Remark, :EditDateTime, '1')"),
                     standard);
    }
}

// The comparison reads the settings from the stored rule row, not from the argument, so SaveRule
// has to come first. With no matching pair of rows, as for a rule whose XH is still 0, the rule
// counts as changed.
void TZarnBalanceRules::SaveRuleHistory(TListRule& rule)
{
    const QDateTime now = QDateTime::currentDateTime();
    const double total = totalValue(rule.TotalValue);
    // Texts compare as texts whether stored empty or null; the amount as a
    // number, whatever text the cell gave it.
    const bool unchanged =
        !exp_.Open(QStringLiteral("select 1 from t_KMBalanceList_Rule a, t_KMBalanceList_Rule_History b "
                                  "where a.RuleID = b.RuleID and b.RuleID = :RuleID and b.XH = :XH and "
                                  "a.CellType = b.CellType and ifnull(a.KeyWords, '') = ifnull(b.KeyWords, '') and "
                                  "ifnull(a.eWordsList, '') = ifnull(b.eWordsList, '') and "
                                  "ifnull(a.RuleSets, '') = ifnull(b.RuleSets, '') and b.TotalValue = :TotalValue"),
                   {{QStringLiteral("RuleID"), rule.RuleID},
                    {QStringLiteral("XH"), rule.XH},
                    {QStringLiteral("TotalValue"), total}})
             .empty();
    QVariantMap params = settings(rule, now);
    params.insert(QStringLiteral("RuleID"), rule.RuleID);
    // Remark is not part of the comparison, so a new remark alone does not open a snapshot. With
    // XH 3 and a stored amount of 100, an amount of 120 creates entry 4, while 100 again with
    // equal settings keeps entry 3.
    if (!unchanged) {
        // Raised in the caller's rule, so the line statements below and the next save both work
        // with the new number.
        rule.XH += 1;
        params.insert(QStringLiteral("XH"), rule.XH);
        params.insert(QStringLiteral("TotalValue"), total);
        exp_.Execute(QStringLiteral("insert into t_KMBalanceList_Rule_History(RuleID, XH, CellType, KeyWords, "
                                    "eWordsList, RuleSets, Remark, TotalValue, EditDatetime) values(:RuleID, :XH, "
                                    ":CellType, :KeyWords, :eWordsList, :RuleSets, :Remark, :TotalValue, "
                                    ":EditDateTime)"),
                     params);
    } else {
        exp_.Execute(QStringLiteral("update t_KMBalanceList_Rule_History set Remark = :Remark, EditDateTime = "
                                    ":EditDateTime where RuleID = :RuleID and XH = :XH"),
                     {{QStringLiteral("Remark"), rule.Remark},
                      {QStringLiteral("EditDateTime"), now},
                      {QStringLiteral("RuleID"), rule.RuleID},
                      {QStringLiteral("XH"), rule.XH}});
    }
    // The lines of a kept entry are replaced as a whole; otherwise lines dropped from the rule
    // would survive. An empty Lines map leaves the entry without lines.
    exp_.Execute(QStringLiteral("delete from t_KMBalanceList_History where RuleID = :RuleID and XH = :XH"),
                 {{QStringLiteral("RuleID"), rule.RuleID}, {QStringLiteral("XH"), rule.XH}});
    // The code is taken from the map key, not from the line's own KMDM.
    for (const auto& [kmdm, line] : rule.Lines) {
        exp_.Execute(QStringLiteral("insert into t_KMBalanceList_History(RuleID, XH, KMDM, PKMDM, QCJF, QCDF, LJJF, "
                                    "LJDF, QMJF, QMDF, XTJE, SJJE, EditDateTime) values(:RuleID, :XH, :KMDM, :PKMDM, "
                                    ":QCJF, :QCDF, :LJJF, :LJDF, :QMJF, :QMDF, :XTJE, :SJJE, :EditDateTime)"),
                     {{QStringLiteral("RuleID"), rule.RuleID},
                      {QStringLiteral("XH"), rule.XH},
                      {QStringLiteral("KMDM"), kmdm},
                      {QStringLiteral("PKMDM"), line.PKMDM},
                      {QStringLiteral("QCJF"), line.QCJF},
                      {QStringLiteral("QCDF"), line.QCDF},
                      {QStringLiteral("LJJF"), line.LJJF},
                      {QStringLiteral("LJDF"), line.LJDF},
                      {QStringLiteral("QMJF"), line.QMJF},
                      {QStringLiteral("QMDF"), line.QMDF},
                      {QStringLiteral("XTJE"), line.XTJE},
                      {QStringLiteral("SJJE"), line.SJJE},
                      {QStringLiteral("EditDateTime"), now}});
    }
}

void TZarnBalanceRules::SaveRules(std::map<QString, std::unique_ptr<TListRule>>& rules)
{
    // Each entry must hold a rule, as the pointers are dereferenced unchecked.
    for (auto& [key, rule] : rules) {
        SaveRule(*rule);
        SaveRuleHistory(*rule);
    }
    // Reached only if nothing threw, so a failure leaves all the rules in the map, those already
    // stored included. Clearing destroys the rules, and raw pointers to them end here.
    rules.clear();
}

// Only an active rule is deleted; an inactive one keeps its row and history. Standard rules are
// not touched.
void TZarnBalanceRules::DeleteRule(const QString& accountId, int fiscalYear, int formType, int sheetIndex,
                                   const QString& cellXY)
{
    const QVariantMap keys = cellKeys(accountId, fiscalYear, formType, sheetIndex, cellXY);
    // Used as a subquery, this finds the rule's ID through its own row. That row therefore has to
    // go last: without it the two history deletes would match nothing.
    const QString rules =
        QStringLiteral("select RuleID from t_KMBalanceList_Rule where CanGetData = '1' and ") + kCellCondition;
    exp_.Execute(QStringLiteral("delete from t_KMBalanceList_History where RuleID in (") + rules + u')', keys);
    exp_.Execute(QStringLiteral("delete from t_KMBalanceList_Rule_History where RuleID in (") + rules + u')', keys);
    exp_.Execute(QStringLiteral("delete from t_KMBalanceList_Rule where CanGetData = '1' and ") + kCellCondition,
                 keys);
}

QString TZarnBalanceRules::FindRuleId(const QString& accountId, int fiscalYear, int formType, int sheetIndex,
                                      const QString& cellXY)
{
    const auto rows =
        exp_.Open(QStringLiteral("select RuleID from t_KMBalanceList_Rule where CanGetData = '1' and ") + kCellCondition,
                  cellKeys(accountId, fiscalYear, formType, sheetIndex, cellXY));
    return rows.empty() ? QString() : text(rows.front(), "RuleID");
}

// Builds its lines as LoadHistoryLines does, but from the live balance table, so the two maps can
// be compared code by code.
std::map<QString, TKMBalanceList> TZarnBalanceRules::LoadBalances(const QString& accountId, int fiscalYear)
{
    std::map<QString, TKMBalanceList> lines;
    for (const QVariantMap& row :
         exp_.Open(QStringLiteral("select * from t_KMBalanceList where ACCOUNTID = :ACCOUNTID and FiscalYear = "
                                  ":FiscalYear order by KMDM"),
                   {{QStringLiteral("ACCOUNTID"), accountId}, {QStringLiteral("FiscalYear"), fiscalYear}})) {
        TKMBalanceList line = balanceLine(row);
        line.AccountID = accountId;
        line.FiscalYear = fiscalYear;
        line.KMMC = exp_.GetAccountName(accountId, fiscalYear, line.KMDM);
        lines[line.KMDM] = line;
    }
    return lines;
}
