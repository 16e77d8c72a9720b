/*
 * A character data node that writes its data between comment marks.
 */
#pragma once

#include "TXmlDCharacterData.h"

class TXmlDComment : public TXmlDCharacterData {
public:
    explicit TXmlDComment(const QString& data) : TXmlDCharacterData(TXmlDNodeType::Comment, data) {}

    QString GetNodeName() const override { return QStringLiteral("#comment"); }
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDComment>(Data()); }
    void AppendXml(QString& out) const override
    {
        out += QLatin1String("<!--");
        /* Written unescaped, so the data must not contain "--", which XML forbids inside a
           comment. */
        out += Data();
        out += QLatin1String("-->");
    }
};
