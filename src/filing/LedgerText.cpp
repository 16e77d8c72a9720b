/*
 * Converts amounts between doubles, whole cents and text, and stored dates to date text.
 * AmountText goes through AmountCents and CentsText, so a shown amount is rounded just as the
 * cents used for sums; CentsOfText reads such text back through Figure. Input that cannot be
 * converted gives 0 cents or, for a date text, the trimmed text itself.
 */
#include "LedgerText.h"

#include "Figure.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

qint64 AmountCents(double amount)
{
    // Infinity and NaN have no cents; they must not reach llround or the dereference below.
    if (!std::isfinite(amount))
        return 0;
    // Below 10^13 the product with 100 is within a tenth of a cent of the
    // cents the double holds, and a ledger reads hundreds of thousands.
    if (std::fabs(amount) < 1e13)
        return qint64(std::llround(amount * 100.0));
    return Figure::FromDouble(amount)->Units(2).value_or(0);
}

QString CentsText(qint64 cents)
{
    // Written by hand: a detail ledger formats hundreds of thousands.
    const bool negative = cents < 0;
    // Adding 1 before negating keeps the lowest qint64 from overflowing; -5 gives 4 + 1 = 5.
    quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
    *--p = '.';
    // Runs at least once, so 5 cents come out as "0.05" and not ".05".
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, qsizetype(end - p));
}

QString AmountText(double amount)
{
    return CentsText(AmountCents(amount));
}

qint64 CentsOfText(const QString& text)
{
    const std::optional<Figure> figure = Figure::Parse(text);
    return figure ? figure->Units(2).value_or(0) : 0;
}

QString LedgerDateText(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    if (stored.metaType().id() == QMetaType::QDate)
        return stored.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (stored.metaType().id() == QMetaType::QDateTime)
        return stored.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString text = stored.toString().trimmed();
    // The usual stored form needs no parsing.
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        (text.size() == 10 || text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T'))) {
        bool digits = true;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            digits = digits && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9';
        if (digits)
            return text.left(10);
    }
    // Only the first ten characters are parsed, but a text that is no date is returned in full.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : text;
}
