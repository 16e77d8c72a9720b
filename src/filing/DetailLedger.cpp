#include "DetailLedger.h"

#include "Figure.h"
#include "LedgerText.h"
#include "TableQuery.h"

namespace {

QString OptionalCents(qint64 cents)
{
    return cents != 0 ? CentsText(cents) : QString();
}

// A total line shows only what is not 0, its difference included.
DetailLedgerLine TotalLine(DetailLedgerLine::Kind kind, qint64 debit, qint64 credit)
{
    DetailLedgerLine line;
    line.kind = kind;
    line.digest = kind == DetailLedgerLine::Kind::PeriodTotal ? QStringLiteral("本期合计") : QStringLiteral("本年合计");
    line.debit = OptionalCents(debit);
    line.credit = OptionalCents(credit);
    line.balance = OptionalCents(debit - credit);
    return line;
}

} // namespace

QString CodePrefixEnd(const QString& code)
{
    // U+10FFFF sorts after every character a code can hold.
    return code + QString::fromUcs4(U"\U0010FFFF", 1);
}

QString DetailLedgerStatement()
{
    // A range on the code and an exact prefix test instead of LIKE: the code
    // may hold "_" as its segment separator, which LIKE would take as a
    // wildcard, and the range lets the code index find the lines.
    return QStringLiteral(
        "SELECT AccPeriod, pzrq, pztype, pzbh, digest, debitJE, creditJE, PzMonth FROM t_Account_PZ "
        "WHERE KMDM >= :code AND KMDM < :codeEnd AND substr(KMDM, 1, length(:code)) = :code "
        "AND AccPeriod >= :B AND AccPeriod <= :E ORDER BY AccPeriod, pzrq, CAST(pzbh AS INT), xh");
}

std::vector<DetailLedgerLine> QueryDetailLedger(tabledb::Database& folder, const QString& code, int begin, int end)
{
    std::vector<DetailLedgerLine> lines;
    if (code.isEmpty())
        return lines;
    tabledb::Query query(folder, DetailLedgerStatement());
    query.bind(QStringLiteral("code"), code)
        .bind(QStringLiteral("codeEnd"), CodePrefixEnd(code))
        .bind(QStringLiteral("B"), begin)
        .bind(QStringLiteral("E"), end);
    qint64 periodDebit = 0, periodCredit = 0, yearDebit = 0, yearCredit = 0;
    bool more = query.next();
    while (more) {
        DetailLedgerLine line;
        line.period = query.value(0).toString();
        line.date = LedgerDateText(query.value(1));
        line.number = query.value(2).toString() + QLatin1Char('-') + query.value(3).toString();
        line.digest = query.value(4).toString();
        const qint64 debit = AmountCents(Figure::StoredNumber(query.value(5)));
        const qint64 credit = AmountCents(Figure::StoredNumber(query.value(6)));
        line.debit = OptionalCents(debit);
        line.credit = OptionalCents(credit);
        line.balance = CentsText(debit - credit);
        periodDebit += debit;
        periodCredit += credit;
        const QString month = query.value(7).toString();
        lines.push_back(std::move(line));
        more = query.next();
        if (more && query.value(7).toString() == month)
            continue;
        yearDebit += periodDebit;
        yearCredit += periodCredit;
        lines.push_back(TotalLine(DetailLedgerLine::Kind::PeriodTotal, periodDebit, periodCredit));
        lines.push_back(TotalLine(DetailLedgerLine::Kind::YearTotal, yearDebit, yearCredit));
        periodDebit = periodCredit = 0;
    }
    return lines;
}
