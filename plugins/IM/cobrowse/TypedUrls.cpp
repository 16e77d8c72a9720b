/*
 * Reads and writes a numbered list of addresses under one key of a hive; both functions build the
 * value names through ValueName.
 */
#include "TypedUrls.h"

#include "CoBrowseRequest.h"
#include "IniHive.h"

namespace {
QString ValueName(int n)
{
    return QStringLiteral("Url%1").arg(n);
}
} // namespace

QStringList TypedUrls::Read(const registry::IniHive& hive)
{
    const QHash<QString, QString> values = hive.values(CoBrowse::TypedUrlsKey);
    QStringList urls;
    for (int n = 1; n <= CoBrowse::TypedUrlCount; ++n) {
        // The map is asked for the name in lower case, "url1", though Write stores it as "Url1".
        const QString url = values.value(ValueName(n).toLower());
        if (!url.isEmpty())
            urls << url;
    }
    return urls;
}

void TypedUrls::Write(registry::IniHive& hive, const QStringList& urls)
{
    for (int i = 0; i < urls.size() && i < CoBrowse::TypedUrlCount; ++i)
        hive.write(CoBrowse::TypedUrlsKey, ValueName(i + 1), urls[i]);
}
