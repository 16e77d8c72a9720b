#include "LedgerText.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

qint64 AmountCents(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    return qint64(std::llround(amount * 100.0));
}

QString CentsText(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString AmountText(double amount)
{
    return CentsText(AmountCents(amount));
}

qint64 CentsOfText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? AmountCents(value) : 0;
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
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : text;
}
