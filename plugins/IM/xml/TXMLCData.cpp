/*
 * Sets up text nodes with the shared name and type, and writes their text escaped.
 */
#include "TXMLCData.h"

#include "XMLConstants.h"
#include "XMLUtils.h"

TXMLCData::TXMLCData() : TXMLCData(QString()) {}

TXMLCData::TXMLCData(const QString& text) : m_text(text)
{
    m_name = XMLConst::TextNodeName;
    m_nodeType = XMLConst::TextNode;
}

void TXMLCData::WriteXML(QString& out) const
{
    AppendEscapedXML(out, m_text);
}
