#pragma once

#include "Customer.h"
#include "RegionEntity.h"
#include "RemotableTypes.h"
#include "TZarnCommonXmlBean.h"
#include "ZarnExternalUser.h"
#include "ZarnUser.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The client of the security service "zarn.securityService": one request
// bean per operation, sent synchronously by a default bean invoker (the
// configured security service URL and the built-in transport key).
//
// Transport failures are not raised: the result is then none (or an empty
// region list). A request that cannot be written raises its error. Stateless;
// any thread may call it.
class TZarnOnlineUserHelper {
public:
    static constexpr const char* kServiceName = "zarn.securityService";

    // A request bean of this service for `action`.
    static std::unique_ptr<TZarnCommonXmlBean> NewSecurityBean(const QString& action);
    static QString BoolToText(bool value);

    std::unique_ptr<TZarnCommonXmlBean> FetchPassword(const QString& email, const QString& mobile) const;
    std::vector<RegionEntity> GetRegion(const QString& rootRegionId) const;
    // None unless the reply's code is "0"; raises TZarnException when the
    // reply's "geuserId" or "gender" is not a decimal number.
    std::optional<ZarnUser> GetUserInfo(const QString& loginName, const QString& encryptedPassword) const;
    std::unique_ptr<TZarnCommonXmlBean> LoginCheck(const Principal& principal, int loginType) const;
    std::unique_ptr<TZarnCommonXmlBean> ModifyPassword(const QString& loginName, const QString& encryptedOldPassword,
                                                       const QString& encryptedNewPassword) const;
    // Without a reply, `failure` (when given) takes the transport's reason.
    std::unique_ptr<TZarnCommonXmlBean> ModifyUser(const ZarnUser& user, QString* failure = nullptr) const;
    std::unique_ptr<TZarnCommonXmlBean> RegisterCustomer(const Customer& customer) const;
    std::unique_ptr<TZarnCommonXmlBean> RegisterCustomerEx(const Customer& customer,
                                                           const ZarnExternalUser* externalUser) const;
    std::unique_ptr<TZarnCommonXmlBean> RegisterUser(const ZarnUser& profile, const QString& adminEmail) const;

    // The item groups as the service reads them, each property in order.
    static void AddModifyUserGroup(TRequest& request, const ZarnUser& user);
    static void AddRegisterUserGroup(TRequest& request, const ZarnUser& user);
    static void AddCustomerGroups(TRequest& request, const Customer& customer, const ZarnExternalUser* externalUser);
    // The user read from the reply group "ZarnUser" (fields stay empty when
    // the group or a property is missing).
    static ZarnUser ReadZarnUser(const TZarnCommonXmlBean& reply);

private:
    struct CallResult {
        int status = 0;
        std::unique_ptr<TZarnCommonXmlBean> reply;
    };
    static CallResult call(const TZarnCommonXmlBean& request);
};
