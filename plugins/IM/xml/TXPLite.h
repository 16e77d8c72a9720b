#pragma once

#include "TXMLTagList.h"
#include "TXPMatch.h"

#include <QString>
#include <vector>

class TXMLTag;

// A parsed path of the packet filter language: steps separated by "/", each
// a name or "*" with bracketed attribute predicates ("[@a="v"]", compared
// ignoring the case of A to Z, a trailing "*" matching a prefix), "//" for a
// recursive step. Parsed once, then used for any number of comparisons.
class TXPLite
{
public:
    TXPLite() = default;
    explicit TXPLite(const QString& path);

    void Parse(const QString& path);
    const std::vector<TXPMatch>& Steps() const { return m_steps; }

    // True when the tag matches the whole path: at every step, each candidate
    // must match the rest of the path. A path without steps matches any tag.
    bool Compare(const TXMLTag* tag) const;
    // Elements selected by the last step, in the order found; with
    // `firstOnly` the walk stops at the first one.
    TXMLTagList GetTags(const TXMLTag& tag, bool firstOnly) const;

private:
    TXMLTagList MatchStep(const TXMLTag& context, size_t step, bool firstOnly) const;
    bool MatchesFrom(const TXMLTag& tag, size_t step) const;

    std::vector<TXPMatch> m_steps;
};

// The text with every double quote doubled, for a predicate value.
QString XPLiteQuote(const QString& text);
