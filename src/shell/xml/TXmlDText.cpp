/*
 * Writes a text node's data as escaped XML.
 */
#include "TXmlDText.h"

#include "XmlEscape.h"

void TXmlDText::AppendXml(QString& out) const
{
    AppendXmlEscaped(out, Data());
}
