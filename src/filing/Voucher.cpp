/*
 * Builds a voucher from one query on t_Account_PZ, whose rows each stand for one line with the
 * header fields repeated. Amounts are turned into whole cents before they are added, so the totals
 * carry no floating-point error. When no row matches, `found` stays false and the totals stay 0.
 */
#include "Voucher.h"

#include "Figure.h"
#include "GetAccountFullName.h"
#include "LedgerText.h"
#include "TableQuery.h"

Voucher QueryVoucher(tabledb::Database& folder, const QString& number, const QDate& date)
{
    Voucher voucher;
    // The date is stored as text, with a time after it in some packages.
    tabledb::Query query(folder, QStringLiteral("SELECT accessory, pztype, AccPeriod, FPreparer, digest, KMDM, "
                                                "debitJE, creditJE FROM t_Account_PZ WHERE "
                                                "substr(pzrq, 1, 10) = :pzrq AND pzbh = :pzbh ORDER BY rowid"));
    // Only the first ten characters of the stored text are compared, so "2023-01-05 00:00:00"
    // matches a bound "2023-01-05".
    query.bind(QStringLiteral("pzrq"), date.toString(QStringLiteral("yyyy-MM-dd")))
        .bind(QStringLiteral("pzbh"), number);
    while (query.next()) {
        // Later rows add lines and amounts but leave the header alone.
        if (!voucher.found) {
            voucher.found = true;
            voucher.accessory = query.value(0).toString();
            voucher.type = query.value(1).toString();
            voucher.period = query.value(2).toString();
            voucher.preparer = query.value(3).toString();
        }
        const qint64 debit = AmountCents(Figure::StoredNumber(query.value(6)));
        const qint64 credit = AmountCents(Figure::StoredNumber(query.value(7)));
        voucher.lines.push_back({query.value(4).toString(), GetAccountFullName(folder, query.value(5).toString()),
                                 debit != 0 ? CentsText(debit) : QString(), credit != 0 ? CentsText(credit) : QString()});
        voucher.debitTotal += debit;
        voucher.creditTotal += credit;
    }
    return voucher;
}
