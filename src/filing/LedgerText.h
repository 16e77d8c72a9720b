#pragma once

#include <QString>
#include <QVariant>

// Texts of the ledger windows and the statement export.

// Amounts are money with two decimals: sums and differences are kept in
// whole cents so that a column of figures adds up exactly.
qint64 AmountCents(double amount);
// The "0.00" pattern: two decimals, no group separators, "-" before a
// negative amount.
QString CentsText(qint64 cents);
QString AmountText(double amount);
// The text of an amount cell read back: 0 for a text that is not a number.
qint64 CentsOfText(const QString& text);

// A voucher date as the short date text (yyyy-MM-dd); year folders store the
// date as text, with or without a time after it.
QString LedgerDateText(const QVariant& stored);
