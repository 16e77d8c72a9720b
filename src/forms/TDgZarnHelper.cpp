/*
 * Saves working-paper rows through the data module, deletes them by account, and looks up what an
 * operator may do with a form or sheet. The save methods pass an update and an insert to one
 * template, which inserts only when the update changed no row. The right lookups share one query
 * text and one set of bound values; GetFormRight first checks who writes the form and then leaves
 * the answer to GetRightSet.
 */
#include "TDgZarnHelper.h"

#include "JoinedTransaction.h"
#include "TZarnException.h"
#include "TZarndgDM.h"
#include "TableQuery.h"
#include "TableValues.h"

namespace {

// The right rows of the operator, form type and period that apply to the
// taxpayer; `select` and `from` name what to read and join.
QString rightQuery(const QString& select, const QString& from, const QString& more)
{
    // `from` must give the right table the alias a, since the fixed conditions use it, and `more`
    // must bring its own leading " and". A row with an empty TaxID matches whatever taxpayer is
    // bound.
    return QStringLiteral("select %1 from %2 where (a.TaxID=:taxid or a.TaxID='') and a.UserID = :userid and "
                          "a.Name = :formtype and a.BizDateBegin = :bdate and a.BizDateEnd = :edate%3")
        .arg(select, from, more);
}

QVariantMap rightValues(const QString& operatorName, const QDateTime& begin, const QDateTime& end,
                        const QString& typeName, const QString& taxpayerId)
{
    // The keys are the placeholder names in rightQuery. A placeholder that a caller adds through
    // `more` needs its value added by that caller, as GetRightSet does for the sheet.
    return {
        {QStringLiteral("taxid"), taxpayerId},
        {QStringLiteral("userid"), operatorName},
        {QStringLiteral("formtype"), typeName},
        {QStringLiteral("bdate"), DateTimeValue(begin)},
        {QStringLiteral("edate"), DateTimeValue(end)},
    };
}

} // namespace

// `update` must return the number of rows it changed, because 0 is what leads to the insert. Both
// calls run inside the same transaction, so the step from "no row" to the new row is not split.
template <typename Update, typename Insert>
void TDgZarnHelper::save(const QStringList& tables, Update update, Insert insert)
{
    RunJoiningTransaction(dm_.Database(), tables, [&] {
        if (update() == 0)
            insert();
    });
}

void TDgZarnHelper::SaveAccountSet(const TAccountSetRow& row)
{
    save({QStringLiteral("t_Account_ZT")}, [&] { return dm_.UpdateAccountSet(row); },
         [&] { dm_.InsertAccountSet(row); });
}

void TDgZarnHelper::SaveAccountCode(const TAccountCodeRow& row)
{
    save({QStringLiteral("t_Account_KM")}, [&] { return dm_.UpdateAccountCode(row); },
         [&] { dm_.InsertAccountCode(row); });
}

void TDgZarnHelper::SaveBalanceRule(const TBalanceRuleRow& row)
{
    save({QStringLiteral("t_KMBalanceList_Rule")}, [&] { return dm_.UpdateBalanceRule(row); },
         [&] { dm_.InsertBalanceRule(row); });
}

void TDgZarnHelper::SaveStandardBalanceRule(const TBalanceRuleRow& row)
{
    save({QStringLiteral("t_KMBalanceList_Rule_BZ")}, [&] { return dm_.UpdateStandardBalanceRule(row); },
         [&] { dm_.InsertStandardBalanceRule(row); });
}

void TDgZarnHelper::SaveBalanceListRow(const TBalanceListRow& row)
{
    save({QStringLiteral("t_KMBalanceList")}, [&] { return dm_.UpdateBalanceListRow(row); },
         [&] { dm_.InsertBalanceListRow(row); });
}

void TDgZarnHelper::AddBalanceRuleHistory(const TBalanceRuleHistoryRow& row)
{
    // History and log rows go straight to the insert, without an update first: a second call with
    // the same values is not turned into a change of the earlier row.
    dm_.InsertBalanceRuleHistory(row);
}

