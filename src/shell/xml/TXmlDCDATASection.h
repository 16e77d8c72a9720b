/*
 * A text node that writes its data between CDATA marks.
 */
#pragma once

#include "TXmlDText.h"

class TXmlDCDATASection : public TXmlDText {
public:
    explicit TXmlDCDATASection(const QString& data) : TXmlDText(TXmlDNodeType::CDATASection, data) {}

    QString GetNodeName() const override { return QStringLiteral("#cdata-section"); }
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDCDATASection>(Data()); }
    void AppendXml(QString& out) const override
    {
        out += QLatin1String("<![CDATA[");
        /* Written unescaped, so the data must not contain "]]>", which would end the section
           early. */
        out += Data();
        out += QLatin1String("]]>");
    }
};
