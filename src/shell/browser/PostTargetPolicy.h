#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where a browser frame may send its own form fields (the portal login's user
// name and password among them): only to the hosts of the configured service
// addresses (SYSTEM.ZARNSERVICEURL* keys) and of the module's own configured
// URL. An address that reaches the frame any other way gets the page without
// the fields.
class PostTargetPolicy {
public:
    // The service hosts from the configuration cache, when there is one.
    static PostTargetPolicy FromConfiguration(const QString& moduleUrl);

    explicit PostTargetPolicy(QStringList allowedUrls);
    bool Allows(const QUrl& target) const;
    const QStringList& Hosts() const { return hosts_; }

private:
    QStringList hosts_;
};
