#include "AutomationGuard.h"

#include "TJabberID.h"
#include "TJabberSession.h"

#include <QStringList>

namespace Automation {

TJabberSession& Session()
{
    if (!MainSession)
        throw EAutomationError(NoSessionText);
    return *MainSession;
}

TJabberSession& ConnectedSession()
{
    TJabberSession& session = Session();
    // A stream is enough here, not a finished login: an authentication
    // plug-in logs the user in through these calls.
    if (!session.Active())
        throw EAutomationError(NotConnectedText);
    return session;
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

void RequirePresenceValues(const QString& show, int priority)
{
    // RFC 6121 4.7.2.1: an available presence shows nothing or one of four
    // values; 4.7.2.3: the priority is a signed byte.
    static const QStringList shows{QString(), QStringLiteral("away"), QStringLiteral("chat"), QStringLiteral("dnd"),
                                   QStringLiteral("xa")};
    if (!shows.contains(show))
        throw EAutomationError(BadShowText.arg(show));
    if (priority < -128 || priority > 127)
        throw EAutomationError(BadPriorityText.arg(priority));
}

void RequireAddress(const QString& jid, const QString& resource)
{
    if (jid.trimmed().isEmpty())
        throw EAutomationError(EmptyAddressText);
    const QString full = resource.isEmpty() ? jid : jid + u'/' + resource;
    const TJabberID id(full);
    const bool named = !jid.contains(u'@') || !id.User().isEmpty();
    if (!IsValidJID(full) || !named || id.Domain().isEmpty() || (full.contains(u'/') && id.Resource().isEmpty()))
        throw EAutomationError(BadAddressText.arg(full));
}

} // namespace Automation
