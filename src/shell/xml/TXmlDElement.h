#pragma once

#include "TXmlDNode.h"

class TXmlDAttribute;

class TXmlDElement : public TXmlDNode {
public:
    explicit TXmlDElement(const QString& tagName) : TXmlDNode(TXmlDNodeType::Element), tagName_(tagName) {}

    QString GetNodeName() const override { return tagName_; }
    const QString& TagName() const { return tagName_; }
    void SetTagName(const QString& name) { tagName_ = name; }
    QString GetNodeValue() const override { return {}; }
    void SetNodeValue(const QString&) override { ThrowCannotSetValue(); }
    QString GetText() const override;
    // Replaces every child by one text node.
    void SetText(const QString& text) override;
    // Same tag name, no attributes, no children.
    TRef<TXmlDNode> CloneNode() const override;
    void AppendXml(QString& out) const override;

    // Sets the value of the attribute `name`, adding it at the end when absent.
    void SetAttribute(const QString& name, const QString& value);
    TXmlDAttribute* GetAttributeNode(const QString& name) const;

private:
    QString tagName_;
};
