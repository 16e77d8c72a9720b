#pragma once

// Event paths and namespaces of the messaging core.

#include <QString>

namespace IMConst {

// First path segments, one signal each.
inline const QString PacketEvent = QStringLiteral("/packet");
inline const QString SessionEvent = QStringLiteral("/session");
inline const QString RosterEvent = QStringLiteral("/roster");
inline const QString PresenceEvent = QStringLiteral("/presence");
inline const QString DataEvent = QStringLiteral("/data");
inline const QString UnhandledEvent = QStringLiteral("/unhandled");
inline const QString WindowsEvent = QStringLiteral("/windows");

// The event name packet listeners receive.
inline const QString PacketListenerEvent = QStringLiteral("xml");

// Message extension namespaces.
inline const QString XDataNS = QStringLiteral("jabber:x:data");
inline const QString MucUserNS = QStringLiteral("http://jabber.org/protocol/muc#user");  // XEP-0045
inline const QString XConferenceNS = QStringLiteral("jabber:x:conference");
inline const QString XInviteNS = QStringLiteral("jabber:x:invite");
inline const QString XRosterNS = QStringLiteral("jabber:x:roster");
inline const QString XEventNS = QStringLiteral("jabber:x:event");
inline const QString XDelayNS = QStringLiteral("jabber:x:delay");
inline const QString XOobNS = QStringLiteral("jabber:x:oob");

} // namespace IMConst
