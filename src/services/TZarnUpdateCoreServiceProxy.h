#pragma once

#include "RemotableTypes.h"
#include "UpdateEntities.h"

#include <QString>
#include <optional>

class TZarnCommonXmlBean;

// The client of the update service "zarn.updateService" (bean protocol, at
// the support service's URL, built-in transport key, synchronous). A call
// that fails or is refused gives none; any thread may call.
class TZarnUpdateCoreServiceProxy {
public:
    static constexpr const char* kServiceName = "zarn.updateService";
    // The reader stops at this many groups of one kind: a reply is outside input.
    static constexpr int kMaxGroups = 10000;

    // Whether the service answered at all, for the manual checks' messages.
    struct CallStatus {
        bool reached = false;
    };

    std::optional<UpdateEntity> GetRecentUpdate(const Principal* principal, const QString& mainVersionName,
                                                qint64 currentVersion, CallStatus* status = nullptr) const;
    // None when the service gives no content; TZarnException naming the
    // network's fault when the exchange failed. `timeoutMs`: how long an
    // answer may take, the invoker's default when 0.
    std::optional<PackageContentEntity> GetPackageContent(qint64 versionId, int timeoutMs = 0) const;

    // The entity of a getRecentUpdate reply; TZarnException when its
    // currentVersion is not a number.
    static UpdateEntity ReadUpdateEntity(const TZarnCommonXmlBean& reply);
    static PackageContentEntity ReadPackageContent(const TZarnCommonXmlBean& reply);
};
