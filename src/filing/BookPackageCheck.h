#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tabledb {
class Database;
}

// What a bookkeeping package or balance table holds that the ledgers could
// not show truly: figures of more digits than a figure keeps (refused, as
// a form's cells refuse them), and vouchers and balances that do not agree
// with each other (imported, and named in the import's result).
namespace bookcheck {

// A stored figure as text: a number with two decimals, a text as written.
QString FigureText(const QVariant& value);
// The digits a stored figure writes with two decimals, leading zeros and
// trailing zeros of the fraction not counted; -1 for a text that is no
// plain figure (an exponent written out, letters), 0 for none.
int FigureDigits(const QVariant& value);
// Whether the figure has more digits than a figure keeps (kMaxFigureDigits
// of Figure.h), or is a text that is no plain figure.
bool TooManyDigits(const QVariant& value);
// "<where>的金额<figure>超过15位数字（整数与小数合计）".
QString TooManyDigitsText(const QString& where, const QVariant& value);

struct Findings {
    // Figures over the limit: the package is refused.
    QStringList Refusals;
    // Vouchers whose sides differ, voucher dates that are no date or lie
    // outside the fiscal year, and, both ways, the balance table against
    // the vouchers: a period's movement of an account that differs from
    // the vouchers of the account and its sub-accounts (or has none), and
    // vouchers of an account and period that no row of the balance table
    // takes in.
    QStringList Disagreements;
};

// Reads a package's balance table and vouchers (either may be missing), in
// the package or in a copy of its tables.
Findings CheckPackage(tabledb::Database& package, int fiscalYear);

// The findings as the end of a message: the first `shown` lines, then how
// many more there are.
QString ListText(const QStringList& lines, int shown = 10);

} // namespace bookcheck
