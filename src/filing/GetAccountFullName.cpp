/*
 * Builds an account's full name by cutting the code into ever longer prefixes, one per level, and
 * looking each up in the chart of accounts. SegmentLengths supplies the lengths for the cuts, read
 * from the folder on every call.
 */
#include "GetAccountFullName.h"

#include "TableQuery.h"

#include <QStringList>
#include <array>

namespace {

std::array<int, 7> SegmentLengths(tabledb::Database& folder)
{
    std::array<int, 7> lengths{4, 2, 2, 2, 2, 2, 2};
    tabledb::Query query(folder, QStringLiteral("SELECT KM1Length, KM2Length, KM3Length, KM4Length, KM5Length, "
                                                "KM6Length, KM7Length FROM t_Account_ZT"));
    if (!query.next())
        return lengths;
    for (int i = 0; i < 7; ++i) {
        // Each length falls back alone: a text that is not a number keeps that level's default.
        bool ok = false;
        const int length = query.value(i).toString().trimmed().toInt(&ok);
        if (ok)
            lengths[std::size_t(i)] = length;
    }
    return lengths;
}

} // namespace

QString GetAccountFullName(tabledb::Database& folder, const QString& code)
{
    const std::array<int, 7> lengths = SegmentLengths(folder);
    const bool separated = code.contains(QLatin1Char('-')) || code.contains(QLatin1Char('.')) ||
                           code.contains(QLatin1Char('_'));
    tabledb::Query name(folder, QStringLiteral("SELECT KMMC FROM t_Account_KM WHERE KMDM = :KMDM"));
    QStringList names;
    int cumulative = 0;
    int levels = 0;
    for (int length : lengths) {
        // A segment of length 0 is not used: it adds no level, or the name
        // of the level above would repeat.
        if (length <= 0)
            continue;
        cumulative += length;
        if (code.size() < cumulative)
            break;
        // The separators passed so far widen the cut: with lengths 4 and 2, "1001-01" is cut at 4,
        // then at 6 + 1 = 7.
        const int cut = cumulative + (separated ? levels : 0);
        ++levels;
        name.reset();
        name.bind(QStringLiteral("KMDM"), code.left(cut));
        // An unknown prefix adds an empty name, so later names keep their level's place.
        names << (name.next() ? name.value(0).toString() : QString());
    }
    return code + QLatin1Char('-') + names.join(QLatin1Char('-'));
}
