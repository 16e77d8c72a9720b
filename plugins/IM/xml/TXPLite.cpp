/*
 * Splits a filter path into steps and walks an element tree with them. Parse cuts the text at
 * unquoted slashes and gives each piece to a TXPMatch. MatchStep finds what one step selects from
 * one context element, and both Compare and GetTags are built on it: Compare recurses and wants
 * every branch to fit, GetTags goes level by level and collects what the last step reaches.
 */
#include "TXPLite.h"

#include "TXMLTag.h"

TXPLite::TXPLite(const QString& path)
{
    if (!path.isEmpty())
        Parse(path);
}

void TXPLite::Parse(const QString& path)
{
    m_steps.clear();
    if (path.isEmpty())
        return;
    // The path's own leading "/" or "//" never splits.
    qsizetype i = (path.size() > 1 && path[1] == u'/') ? 2 : 1;
    // Segments keep their leading slashes, because TXPMatch reads "//" from them: "/a//b" gives
    // "/a" and "//b".
    qsizetype segmentStart = 0;
    bool quoted = false;
    while (i < path.size()) {
        const QChar c = path[i];
        if (quoted) {
            // Only a double quote closes a run, also one an apostrophe opened.
            if (c == u'"') {
                // A doubled quote stands for one quote inside the value, so both are passed over
                // and a later slash still does not split.
                if (i + 1 < path.size() && path[i + 1] == u'"')
                    ++i;
                else
                    quoted = false;
            }
        } else if (c == u'"' || c == u'\'') {
            quoted = true;
        } else if (c == u'/') {
            m_steps.emplace_back(path.mid(segmentStart, i - segmentStart));
            segmentStart = i;
            if (i + 1 < path.size() && path[i + 1] == u'/')
                ++i;
        }
        ++i;
    }
    m_steps.emplace_back(path.mid(segmentStart));
}

// Step 0 without "//" tests the context element itself, so "/a/b" first checks the name of the
// element it is given; later steps look below it.
TXMLTagList TXPLite::MatchStep(const TXMLTag& context, size_t step, bool firstOnly) const
{
    const TXPMatch& match = m_steps[step];
    TXMLTagList candidates;
    if (match.IsRecursive())
        candidates = context.QueryRecursiveTags(match.Name(), firstOnly);
    else if (step == 0)
        candidates.Add(const_cast<TXMLTag*>(&context));
    else if (match.Name() == u"*")
        candidates = context.ChildTags();
    else
        candidates = context.QueryTags(match.Name());
    TXMLTagList kept;
    // The queries above are given only a name, so the predicates are still to be checked here.
    for (TXMLTag* tag : candidates)
        if (match.Matches(*tag))
            kept.Add(tag);
    return kept;
}

// No candidates means failure, so the rule for all candidates is not met by an empty list. With
// "/a/b/c" and two b elements, one of them without a c, the result is false.
bool TXPLite::MatchesFrom(const TXMLTag& tag, size_t step) const
{
    const TXMLTagList candidates = MatchStep(tag, step, false);
    if (candidates.IsEmpty())
        return false;
    if (step + 1 == m_steps.size())
        return true;
    for (const TXMLTag* candidate : candidates)
        if (!MatchesFrom(*candidate, step + 1))
            return false;
    return true;
}

// The check for no steps comes before the one for null: an empty path accepts even a null tag, and
// MatchStep never indexes an empty list.
bool TXPLite::Compare(const TXMLTag* tag) const
{
    if (m_steps.empty())
        return true;
    return tag && MatchesFrom(*tag, 0);
}

// Each round turns the elements found by one step into the contexts of the next. Unlike Compare, a
// path without steps selects nothing.
TXMLTagList TXPLite::GetTags(const TXMLTag& tag, bool firstOnly) const
{
    TXMLTagList result;
    TXMLTagList current;
    current.Add(const_cast<TXMLTag*>(&tag));
    for (size_t step = 0; step < m_steps.size(); ++step) {
        const bool last = step + 1 == m_steps.size();
        TXMLTagList next;
        for (const TXMLTag* context : current) {
            const TXMLTagList found = MatchStep(*context, step, firstOnly);
            if (last) {
                result.Append(found);
                if (firstOnly && !result.IsEmpty())
                    return result;
            } else {
                next.Append(found);
            }
        }
        current = std::move(next);
    }
    return result;
}

// The reverse of what TXPMatch does when it reads a quoted value: a"b becomes a""b here and is
// read back as a"b.
QString XPLiteQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return quoted;
}
