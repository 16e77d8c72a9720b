/*
 * Turns an element into text or XML and looks up its attributes, leaning on the child walks and
 * the lazily created attribute map of TXmlDNode.
 */
#include "TXmlDElement.h"

#include "TXmlDAttribute.h"
#include "TXmlDNamedNodeMap.h"
#include "TXmlDText.h"

QString TXmlDElement::GetText() const
{
    QString out;
    AppendChildText(out);
    return out;
}

// An empty string still adds a text node, so tag "a" is then written as <a></a>, not <a/>.
void TXmlDElement::SetText(const QString& text)
{
    ClearChildren();
    AppendChild(new TXmlDText(text));
}

TRef<TXmlDNode> TXmlDElement::CloneNode() const
{
    return MakeRef<TXmlDElement>(tagName_);
}

void TXmlDElement::AppendXml(QString& out) const
{
    out += QLatin1Char('<');
    out += tagName_;
    if (const TXmlDNamedNodeMap* attributes = AttributeMap()) {
        for (qsizetype i = 0, n = attributes->GetLength(); i < n; ++i) {
            out += QLatin1Char(' ');
            attributes->GetItem(i)->AppendXml(out);
        }
    }
    if (!HasChildNodes()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    AppendChildrenXml(out);
    out += QLatin1String("</");
    out += tagName_;
    out += QLatin1Char('>');
}

void TXmlDElement::SetAttribute(const QString& name, const QString& value)
{
    // An existing attribute keeps its place in the map, and so in the written XML.
    if (TXmlDAttribute* attribute = GetAttributeNode(name)) {
        attribute->SetNodeValue(value);
        return;
    }
    Attributes().Insert(new TXmlDAttribute(name, value), -1);
}

TXmlDAttribute* TXmlDElement::GetAttributeNode(const QString& name) const
{
    // Reading through AttributeMap() avoids creating a map just to search it. The cast relies on
    // the map holding only TXmlDAttribute nodes.
    const TXmlDNamedNodeMap* attributes = AttributeMap();
    return attributes ? static_cast<TXmlDAttribute*>(attributes->GetNamedItem(name)) : nullptr;
}
