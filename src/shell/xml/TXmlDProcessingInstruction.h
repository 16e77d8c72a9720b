/*
 * Holds a processing instruction as a target and a data string, with node value and text both
 * standing for the data.
 */
#pragma once

#include "TXmlDNode.h"

class TXmlDProcessingInstruction : public TXmlDNode {
public:
    TXmlDProcessingInstruction(const QString& target, const QString& data)
        : TXmlDNode(TXmlDNodeType::ProcessingInstruction), target_(target), data_(data)
    {
    }

    QString GetNodeName() const override { return target_; }
    QString GetNodeValue() const override { return data_; }
    void SetNodeValue(const QString& value) override { data_ = value; }
    QString GetText() const override { return data_; }
    void SetText(const QString& text) override { data_ = text; }
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDProcessingInstruction>(target_, data_); }
    /* Data is written unescaped, so it must not contain "?>". The space is written even for empty
       data: target "t" gives <?t ?>. */
    void AppendXml(QString& out) const override
    {
        out += QLatin1String("<?");
        out += target_;
        out += QLatin1Char(' ');
        out += data_;
        out += QLatin1String("?>");
    }

private:
    QString target_;
    QString data_;
};
