#pragma once

#include "TXMLCData.h"
#include "TXMLNode.h"
#include "TXMLTagList.h"

#include <memory>
#include <utility>
#include <vector>

class TXPLite;

// The owning child list of a tag: elements and text nodes in insertion order.
using TXMLNodeList = std::vector<std::unique_ptr<TXMLNode>>;

// An XML element: name, attributes sorted by name, owned children, raw
// inserted XML written after the children, and a non-owning parent reference.
// A tree belongs to whoever holds its root; handing a root over is a
// std::unique_ptr move.
class TXMLTag : public TXMLNode
{
public:
    using Attribute = std::pair<QString, QString>;

    TXMLTag();
    explicit TXMLTag(const QString& name);
    // An element holding one text child with the text as it is.
    TXMLTag(const QString& name, const QString& text);
    ~TXMLTag() override;

    // A new tag made equal to the source by AssignTag.
    static std::unique_ptr<TXMLTag> CreateCopy(const TXMLTag& source);
    // Replaces this tag's content by a copy of the source: its name, its
    // element children (recursively), one text child holding the source's
    // Data (even when empty), then its attributes. Inserted XML is not copied.
    void AssignTag(const TXMLTag& source);

    // Building.
    TXMLTag* AddTag(const QString& name);
    TXMLTag* AddBasicTag(const QString& name, const QString& text);
    // Takes ownership of the node; its parent reference is left as it is.
    TXMLNode* AppendTag(std::unique_ptr<TXMLNode> node);
    TXMLCData* AddCData(const QString& text);
    void AddInsertedXML(const QString& xml);
    void SetAttribute(const QString& name, const QString& value);
    QString GetAttribute(const QString& name) const;
    void ClearTags();
    void ClearCData();
    // Removes and frees the node when it is a child of this tag.
    void RemoveTag(const TXMLNode* node);

    // Reading.
    TXMLTag* Parent() const { return m_parent; }
    const std::vector<Attribute>& Attributes() const { return m_attributes; }
    const TXMLNodeList& Nodes() const { return m_children; }
    const QString& InsertedXML() const { return m_insertedXML; }
    TXMLTagList ChildTags() const;
    TXMLTagList QueryTags(const QString& name) const;
    TXMLTag* GetFirstTag(const QString& name) const;
    bool TagExists(const QString& name) const;
    QString GetBasicText(const QString& name) const;
    // Descendants of that name; does not descend into a match. With
    // `firstOnly`, direct matches end the search, and each child contributes
    // its first result only.
    TXMLTagList QueryRecursiveTags(const QString& name, bool firstOnly) const;
    // The trimmed text of the first text child, empty without one.
    QString Data() const;
    // Own "xmlns" (unless skipOwn), else the first non-empty "xmlns" among
    // the element children; cached at the first call for the tag's life.
    QString Namespace(bool skipOwn = false) const;

    // Path queries (TXPLite).
    TXMLTagList QueryXPTags(const QString& path) const;
    TXMLTag* QueryXPTag(const QString& path) const;
    TXMLTag* QueryXPLiteTag(const TXPLite& path) const;
    QString QueryXPData(const QString& path) const;

    void WriteXML(QString& out) const override;

private:
    std::vector<Attribute>::const_iterator FindAttribute(const QString& name) const;
    template <typename Keep>
    void RemoveChildren(Keep keep);

    std::vector<Attribute> m_attributes;
    TXMLNodeList m_children;
    mutable QString m_namespace;
    QString m_insertedXML;
    TXMLTag* m_parent = nullptr;
};
