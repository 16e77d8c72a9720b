#include "BookPackageCheck.h"

#include "FigureDigits.h"
#include "LedgerText.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDate>
#include <functional>

namespace bookcheck {

QString FigureText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'f', 2);
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return value.toString();
    return value.toString().trimmed();
}

int FigureDigits(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    const QString text = FigureText(value);
    return text.isEmpty() ? 0 : PlainFigureDigits(text);
}

bool TooManyDigits(const QVariant& value)
{
    const int digits = FigureDigits(value);
    return digits < 0 || digits > kMaxFigureDigits;
}

QString TooManyDigitsText(const QString& where, const QVariant& value)
{
    return QStringLiteral("%1的金额%2超过%3位数字（整数与小数合计）")
        .arg(where, FigureText(value))
        .arg(kMaxFigureDigits);
}

namespace {

// The refusal of each figure the query's columns `first`.. hold over the
// limit; `where` names the row for the message.
void refuseFigures(tabledb::Query& query, int first, int count, const std::function<QString(int)>& where,
                   QStringList& refusals)
{
    for (int i = 0; i < count; ++i) {
        const QVariant value = query.value(first + i);
        if (TooManyDigits(value))
            refusals << TooManyDigitsText(where(i), value);
    }
}

// "abs(c) >= 1e13 or typeof(c) = 'text'" for each column: only figures of
// 14 whole digits or more, or texts, can have more than 15 digits at two
// decimals, so the statement hands over only those rows.
QString suspectFigures(std::initializer_list<const char*> columns)
{
    QStringList suspect;
    for (const char* column : columns)
        suspect << QStringLiteral("abs(%1) >= 1e13 or typeof(%1) = 'text'").arg(QLatin1String(column));
    return suspect.join(QStringLiteral(" or "));
}

bool hasRows(tabledb::Database& database, const QString& table)
{
    tabledb::Query query(database, QStringLiteral("select 1 from %1 limit 1").arg(table));
    return query.next();
}

} // namespace

