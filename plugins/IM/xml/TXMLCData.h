#pragma once

#include "TXMLNode.h"

#include <memory>

// A text node: "#TEXT" is written escaped, "#CDATA" inside a CDATA section.
// The text is stored unescaped.
class TXMLCData : public TXMLNode
{
public:
    // An empty "#TEXT" node.
    TXMLCData();
    // A "#TEXT" node holding the text as it is.
    explicit TXMLCData(const QString& text);

    // A text node from a string that may carry its own CDATA markers: when the
    // text holds "<![CDATA[" (any case), that marker and the first "]]>" after
    // it are removed and the node becomes "#CDATA"; otherwise "#TEXT".
    static std::unique_ptr<TXMLCData> CreateText(const QString& text);

    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    void WriteXML(QString& out) const override;

private:
    QString m_text;
};
