/*
 * Converts dates between their stored text and Qt values, and builds and runs insert and update
 * statements from column lists. Each placeholder takes its column's own name, so a value map
 * handed to ExecBound must be keyed by the column names used in the statement. Reading tries the
 * hand-written parser first and falls back to Qt's format parser.
 */
#include "TableValues.h"

#include "TableQuery.h"

QVariant DateTimeValue(const QDateTime& value)
{
    return value.isValid() ? QVariant(value) : QVariant();
}

namespace {

// The stored form "yyyy-MM-dd HH:mm:ss" read by hand: the format parser
// costs tens of microseconds a call, which a list of hundreds of forms feels.
bool readStored(const QString& text, QDate& date, QTime& time)
{
    // Does no bounds check of its own: the length test below must come first.
    const auto digits = [&text](int at, int count, int& out) {
        out = 0;
        for (int i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // "2024-03-05 08:30:00" has 19 characters with its separators at 4, 7, 10, 13 and 16.
    if (text.size() == 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' && text[13] == u':' &&
        text[16] == u':' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d) && digits(11, 2, h) &&
        digits(14, 2, mi) && digits(17, 2, sec)) {
        date = QDate(y, mo, d);
        time = QTime(h, mi, sec);
        // "2024-02-30 00:00:00" has the right shape but is refused here, with date and time
        // already overwritten.
        return date.isValid() && time.isValid();
    }
    return false;
}

} // namespace

QDateTime ReadDateTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString();
    QDate date;
    QTime time;
    if (readStored(text, date, time))
        return QDateTime(date, time);
    QDateTime result = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A date alone, such as "2024-03-05", becomes midnight of that day; text in neither form gives
    // an invalid result.
    if (!result.isValid())
        result = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return result;
}

QDate ReadDate(const QVariant& value)
{
    if (value.isNull())
        return {};
    // Making a local date-time asks the system for the zone's offset; the
    // date alone does not need it.
    QDate date;
    QTime time;
    if (readStored(value.toString(), date, time))
        return date;
    return ReadDateTime(value).date();
}

void BindValues(tabledb::Query& query, const QVariantMap& values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        query.bind(it.key(), it.value());
}

int ExecBound(tabledb::Database& database, const QString& sql, const QVariantMap& values)
{
    tabledb::Query query(database, sql);
    BindValues(query, values);
    return query.exec();
}

QString InsertStatement(const QString& table, const QStringList& columns)
{
    QStringList parameters;
    for (const QString& column : columns)
        parameters << QLatin1Char(':') + column;
    // The three-argument arg replaces in one pass, so a percent sign in a name is not taken for a
    // marker.
    return QStringLiteral("insert into %1(%2) values(%3)")
        .arg(table, columns.join(QLatin1String(", ")), parameters.join(QLatin1String(", ")));
}

// Both lists need an entry, or "set" or "where" stands with nothing after it.
QString UpdateStatement(const QString& table, const QStringList& columns, const QStringList& keys)
{
    QStringList assignments;
    // One arg fills both markers: KMDM gives "KMDM=:KMDM".
    for (const QString& column : columns)
        assignments << QStringLiteral("%1=:%1").arg(column);
    QStringList conditions;
    for (const QString& key : keys)
        conditions << QStringLiteral("%1=:%1").arg(key);
    return QStringLiteral("update %1 set %2 where %3")
        .arg(table, assignments.join(QLatin1String(", ")), conditions.join(QLatin1String(" and ")));
}
