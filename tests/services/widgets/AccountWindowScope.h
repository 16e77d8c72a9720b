#pragma once

#include "TAccountManagerForm.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

#include <QString>

// The process-wide state the account window works with, for one test: its
// facades, the configuration and the current user and account. Everything
// is put back when the scope ends, the window's one instance freed with it.
class AccountWindowScope {
public:
    AccountWindowScope(const TAccountManagerForm::Services& services, TZarnSytemConfig* config, qint32 userId,
                       const QString& accountId)
    {
        TZarnSytemConfig::SetInstance(config);
        TAccountManagerForm::SetServices(services);
        TZarnGlobals::Instance().CurrentUserId = userId;
        TZarnGlobals::Instance().CurrentAccountId = accountId;
    }
    ~AccountWindowScope()
    {
        TAccountManagerForm::ReleaseInstance();
        TAccountManagerForm::SetServices({});
        TZarnSytemConfig::SetInstance(nullptr);
        TZarnGlobals::Instance().CurrentUserId = -1;
        TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    }
    AccountWindowScope(const AccountWindowScope&) = delete;
    AccountWindowScope& operator=(const AccountWindowScope&) = delete;
};