// The sums are left to the database: grouping there costs a sort of the
// voucher lines, where summing them here costs a string key and a hash
// lookup per line and per group, several times the whole import's copy of
// the table. Each statement hands over only the rows that may be a finding
// (exact sums that differ); the finding itself is decided here in cents, as
// the ledgers show the figures.
Findings CheckPackage(tabledb::Database& package, int fiscalYear)
{
    Findings findings;
    const bool balances = package.tableExists(QStringLiteral("t_YearBalance_Init"));
    const bool vouchers = package.tableExists(QStringLiteral("t_Account_PZ"));

    if (balances) {
        static const char* const captions[] = {"期初余额", "本期借方", "本期贷方", "本年累计借方", "本年累计贷方",
                                               "期末余额"};
        tabledb::Query query(package,
                             QStringLiteral("select KMDM, FPeriod, InitBalance, FDebit, FCredit, FYtdDebit, "
                                            "FYtdCredit, FEndBal from t_YearBalance_Init where ") +
                                 suspectFigures({"InitBalance", "FDebit", "FCredit", "FYtdDebit", "FYtdCredit",
                                                 "FEndBal"}));
        while (query.next()) {
            const QString code = query.value(0).toString();
            const QString period = query.value(1).toString();
            refuseFigures(query, 2, int(std::size(captions)), [&](int i) {
                return QStringLiteral("余额表科目%1第%2期%3").arg(code, period, QString::fromUtf8(captions[i]));
            }, findings.Refusals);
        }
    }
    if (!vouchers)
        return findings;
    {
        tabledb::Query query(package, QStringLiteral("select pzrq, pztype, pzbh, KMDM, debitJE, creditJE from "
                                                     "t_Account_PZ where ") +
                                          suspectFigures({"debitJE", "creditJE"}) +
                                          QStringLiteral(" order by rowid"));
        while (query.next()) {
            refuseFigures(query, 4, 2, [&](int i) {
                return QStringLiteral("凭证%1 %2%3科目%4%5")
                    .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString(), QString::fromUtf8(i == 0 ? "借方" : "贷方"));
            }, findings.Refusals);
        }
    }
    if (!findings.Refusals.isEmpty())
        return findings;

    // Vouchers whose debit and credit sides differ. A voucher is its date
    // (without a time), type and number.
    {
        tabledb::Query query(package, QStringLiteral(
            "select substr(ifnull(pzrq, ''), 1, 10), ifnull(cast(pztype as text), ''), "
            "ifnull(cast(pzbh as text), ''), total(debitJE), total(creditJE) from t_Account_PZ "
            "group by 1, 2, 3 having total(debitJE) <> total(creditJE) order by 1, 2, 3"));
        while (query.next()) {
            const double debit = query.value(3).toDouble();
            const double credit = query.value(4).toDouble();
            if (AmountCents(debit) != AmountCents(credit))
                findings.Disagreements << QStringLiteral("凭证%1 %2%3借贷不平：借方合计%4，贷方合计%5")
                                              .arg(query.value(0).toString(), query.value(1).toString(),
                                                   query.value(2).toString(), AmountText(debit), AmountText(credit));
        }
    }
    // Dates that are no date, or lie outside the fiscal year.
    {
        tabledb::Query query(package, QStringLiteral("select distinct ifnull(pzrq, '') from t_Account_PZ order by 1"));
        while (query.next()) {
            const QString text = query.value(0).toString();
            const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                findings.Disagreements << QStringLiteral("凭证日期“%1”不是有效的日期").arg(text);
            else if (fiscalYear > 0 && date.year() != fiscalYear)
                findings.Disagreements << QStringLiteral("凭证日期%1不在会计年度%2内").arg(text).arg(fiscalYear);
        }
    }
    // Voucher totals of an account and period against the balance table's
    // movement of that period, in the order of code, then period. Of rows
    // repeating a code and period the first counts, as the balance list
    // reads it (the bare columns beside min() come from that row).
    if (balances && hasRows(package, QStringLiteral("t_YearBalance_Init"))) {
        tabledb::Query query(package, QStringLiteral(
            "with posted(code, period, debit, credit) as ("
            "  select ifnull(cast(KMDM as text), ''), ifnull(cast(AccPeriod as integer), 0), total(debitJE), total(creditJE) "
            "  from t_Account_PZ group by 1, 2), "
            "stated(code, period, debit, credit, first) as ("
            "  select ifnull(cast(KMDM as text), ''), ifnull(cast(FPeriod as text), ''), "
            "         ifnull(FDebit, 0), ifnull(FCredit, 0), min(rowid) from t_YearBalance_Init group by 1, 2) "
            "select p.code, p.period, p.debit, p.credit, ifnull(s.debit, 0), ifnull(s.credit, 0) "
            "from posted p left join stated s on s.code = p.code and s.period = cast(p.period as text) "
            "where p.debit <> ifnull(s.debit, 0) or p.credit <> ifnull(s.credit, 0) "
            "order by p.code, p.period"));
        while (query.next()) {
            const QString code = query.value(0).toString();
            const QString period = QString::number(query.value(1).toLongLong());
            const double postedDebit = query.value(2).toDouble();
            const double postedCredit = query.value(3).toDouble();
            const double debit = query.value(4).toDouble();
            const double credit = query.value(5).toDouble();
            if (AmountCents(postedDebit) != AmountCents(debit))
                findings.Disagreements << QStringLiteral("科目%1第%2期：凭证借方合计%3，余额表本期借方%4")
                                              .arg(code, period, AmountText(postedDebit), AmountText(debit));
            if (AmountCents(postedCredit) != AmountCents(credit))
                findings.Disagreements << QStringLiteral("科目%1第%2期：凭证贷方合计%3，余额表本期贷方%4")
                                              .arg(code, period, AmountText(postedCredit), AmountText(credit));
        }
    }
    return findings;
}

QString ListText(const QStringList& lines, int shown)
{
    QString text = lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown)
        text += QStringLiteral("\n……等共%1处").arg(lines.size());
    return text;
}

} // namespace bookcheck
