/*
 * Collects the hosts of the module's URL and the configured service URLs, then checks targets
 * against that list.
 */
#include "PostTargetPolicy.h"

#include "TZarnSytemConfig.h"

PostTargetPolicy PostTargetPolicy::FromConfiguration(const QString& moduleUrl)
{
    QStringList urls{moduleUrl};
    if (const TZarnSytemConfig* config = TZarnSytemConfig::Instance()) {
        for (const ConfigKey key : {ConfigKey::SecurityServiceURL, ConfigKey::SupportServiceURL,
                                    ConfigKey::DataServiceURL, ConfigKey::TaxServiceURL})
            urls << config->Text(key);
    }
    return PostTargetPolicy(urls);
}

PostTargetPolicy::PostTargetPolicy(QStringList allowedUrls)
{
    for (const QString& text : allowedUrls) {
        const QUrl url(text.trimmed());
        const QString host = url.host().toLower();
        // Blank entries and addresses without a host add nothing, and repeated hosts are kept
        // once.
        if (url.isValid() && !host.isEmpty() && !hosts_.contains(host))
            hosts_ << host;
    }
}

bool PostTargetPolicy::Allows(const QUrl& target) const
{
    // Hosts are compared whole and in lower case, so a subdomain of a listed host does not match;
    // the port plays no part.
    const QString host = target.host().toLower();
    return !host.isEmpty() && (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")) &&
           hosts_.contains(host);
}
