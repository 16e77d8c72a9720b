/*
 * Routes XML through the virtual WriteXML, so subclasses decide the serialised text.
 */
#include "TXMLNode.h"

#include "XMLConstants.h"

bool TXMLNode::IsTag() const
{
    return m_nodeType == XMLConst::ElementNode;
}

QString TXMLNode::XML() const
{
    QString out;
    WriteXML(out);
    return out;
}

void TXMLNode::WriteXML(QString&) const {}
