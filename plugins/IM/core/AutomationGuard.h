#pragma once

// The exception guard around automation members: an error inside a member
// becomes its failure result with the error text, and nothing escapes into
// the caller (a plug-in or the D-Bus dispatch).

#include "EAutomationError.h"
#include "ZODIZID.h"

#include <exception>

class TJabberSession;

namespace Automation {

template <typename F>
TAutoResult Guard(F&& body)
{
    try {
        body();
        return {};
    } catch (const EAutomationError& e) {
        return TAutoResult::Fail(e.Text());
    } catch (const std::exception& e) {
        return TAutoResult::Fail(QString::fromUtf8(e.what()));
    } catch (...) {
        return TAutoResult::Fail(QStringLiteral("Unknown error"));
    }
}

// The process-wide session; throws when the client has not started.
TJabberSession& Session();
// Throws with the text when a plug-in call failed.
void Check(const TAutoResult& result);
// Fails the member when the window it needs is not open.
void RequireWindow(bool done);
// Fails the member for a show or priority the protocol does not have.
void RequirePresenceValues(const QString& show, int priority);
// Fails the member for an address that is no Jabber ID: a user part (when
// "@" is there) and a domain, each of their own characters (RFC 6122).
void RequireAddress(const QString& jid, const QString& resource);

inline const QString NoSessionText = QStringLiteral("The messaging session does not exist");
inline const QString NoWindowText = QStringLiteral("The messaging window is not open");
inline const QString ContactGoneText = QStringLiteral("The contact is no longer in the roster");
inline const QString PresenceGoneText = QStringLiteral("The presence is no longer in the presence database");
inline const QString EmptyAddressText = QStringLiteral("The address is empty");
inline const QString BadAddressText = QStringLiteral("The address \"%1\" is no Jabber ID");
inline const QString BadShowText = QStringLiteral("The show value \"%1\" is none of away, chat, dnd and xa");
inline const QString BadPriorityText = QStringLiteral("The priority %1 is outside -128 to 127");

} // namespace Automation
