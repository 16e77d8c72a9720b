#include "BookPackageCheck.h"

#include "FigureDigits.h"
#include "LedgerText.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDate>
#include <QHash>
#include <cmath>
#include <QSet>
#include <algorithm>
#include <vector>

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
        // Only figures of 14 whole digits or more, or texts, can have more
        // than 15 digits at two decimals: the statement narrows to them.
        QStringList suspect;
        for (const char* column : columns)
            suspect << QStringLiteral("abs(%1) >= 1e13 or typeof(%1) = 'text'").arg(QLatin1String(column));
        tabledb::Query query(package, QStringLiteral("select KMDM, FPeriod, InitBalance, FDebit, FCredit, FYtdDebit, "
                                                     "FYtdCredit, FEndBal from t_YearBalance_Init where ") +
                                          suspect.join(QStringLiteral(" or ")));
        while (query.next()) {
            const QString code = query.value(0).toString();
            const QString period = query.value(1).toString();
            for (int i = 0; i < int(std::size(columns)); ++i) {
                const QVariant value = query.value(2 + i);
                if (TooManyDigits(value))
                    findings.Refusals << TooManyDigitsText(
                        QStringLiteral("余额表科目%1第%2期%3").arg(code, period, QString::fromUtf8(captions[i])), value);
            }
        }
    }
    if (balances && vouchers) {
        tabledb::Query query(package, QStringLiteral("select KMDM, FPeriod, FDebit, FCredit from t_YearBalance_Init"));
        while (query.next())
            stated.insert(query.value(0).toString() + QLatin1Char('\n') + query.value(1).toString(),
                          {query.value(2).toDouble(), query.value(3).toDouble()});
    }
    if (!vouchers)
        return findings;

    // One pass over the voucher lines: each pass decrypts every page of the
    // largest table, which costs more than the sums themselves.
    struct Sides {
        double debit = 0;
        double credit = 0;
    };
    // Keyed by the texts joined with a separator no code holds; sorted only
    // for what is reported.
    QHash<QString, Sides> byVoucher;  // date, type, number
    QHash<QString, Sides> byAccount;  // code, period
    QSet<QString> dates;
    const QChar sep(u'\x1f');
    {
        tabledb::Query query(package, QStringLiteral("select pzrq, pztype, pzbh, KMDM, debitJE, creditJE, AccPeriod "
                                                     "from t_Account_PZ order by rowid"));
        while (query.next()) {
            const QString date = query.value(0).toString();
            const QVariant debit = query.value(4);
            const QVariant credit = query.value(5);
            for (const QVariant* value : {&debit, &credit}) {
                // Only a figure of 14 whole digits or more, or a text, can
                // have more than 15 digits at two decimals.
                const bool suspect = value->typeId() == QMetaType::QString || std::abs(value->toDouble()) >= 1e13;
                if (suspect && TooManyDigits(*value))
                    findings.Refusals << TooManyDigitsText(QStringLiteral("凭证%1 %2%3科目%4%5")
                                                               .arg(date, query.value(1).toString(),
                                                                    query.value(2).toString(), query.value(3).toString(),
                                                                    QString::fromUtf8(value == &debit ? "借方" : "贷方")),
                                                           *value);
            }
            Sides& voucher =
                byVoucher[date.left(10) + sep + query.value(1).toString() + sep + query.value(2).toString()];
            voucher.debit += debit.toDouble();
            voucher.credit += credit.toDouble();
            Sides& account = byAccount[query.value(3).toString() + sep + QString::number(query.value(6).toInt())];
            account.debit += debit.toDouble();
            account.credit += credit.toDouble();
            dates.insert(date);
        }
    }
    if (!findings.Refusals.isEmpty())
        return findings;

    // Vouchers whose debit and credit sides differ.
    QStringList unbalanced;
    for (auto it = byVoucher.cbegin(); it != byVoucher.cend(); ++it)
        if (AmountCents(it->debit) != AmountCents(it->credit))
            unbalanced << it.key();
    unbalanced.sort();
    for (const QString& key : std::as_const(unbalanced)) {
        const QStringList parts = key.split(sep);
        const Sides& sides = byVoucher[key];
        findings.Disagreements << QStringLiteral("凭证%1 %2%3借贷不平：借方合计%4，贷方合计%5")
                                      .arg(parts[0], parts[1], parts[2], AmountText(sides.debit),
                                           AmountText(sides.credit));
    }
    // Dates that are no date, or lie outside the fiscal year.
    QStringList sortedDates(dates.cbegin(), dates.cend());
    sortedDates.sort();
    for (const QString& text : std::as_const(sortedDates)) {
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            findings.Disagreements << QStringLiteral("凭证日期“%1”不是有效的日期").arg(text);
        else if (fiscalYear > 0 && date.year() != fiscalYear)
            findings.Disagreements << QStringLiteral("凭证日期%1不在会计年度%2内").arg(text).arg(fiscalYear);
    }
    // Voucher totals of an account and period against the balance table.
    if (balances && !stated.isEmpty()) {
        // In the order of code, then period as a number.
        std::vector<std::pair<QString, int>> accounts;
        for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it) {
            const qsizetype at = it.key().indexOf(sep);
            accounts.emplace_back(it.key().left(at), it.key().mid(at + 1).toInt());
        }
        std::sort(accounts.begin(), accounts.end());
        for (const auto& [code, number] : accounts) {
            const QString period = QString::number(number);
            const Sides& posted = byAccount[code + sep + period];
            const auto [debit, credit] = stated.value(code + QLatin1Char('\n') + period, {0.0, 0.0});
            if (AmountCents(posted.debit) != AmountCents(debit))
                findings.Disagreements << QStringLiteral("科目%1第%2期：凭证借方合计%3，余额表本期借方%4")
                                              .arg(code, period, AmountText(posted.debit), AmountText(debit));
            if (AmountCents(posted.credit) != AmountCents(credit))
                findings.Disagreements << QStringLiteral("科目%1第%2期：凭证贷方合计%3，余额表本期贷方%4")
                                              .arg(code, period, AmountText(posted.credit), AmountText(credit));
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
