#include "TXMLCData.h"

#include "XMLConstants.h"
#include "XMLUtils.h"

TXMLCData::TXMLCData() : TXMLCData(QString()) {}

TXMLCData::TXMLCData(const QString& text) : m_text(text)
{
    m_name = XMLConst::TextNodeName;
    m_nodeType = XMLConst::TextNode;
}

namespace {

// Index of "<![CDATA[" in any letter case, or -1. Searching for the
// letterless "<![" first keeps long texts at memchr speed.
qsizetype FindCDataOpen(const QString& text)
{
    for (qsizetype at = text.indexOf(u"<!["); at >= 0; at = text.indexOf(u"<![", at + 1))
        if (QStringView(text).mid(at).startsWith(XMLConst::CDataOpen, Qt::CaseInsensitive))
            return at;
    return -1;
}

} // namespace

std::unique_ptr<TXMLCData> TXMLCData::CreateText(const QString& text)
{
    auto node = std::make_unique<TXMLCData>(text);
    const qsizetype open = FindCDataOpen(text);
    if (open < 0)
        return node;
    QString inner = text;
    inner.remove(open, XMLConst::CDataOpen.size());
    const qsizetype close = inner.indexOf(XMLConst::CDataClose);
    if (close >= 0)
        inner.remove(close, XMLConst::CDataClose.size());
    node->m_text = inner;
    node->m_name = XMLConst::CDataNodeName;
    return node;
}

void TXMLCData::WriteXML(QString& out) const
{
    if (m_name != XMLConst::CDataNodeName) {
        AppendEscapedXML(out, m_text);
        return;
    }
    // A "]]>" inside the text would end the section early and let the rest be
    // read as markup; it is split across two sections instead.
    out.append(u"<![CDATA[ ");
    if (m_text.contains(XMLConst::CDataClose)) {
        QString split = m_text;
        split.replace(XMLConst::CDataClose, QStringLiteral("]]]]><![CDATA[>"));
        out.append(split);
    } else {
        out.append(m_text);
    }
    out.append(u" ]]>");
}
