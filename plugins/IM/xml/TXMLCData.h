#pragma once

#include "TXMLNode.h"

// A text node ("#TEXT"). The text is stored unescaped and written escaped,
// so whatever it holds, markup-like text such as "<![CDATA[x]]>" or "&amp;"
// included, reads back as it was.
class TXMLCData : public TXMLNode
{
public:
    // An empty "#TEXT" node.
    TXMLCData();
    // A "#TEXT" node holding the text as it is.
    explicit TXMLCData(const QString& text);

    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    void WriteXML(QString& out) const override;

private:
    QString m_text;
};
