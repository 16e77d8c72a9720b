/*
 * Splits a JID into its parts and, independently of that, checks its characters and lengths.
 * ParseJID takes any text and reports nothing, so IsValidJID has to be called where validity
 * matters. ParseJID also rebuilds the bare and full forms, which keeps them in step with the
 * parts.
 */
#include "TJabberID.h"

namespace {

constexpr int kMaxPartLength = 256;

bool InWideRange(char16_t c)
{
    // The gap leaves out the surrogates 0xD800 to 0xDFFF, so a character that needs a surrogate
    // pair is refused.
    return (c >= 0x80 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsNodeChar(char16_t c)
{
    if (IsAsciiLetterOrDigit(c) || InWideRange(c))
        return true;
    switch (c) {
    case u'!': case u'#': case u'$': case u'%': case u'(': case u')': case u'+': case u',':
    case u'-': case u'.': case u';': case u'=': case u'[': case u']': case u'^': case u'_':
    case u'`': case u'{': case u'}': case u'~':
        return true;
    default:
        return false;
    }
}

bool IsDomainChar(char16_t c)
{
    return IsAsciiLetterOrDigit(c) || c == u'-' || c == u'.' || c == u'_';
}

bool IsResourceChar(char16_t c)
{
    return (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace

TJabberID::TJabberID(const QString& text)
{
    m_raw = text;
    if (!text.isEmpty())
        ParseJID(text);
}

void TJabberID::ParseJID(const QString& text)
{
    m_raw = text;
    m_user.clear();
    m_resource.clear();
    QString rest = text;
    // The resource is split off first, at the first slash, because it may itself contain "@" and
    // "/": "a@b/c@d/e" gives user "a", domain "b" and resource "c@d/e".
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0) {
        m_resource = text.mid(slash + 1);
        rest = text.left(slash);
    }
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        m_user = rest.left(at);
        m_domain = rest.mid(at + 1);
    } else {
        m_domain = rest;
    }
    // Without a user the bare JID is the domain, also when an "@" led it.
    const bool restIsBare = !m_user.isEmpty() || at < 0;
    m_bare = m_user.isEmpty() ? m_domain : rest;
    // The parsed text serves as the full form unless a leading "@" was dropped: "@host/r" has the
    // bare form "host" and is put together again as "host/r". With an empty resource, "a@b/" has
    // the full form "a@b".
    if (m_resource.isEmpty())
        m_full = m_bare;
    else
        m_full = restIsBare ? text : m_bare + u'/' + m_resource;
}

bool IsValidJID(const QString& text)
{
    enum class State { Node, Domain, Resource };
    State state = State::Node;
    int partLength = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (state == State::Node && c == u'@') {
            state = State::Domain;
            partLength = 0;
            continue;
        }
        // Once in the resource, "@" and "/" no longer separate and are checked like other
        // characters.
        if (state != State::Resource && c == u'/') {
            state = State::Resource;
            partLength = 0;
            continue;
        }
        // The count restarts at each separator, so a part of 256 characters passes and the 257th
        // fails.
        if (++partLength > kMaxPartLength)
            return false;
        const bool allowed = state == State::Node     ? IsNodeChar(c)
                             : state == State::Domain ? IsDomainChar(c)
                                                      : IsResourceChar(c);
        if (!allowed)
            return false;
    }
    return true;
}
