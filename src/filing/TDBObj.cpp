/*
 * Builds the text keys that identify package items, turns a key into a pack file name, and carries
 * dates to and from package text. FormKey writes both its dates through PackageDateText, so a
 * change of that format changes form keys and pack names too. ReadPackageDate accepts what
 * PackageDateText writes.
 */
#include "TDBObj.h"

#include "GbkCodec.h"

namespace {

// A key as a pack name: separators, wildcards, line breaks and what GBK
// cannot hold would make the pack unwritable or name another place.
QString fileNameOf(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool bad = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c) ||
                         !gbk::CanEncode(QString(c));
        out += bad ? QLatin1Char('_') : c;
    }
    // Dots pass the loop above, so the two names that mean a folder are caught here as a whole.
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("_");
    return out;
}

} // namespace

QString TDBObj::AccountKey(const QString& taxpayerId, const QString& fullName)
{
    return taxpayerId + QLatin1Char('-') + fullName;
}

QString TDBObj::FormKey(const QString& taxpayerId, const QString& typeDescription, const QDateTime& begin,
                        const QDateTime& end)
{
    // An invalid date gives empty text but its hyphen stays. Midnight dates give
    // "ID-type-2009-01-01-2009-12-31".
    return taxpayerId + QLatin1Char('-') + typeDescription + QLatin1Char('-') + PackageDateText(begin) +
           QLatin1Char('-') + PackageDateText(end);
}

QString TDBObj::AccountSetKey(const QString& taxpayerId, const QString& setName, const QString& fiscalYear)
{
    return taxpayerId + QLatin1Char('-') + setName + QLatin1Char('-') + fiscalYear;
}

QString TDBObj::StandardRulesKey()
{
    return QStringLiteral("标准取数规则表");
}

QString TDBObj::PackName() const
{
    if (Kind == kStandardRules)
        return QStringLiteral("B-系统标准规则.zip");
    // A Kind other than account or form falls to "T-", even an empty one.
    const QString prefix = Kind == kAccount ? QStringLiteral("A-") : Kind == kForm ? QStringLiteral("F-")
                                                                                  : QStringLiteral("T-");
    return fileNameOf(prefix + Key + QStringLiteral(".zip"));
}

QString PackageDateText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ReadPackageDate(const QString& text)
{
    const QString t = text.trimmed();
    // fromString must match the whole text, so "2009-12-31" fails the first three formats and the
    // last reads it as midnight.
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")}) {
        QDateTime value = QDateTime::fromString(t, format);
        if (value.isValid())
            return value;
    }
    return {};
}
