#pragma once

#include "TXPLite.h"

// Paths that tell whether a message carries an extension, parsed once on
// first use and kept for the life of the process; ask them with
// TXMLTag::QueryXPLiteTag.
const TXPLite& MatchXData();
const TXPLite& MatchMucUser();
const TXPLite& MatchConference();
const TXPLite& MatchInvite();
const TXPLite& MatchRosterX();
const TXPLite& MatchEventAny();
const TXPLite& MatchComposing();
const TXPLite& MatchDelay();
const TXPLite& MatchOob();
const TXPLite& MatchDelivered();
const TXPLite& MatchDisplayed();
// The same path as MatchRosterX, kept apart for the message list.
const TXPLite& MatchRosterX2();
// The XEP-0203 delay element, the stamp servers write on stored messages;
// MatchDelay finds the older "jabber:x:delay" form.
const TXPLite& MatchXmppDelay();

class TXMLTag;
// What a room sends through its muc#user element: an invitation or its
// refusal, or a notice from the room's own address. An occupant's private
// message carries that element too, empty (XEP-0045 7.5), and is a chat.
bool IsRoomTraffic(const TXMLTag& message);
// The delay element of a message in either form ("jabber:x:delay" first),
// nullptr when it has none.
TXMLTag* FindDelay(const TXMLTag& message);
