/*
 * Models character data whose XML form is escaped, and serves as a base for nodes with another
 * type code.
 */
#pragma once

#include "TXmlDCharacterData.h"

class TXmlDText : public TXmlDCharacterData {
public:
    explicit TXmlDText(const QString& data) : TXmlDCharacterData(TXmlDNodeType::Text, data) {}

    QString GetNodeName() const override { return QStringLiteral("#text"); }
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDText>(Data()); }
    // The escaped data.
    void AppendXml(QString& out) const override;

protected:
    // Lets a derived class pass its own type code.
    TXmlDText(TXmlDNodeType type, const QString& data) : TXmlDCharacterData(type, data) {}
};
