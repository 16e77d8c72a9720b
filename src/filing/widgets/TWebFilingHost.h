#pragma once

#include <QString>
#include <functional>

class TZarnAccountHelper;
class TZarnGlobals;
class TZarnSytemConfig;

// The editing frame whose form was just submitted, as the web filing window
// sees it: the form's GUID for the page address, and the result query that
// runs once the window has closed.
class TWebFilingHost {
public:
    virtual ~TWebFilingHost() = default;
    virtual QString SubmittedFormGUID() const = 0;
    virtual void QuerySubmitResult() = 0;
};

// Where the login token's values come from. The facades outlive the window.
struct TWebFilingSources {
    TZarnAccountHelper* Accounts = nullptr;
    const TZarnSytemConfig* Config = nullptr;
    const TZarnGlobals* Globals = nullptr;
    // The certificate subject of a login name (the principal's search), asked
    // only when SYSTEM.CHECKCA is on; none or an empty answer gives an empty dn.
    std::function<QString(const QString& loginName)> FindCertificate;
};
