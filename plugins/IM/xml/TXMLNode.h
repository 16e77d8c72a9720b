#pragma once

#include <QString>

// Base of the nodes of an element tree: a name and a node type
// (1 element, 3 text; 0 for a bare node).
class TXMLNode
{
public:
    TXMLNode() = default;
    virtual ~TXMLNode() = default;
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    const QString& GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    quint8 NodeType() const { return m_nodeType; }
    void SetNodeType(quint8 type) { m_nodeType = type; }
    bool IsTag() const;

    // The node's serialised text.
    QString XML() const;
    // Appends the serialised text to `out`; subclasses write their form here,
    // so a tree is written into one buffer. The base writes nothing.
    virtual void WriteXML(QString& out) const;

protected:
    QString m_name;
    quint8 m_nodeType = 0;
};
