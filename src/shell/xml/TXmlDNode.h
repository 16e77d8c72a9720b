#pragma once

#include "TRefObject.h"

#include <QString>

class TXmlDNodeList;
class TXmlDNamedNodeMap;

// Node type codes (DOM level 1 order, from 0). Entity reference, entity,
// document fragment and notation have no node class; their codes exist for
// the nesting rules.
enum class TXmlDNodeType : quint8 {
    Element = 0,
    Attribute = 1,
    Text = 2,
    CDATASection = 3,
    EntityReference = 4,
    Entity = 5,
    ProcessingInstruction = 6,
    Comment = 7,
    Document = 8,
    DocumentType = 9,
    DocumentFragment = 10,
    Notation = 11,
};

// "element", "attribute", ... as used in the model's error texts.
QString XmlNodeTypeName(TXmlDNodeType type);

// A node of the XML object model. Nodes are held by counted references:
// lists hold their members, and a node holds its child list and attribute
// map; parent and sibling links do not count.
class TXmlDNode : public TRefObject {
public:
    ~TXmlDNode() override;

    TXmlDNodeType NodeType() const { return type_; }
    QString NodeName() const { return GetNodeName(); }
    // The node name before its first ":" (empty without one) and after it.
    QString Prefix() const;
    QString LocalName() const;
    QString GetNodeTypeName() const { return XmlNodeTypeName(type_); }

    virtual QString GetNodeName() const = 0;
    virtual QString GetNodeValue() const = 0;
    virtual void SetNodeValue(const QString& value) = 0;
    virtual QString GetText() const = 0;
    virtual void SetText(const QString& text) = 0;
    // A new node, see each class for how deep it copies.
    virtual TRef<TXmlDNode> CloneNode() const = 0;
    QString GetXml() const;
    // Appends the node's XML (no declaration, no line breaks) to `out`.
    virtual void AppendXml(QString& out) const = 0;

    // Both are created on first use.
    TXmlDNodeList& ChildNodes();
    TXmlDNamedNodeMap& Attributes();
    qsizetype ChildCount() const;
    qsizetype AttributeCount() const;
    // The attribute map when there is one, for reading.
    const TXmlDNamedNodeMap* AttributeMap() const { return attributes_.get(); }

    TXmlDNode* ParentNode() const { return parent_; }
    TXmlDNode* PreviousSibling() const { return previous_; }
    TXmlDNode* NextSibling() const { return next_; }
    TXmlDNode* GetFirstChild() const;
    TXmlDNode* GetLastChild() const;
    bool HasChildNodes() const { return ChildCount() > 0; }
    // The first child whose node name equals `name` exactly.
    TXmlDNode* FindChild(const QString& name) const;

    // Checks the nesting rules, takes the node out of its former parent and
    // inserts it at `index` (-1 appends). Returns the index used.
    qsizetype InsertChild(TXmlDNode* node, qsizetype index);
    TXmlDNode* AppendChild(TXmlDNode* node);
    void ClearChildren();
    void ClearAttributes();

protected:
    explicit TXmlDNode(TXmlDNodeType type);

    // The text of element, text and CDATA children, in order.
    void AppendChildText(QString& out) const;
    void AppendChildrenXml(QString& out) const;
    [[noreturn]] void ThrowCannotSetValue() const;
    [[noreturn]] void ThrowCannotSetText() const;

private:
    friend class TXmlDNodeList;

    TXmlDNodeType type_;
    TXmlDNode* parent_ = nullptr;
    TXmlDNode* previous_ = nullptr;
    TXmlDNode* next_ = nullptr;
    TRef<TXmlDNodeList> children_;
    TRef<TXmlDNamedNodeMap> attributes_;
};
