#pragma once

#include "TXmlDNode.h"

// Base of comments, texts and CDATA sections: a node whose value and text are its data.
class TXmlDCharacterData : public TXmlDNode {
public:
    const QString& Data() const { return data_; }
    QString GetNodeValue() const override { return data_; }
    void SetNodeValue(const QString& value) override { data_ = value; }
    QString GetText() const override { return data_; }
    void SetText(const QString& text) override { data_ = text; }

protected:
    TXmlDCharacterData(TXmlDNodeType type, const QString& data) : TXmlDNode(type), data_(data) {}

private:
    QString data_;
};
