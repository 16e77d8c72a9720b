#include "BookPackageCheck.h"

#include "FigureDigits.h"
#include "LedgerText.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDate>
#include <QHash>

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

Findings CheckPackage(tabledb::Database& package, int fiscalYear)
{
    Findings findings;
    const bool balances = package.tableExists(QStringLiteral("t_YearBalance_Init"));
    const bool vouchers = package.tableExists(QStringLiteral("t_Account_PZ"));

    // Each period's movement of each account, as the balance table states it.
    QHash<QString, std::pair<double, double>> stated;
    if (balances) {
        static const char* const columns[] = {"InitBalance", "FDebit", "FCredit", "FYtdDebit", "FYtdCredit", "FEndBal"};
        static const char* const captions[] = {"期初余额", "本期借方", "本期贷方", "本年累计借方", "本年累计贷方",
                                               "期末余额"};
        tabledb::Query query(package, QStringLiteral("select KMDM, FPeriod, InitBalance, FDebit, FCredit, FYtdDebit, "
                                                     "FYtdCredit, FEndBal from t_YearBalance_Init"));
        while (query.next()) {
            const QString code = query.value(0).toString();
            const QString period = query.value(1).toString();
            for (int i = 0; i < int(std::size(columns)); ++i) {
                const QVariant value = query.value(2 + i);
                if (TooManyDigits(value))
                    findings.Refusals << TooManyDigitsText(
                        QStringLiteral("余额表科目%1第%2期%3").arg(code, period, QString::fromUtf8(captions[i])), value);
            }
            stated.insert(code + QLatin1Char('\n') + period, {query.value(3).toDouble(), query.value(4).toDouble()});
        }
    }
    if (!vouchers)
        return findings;

    {
        tabledb::Query query(package, QStringLiteral("select pzrq, pztype, pzbh, KMDM, debitJE, creditJE from "
                                                     "t_Account_PZ order by rowid"));
        while (query.next()) {
            for (int i = 4; i < 6; ++i) {
                const QVariant value = query.value(i);
                if (TooManyDigits(value))
                    findings.Refusals << TooManyDigitsText(QStringLiteral("凭证%1 %2%3科目%4%5")
                                                               .arg(query.value(0).toString(),
                                                                    query.value(1).toString(),
                                                                    query.value(2).toString(),
                                                                    query.value(3).toString(),
                                                                    QString::fromUtf8(i == 4 ? "借方" : "贷方")),
                                                           value);
            }
        }
    }
    if (!findings.Refusals.isEmpty())
        return findings;

    // Vouchers whose debit and credit sides differ.
    {
        tabledb::Query query(package, QStringLiteral(
            "select substr(pzrq, 1, 10), pztype, pzbh, total(debitJE), total(creditJE) from t_Account_PZ "
            "group by substr(pzrq, 1, 10), pztype, pzbh order by 1, 2, 3"));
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
        tabledb::Query query(package, QStringLiteral("select distinct pzrq from t_Account_PZ order by pzrq"));
        while (query.next()) {
            const QString text = query.value(0).toString();
            const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                findings.Disagreements << QStringLiteral("凭证日期“%1”不是有效的日期").arg(text);
            else if (fiscalYear > 0 && date.year() != fiscalYear)
                findings.Disagreements << QStringLiteral("凭证日期%1不在会计年度%2内").arg(text).arg(fiscalYear);
        }
    }
    // Voucher totals of an account and period against the balance table.
    if (balances && !stated.isEmpty()) {
        tabledb::Query query(package, QStringLiteral("select KMDM, AccPeriod, total(debitJE), total(creditJE) from "
                                                     "t_Account_PZ group by KMDM, AccPeriod order by 1, 2"));
        while (query.next()) {
            const QString code = query.value(0).toString();
            const QString period = query.value(1).toString();
            const auto [debit, credit] = stated.value(code + QLatin1Char('\n') + period, {0.0, 0.0});
            const double postedDebit = query.value(2).toDouble();
            const double postedCredit = query.value(3).toDouble();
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
