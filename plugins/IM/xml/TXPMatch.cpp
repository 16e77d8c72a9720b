#include "TXPMatch.h"

#include "TXMLTag.h"
#include "XMLUtils.h"

#include <algorithm>

namespace {

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Compares UTF-16 code units, folding only the letters A to Z: values are
// namespaces and JIDs, whose other characters must match exactly.
bool AsciiCaseEqual(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    return true;
}

bool PredicateHolds(const TXMLTag& tag, const TXPMatch::Predicate& predicate)
{
    const QString& wanted = predicate.second;
    if (wanted.isEmpty())
        return true;
    const QString actual = tag.GetAttribute(predicate.first);
    if (wanted.endsWith(u'*')) {
        // "*" alone holds for nothing: its prefix is empty by design, not a wildcard.
        if (wanted.size() == 1)
            return false;
        const QStringView prefix = QStringView(wanted).chopped(1);
        return actual.size() >= prefix.size() && AsciiCaseEqual(QStringView(actual).left(prefix.size()), prefix);
    }
    return AsciiCaseEqual(actual, wanted);
}

// Reads a quoted value from `at` (just after the opening quote) up to the
// next double quote that is not doubled; returns the index of the closing
// quote, or the segment's length when there is none.
qsizetype ReadQuotedValue(const QString& s, qsizetype at, QString* value)
{
    qsizetype i = at;
    while (i < s.size()) {
        if (s[i] == u'"') {
            if (i + 1 < s.size() && s[i + 1] == u'"') {
                value->append(u'"');
                i += 2;
                continue;
            }
            return i;
        }
        value->append(s[i]);
        ++i;
    }
    return i;
}

} // namespace

TXPMatch::TXPMatch(const QString& segment)
{
    Parse(segment);
}

void TXPMatch::AddPredicate(const QString& name, const QString& value)
{
    const auto it = std::lower_bound(m_predicates.begin(), m_predicates.end(), name,
                                     [](const Predicate& p, const QString& n) { return p.first < n; });
    if (it != m_predicates.end() && it->first == name)
        it->second = value;
    else
        m_predicates.insert(it, Predicate(name, value));
}

void TXPMatch::Parse(const QString& segment)
{
    const QString s = TrimText(segment);
    qsizetype i = 1;
    if (s.size() > 2 && s.startsWith(u"//")) {
        m_recursive = true;
        i = 2;
    }
    bool afterPredicate = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'[') {
            // "[", "@", name, "=", quote, value, quote, "]": the "@" and the
            // opening quote are skipped unread, and the "]" is not checked.
            i += 2;
            const qsizetype equals = s.indexOf(u'=', std::min(i, s.size()));
            const qsizetype nameEnd = equals < 0 ? s.size() : equals;
            const QString name = s.mid(i, nameEnd - i);
            QString value;
            const qsizetype close = ReadQuotedValue(s, nameEnd + 2, &value);
            AddPredicate(name, value);
            afterPredicate = true;
            i = close + 2;
        } else if (c == u'@') {
            qsizetype end = s.indexOf(u'@', i + 1);
            if (end < 0)
                end = s.size();
            AddPredicate(s.mid(i + 1, end - i - 1), QString());
            i = end;
        } else {
            if (!afterPredicate)
                m_name.append(c);
            ++i;
        }
    }
}

bool TXPMatch::Matches(const TXMLTag& tag) const
{
    if (m_name != u"*" && !SameTagName(tag.GetName(), m_name))
        return false;
    return std::all_of(m_predicates.begin(), m_predicates.end(),
                       [&](const Predicate& p) { return PredicateHolds(tag, p); });
}
