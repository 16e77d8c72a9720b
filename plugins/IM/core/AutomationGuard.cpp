#include "AutomationGuard.h"

#include "TJabberSession.h"

namespace Automation {

TJabberSession& Session()
{
    if (!MainSession)
        throw EAutomationError(NoSessionText);
    return *MainSession;
}

void Check(const TAutoResult& result)
{
    if (result.Failed())
        throw EAutomationError(result.Error());
}

void RequireWindow(bool done)
{
    if (!done)
        throw EAutomationError(NoWindowText);
}

} // namespace Automation
