#pragma once

#include <cstddef>
#include <vector>

class TXMLTag;

// The result of a query: tags that belong to their tree, never to the list.
class TXMLTagList
{
public:
    int Count() const { return int(m_tags.size()); }
    bool IsEmpty() const { return m_tags.empty(); }
    // The tag at the index, or nullptr outside the list.
    TXMLTag* Get(int index) const
    {
        return index >= 0 && index < Count() ? m_tags[std::size_t(index)] : nullptr;
    }
    void Add(TXMLTag* tag) { m_tags.push_back(tag); }
    void Append(const TXMLTagList& other) { m_tags.insert(m_tags.end(), other.m_tags.begin(), other.m_tags.end()); }

    auto begin() const { return m_tags.begin(); }
    auto end() const { return m_tags.end(); }

private:
    std::vector<TXMLTag*> m_tags;
};
