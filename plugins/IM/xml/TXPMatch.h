#pragma once

#include "TXMLTagList.h"

#include <QString>
#include <utility>
#include <vector>

class TXMLTag;

// One step of a TXPLite path: a tag name (or "*"), attribute predicates and
// whether it was written with a leading "//".
class TXPMatch
{
public:
    using Predicate = std::pair<QString, QString>;

    explicit TXPMatch(const QString& segment);

    const QString& Name() const { return m_name; }
    bool IsRecursive() const { return m_recursive; }
    // Sorted by attribute name, at most one per name.
    const std::vector<Predicate>& Predicates() const { return m_predicates; }

    // True when the tag's name fits the step and every predicate holds.
    bool Matches(const TXMLTag& tag) const;

private:
    void Parse(const QString& segment);
    void AddPredicate(const QString& name, const QString& value);

    std::vector<Predicate> m_predicates;
    QString m_name;
    bool m_recursive = false;
};