void TDgZarnHelper::AddBalanceListHistory(const TBalanceListHistoryRow& row)
{
    dm_.InsertBalanceListHistory(row);
}

void TDgZarnHelper::AddCellEditLog(const TCellEditLog& row)
{
    dm_.InsertCellEditLog(row);
}

void TDgZarnHelper::DeleteCellEditLogs(const QString& accountId, const QString& formUrl)
{
    // An empty name widens the deletion to the whole account, so a caller that means one form must
    // make sure that it has the name.
    if (formUrl.isEmpty()) {
        ExecBound(dm_.Database(), QStringLiteral("Delete from t_CellValueEdit_Log where AccountID = :AccountID"),
                  {{QStringLiteral("AccountID"), accountId}});
        return;
    }
    ExecBound(dm_.Database(),
              QStringLiteral("Delete from t_CellValueEdit_Log where AccountID = :AccountID and FormUrl = :FormUrl"),
              {{QStringLiteral("AccountID"), accountId}, {QStringLiteral("FormUrl"), formUrl}});
}

void TDgZarnHelper::DeleteBalanceRules(const QString& accountId, qint32 formType, qint32 fiscalYear)
{
    tabledb::Database& db = dm_.Database();
    // The value -1 widens the deletion only as a pair. With form type 2 and year -1 the branch
    // below runs instead and compares FiscalYear with -1 itself.
    if (formType == -1 && fiscalYear == -1) {
        const QVariantMap values{{QStringLiteral("AccountID"), accountId}};
        // The histories go before the rules, because they are found through the RuleIDs still in
        // the rule table. With the rules deleted first, the subselect would be empty and the
        // histories would stay. A table name cannot be bound, so it is put into the text from this
        // fixed list.
        for (const char* history : {"t_KMBalanceList_Rule_History", "t_KMBalanceList_History"})
            ExecBound(db,
                      QStringLiteral("Delete from %1 where RuleID in (select RuleID from t_KMBalanceList_Rule where "
                                     "AccountID=:AccountID)")
                          .arg(QLatin1String(history)),
                      values);
        ExecBound(db, QStringLiteral("Delete from t_KMBalanceList_Rule where AccountID = :AccountID"), values);
        return;
    }
    const QVariantMap values{{QStringLiteral("AccountID"), accountId},
                             {QStringLiteral("FormType"), formType},
                             {QStringLiteral("FiscalYear"), fiscalYear}};
    for (const char* history : {"t_KMBalanceList_Rule_History", "t_KMBalanceList_History"})
        ExecBound(db,
                  QStringLiteral("Delete from %1 where RuleID in (select RuleID from t_KMBalanceList_Rule where "
                                 "FormType=:FormType and AccountID=:AccountID and FiscalYear=:FiscalYear)")
                      .arg(QLatin1String(history)),
                  values);
}

void TDgZarnHelper::DeleteLedgerData(const QString& accountId, const QString& fiscalYear)
{
    tabledb::Database& db = dm_.Database();
    // Only this branch touches t_Account_KM, which is cleared for the account as a whole and not
    // by year.
    if (fiscalYear.isEmpty()) {
        const QVariantMap values{{QStringLiteral("AccountID"), accountId}};
        ExecBound(db, QStringLiteral("Delete from t_Account_ZT where AccountID = :AccountID"), values);
        ExecBound(db, QStringLiteral("Delete from t_Account_KM where AccountID = :AccountID"), values);
        ExecBound(db, QStringLiteral("Delete from t_KMBalanceList where AccountID = :AccountID"), values);
        return;
    }
    // Parsed before the first deletion, so that a bad year leaves all tables as they were: " 2023
    // " gives 2023, while "2023a" throws.
    bool isNumber = false;
    const int year = fiscalYear.trimmed().toInt(&isNumber);
    if (!isNumber)
        throw TZarnException(QStringLiteral("'%1' is not a valid fiscal year").arg(fiscalYear));
    // The ledger sets are matched with the year as text, as in TFormDataDM::AccountYearExists; the
    // balance list below gets the parsed number.
    ExecBound(db, QStringLiteral("Delete from t_Account_ZT where AccountID = :AccountID  and FiscalYear = :FiscalYear"),
              {{QStringLiteral("AccountID"), accountId}, {QStringLiteral("FiscalYear"), fiscalYear}});
    ExecBound(db,
              QStringLiteral("Delete from t_KMBalanceList where AccountID = :AccountID  and FiscalYear = :FiscalYear"),
              {{QStringLiteral("AccountID"), accountId}, {QStringLiteral("FiscalYear"), year}});
}

