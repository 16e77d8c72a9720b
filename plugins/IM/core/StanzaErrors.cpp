/*
 * Turns a stanza's error into a legacy number or a line for people. StanzaErrorCode takes a whole
 * stanza and looks for its error child, with ErrorConditionCode's table as the fallback;
 * StanzaErrorText is given the error element itself. Nothing is kept between calls.
 */
#include "StanzaErrors.h"

#include "IMConstants.h"
#include "JabberUtils.h"
#include "TXMLTag.h"

#include <array>
#include <utility>

int ErrorConditionCode(const QString& condition)
{
    // XEP-0086 section 3, condition to code.
    static const std::array<std::pair<const char16_t*, int>, 22> table{{
        {u"bad-request", 400},
        {u"conflict", 409},
        {u"feature-not-implemented", 501},
        {u"forbidden", 403},
        {u"gone", 302},
        {u"internal-server-error", 500},
        {u"item-not-found", 404},
        {u"jid-malformed", 400},
        {u"not-acceptable", 406},
        {u"not-allowed", 405},
        {u"not-authorized", 401},
        {u"payment-required", 402},
        {u"recipient-unavailable", 404},
        {u"redirect", 302},
        {u"registration-required", 407},
        {u"remote-server-not-found", 404},
        {u"remote-server-timeout", 504},
        {u"resource-constraint", 500},
        {u"service-unavailable", 503},
        {u"subscription-required", 407},
        {u"undefined-condition", 500},
        {u"unexpected-request", 400},
    }};
    for (const auto& [name, code] : table)
        if (condition == QStringView(name))
            return code;
    return 0;
}

int StanzaErrorCode(const TXMLTag& stanza)
{
    const TXMLTag* error = stanza.GetFirstTag(QStringLiteral("error"));
    if (!error)
        return 0;
    const QString code = error->GetAttribute(QStringLiteral("code"));
    // A code attribute that is not blank settles the answer, even when a condition child would map
    // to another number.
    if (!code.trimmed().isEmpty())
        return SafeIntStrict(code);
    // A child that maps to 0, such as "text", is passed over, so a condition after it still
    // counts: "text" followed by "not-authorized" gives 401.
    for (const TXMLTag* child : error->ChildTags())
        if (child->GetAttribute(QStringLiteral("xmlns")) == IMConst::StanzasNS)
            if (const int mapped = ErrorConditionCode(child->GetName()))
                return mapped;
    return 0;
}

QString StanzaErrorText(const TXMLTag& error)
{
    const QString legacy = error.Data().trimmed();
    if (!legacy.isEmpty())
        return legacy;
    QString condition;
    QString text;
    for (const TXMLTag* child : error.ChildTags()) {
        // The first child of whatever namespace stands in as the condition until one in StanzasNS
        // replaces it; a foreign child after that changes nothing.
        if (child->GetName() == u"text")
            text = child->Data().trimmed();
        else if (condition.isEmpty() || child->GetAttribute(QStringLiteral("xmlns")) == IMConst::StanzasNS)
            condition = child->GetName();
    }
    if (condition.isEmpty())
        return text;
    return text.isEmpty() ? condition : condition + QStringLiteral(": ") + text;
}
