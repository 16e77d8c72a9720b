/*
 * Holds one attribute as a name fixed at construction and a replaceable value; node value and text
 * are the same string.
 */
#pragma once

#include "TXmlDNode.h"

class TXmlDAttribute : public TXmlDNode {
public:
    TXmlDAttribute(const QString& name, const QString& value = {})
        : TXmlDNode(TXmlDNodeType::Attribute), name_(name), value_(value)
    {
    }

    QString GetNodeName() const override { return name_; }
    QString GetNodeValue() const override { return value_; }
    void SetNodeValue(const QString& value) override { value_ = value; }
    QString GetText() const override { return value_; }
    void SetText(const QString& text) override { value_ = text; }
    // The clone has its own strings and lives as long as some TRef holds it.
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDAttribute>(name_, value_); }
    // name="escaped value"
    void AppendXml(QString& out) const override;

private:
    QString name_;
    QString value_;
};