int TDgZarnHelper::GetFormRight(const QString& operatorName, const QString& accountId, int sheetIndex,
                                const QDateTime& begin, const QDateTime& end, const QString& typeName,
                                const QString& taxpayerId)
{
    tabledb::Database& db = dm_.Database();
    {
        // The coalesce makes a null writer count like an empty one: the form is free for this
        // operator.
        tabledb::Query owner(db, QStringLiteral("select a.WhoWrite from Form a, FormType b where a.FormType=b.ID and "
                                                "(coalesce(a.WhoWrite, '') = '' or a.WhoWrite = :WhoWrite) and "
                                                "b.Name = :formtype and a.BizDateBegin = :bdate and "
                                                "a.BizDateEnd = :edate and a.AccountID=:aid"));
        owner.bind(QStringLiteral("WhoWrite"), operatorName)
            .bind(QStringLiteral("formtype"), typeName)
            .bind(QStringLiteral("bdate"), DateTimeValue(begin))
            .bind(QStringLiteral("edate"), DateTimeValue(end))
            .bind(QStringLiteral("aid"), accountId);
        // One row is enough. With one form written by A and another by nobody, operator B still
        // passes; with only A's form, B gets 0 and the right tables are not read.
        if (!owner.next())
            return 0;
    }
    return GetRightSet(operatorName, sheetIndex, begin, end, typeName, taxpayerId);
}

int TDgZarnHelper::GetRightSet(const QString& operatorName, int sheetIndex, const QDateTime& begin,
                               const QDateTime& end, const QString& typeName, const QString& taxpayerId)
{
    tabledb::Database& db = dm_.Database();
    QVariantMap values = rightValues(operatorName, begin, end, typeName, taxpayerId);
    QString sql;
    // Index -1 reads the right on the form itself. Other indexes join the sheet rows through the
    // shared ID, so a sheet right is found only below a matching form right row.
    if (sheetIndex == -1) {
        sql = rightQuery(QStringLiteral("a.RightSet"), QStringLiteral("UserFormRight a"), QString());
    } else {
        sql = rightQuery(QStringLiteral("b.RightSet"), QStringLiteral("UserFormRight a, UserFormSheetRight b"),
                         QStringLiteral(" and a.ID=b.ID and b.SheetIndex=:sheet"));
        // Added only here, since the text for the whole form has no :sheet to bind it to.
        values.insert(QStringLiteral("sheet"), sheetIndex);
    }
    tabledb::Query right(db, sql);
    BindValues(right, values);
    // Only the first row is read. A missing row means 1, so a sheet that nobody set a right for
    // answers 1 and not 0.
    return right.next() ? right.value(0).toInt() : 1;
}

QStringList TDgZarnHelper::GetDeniedSheets(const QString& operatorName, const QDateTime& begin, const QDateTime& end,
                                           const QString& typeName, const QString& taxpayerId)
{
    // Sheets without a row are not listed, which agrees with GetRightSet giving them 1.
    tabledb::Query q(dm_.Database(),
                     rightQuery(QStringLiteral("b.RightSet, b.SheetIndex"),
                                QStringLiteral("UserFormRight a, UserFormSheetRight b"),
                                QStringLiteral(" and a.ID=b.ID and b.RightSet = -1")));
    BindValues(q, rightValues(operatorName, begin, end, typeName, taxpayerId));
    QStringList sheets;
    // Column 1 is the sheet index; column 0 is the right, which the condition has already fixed at
    // -1.
    while (q.next())
        sheets << QString::number(q.value(1).toInt());
    return sheets;
}
