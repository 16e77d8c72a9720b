#pragma once

#include <QString>

class TXMLTag;

// The legacy numeric code of a stanza's error: its "error" child's "code"
// attribute, or, for servers that send only the defined condition (RFC 6120
// section 8.3.3), the code XEP-0086 maps that condition to. 0 when the
// stanza has no error or neither tells a code.
int StanzaErrorCode(const TXMLTag& stanza);
// The code of one condition name ("not-authorized" -> 401); 0 when unknown.
int ErrorConditionCode(const QString& condition);
// What an "error" element says, for people: its own text (the legacy
// form), else its defined condition followed by its "text" child
// ("service-unavailable: 对方不在线"), else the name of its first child.
// Empty when it says nothing.
QString StanzaErrorText(const TXMLTag& error);
