/*
 * Writes the attribute, escaping its value but not its name.
 */
#include "TXmlDAttribute.h"

#include "XmlEscape.h"

void TXmlDAttribute::AppendXml(QString& out) const
{
    out += name_;
    out += QLatin1String("=\"");
    AppendXmlEscaped(out, value_);
    out += QLatin1Char('"');
}
