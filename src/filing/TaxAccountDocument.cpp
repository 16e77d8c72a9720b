/*
 * Turns a reply's bytes into an XML document and looks up single property texts in it by a fixed
 * path.
 */
#include "TaxAccountDocument.h"

#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnException.h"
#include "TZarnXMLBeanParser.h"

namespace taxdoc {

std::unique_ptr<TXmlDDocument> Read(const QByteArray& replyText)
{
    // Measured on the raw bytes, before decoding and parsing multiply the memory; exactly 16777216
    // bytes still pass.
    if (replyText.size() > kMaxDocumentBytes)
        throw TZarnException(QStringLiteral("The account document is larger than %1 bytes").arg(kMaxDocumentBytes));
    auto document = std::make_unique<TXmlDDocument>();
    // In the encoding the reply declares, as its reply bean was read.
    const std::optional<QString> text = TZarnXMLBeanParser::DecodeText(replyText);
    if (!text)
        throw TZarnException(QStringLiteral("The account document is not valid in its encoding"));
    document->LoadXML(*text);
    if (!document->GetDocumentElement())
        throw TZarnException(QStringLiteral("The account document is empty"));
    return document;
}

QString Value(const TXmlDDocument* document, const QString& group, const QString& name)
{
    const TXmlDNode* node = document ? document->GetDocumentElement() : nullptr;
    // Each step descends one level from the root, whose own name is not checked. A missing element
    // and one without text both give an empty string.
    for (const QString& step : {QStringLiteral("body"), QStringLiteral("TAX"), group, name}) {
        if (!node)
            return {};
        node = node->FindChild(step);
    }
    return node ? node->GetText() : QString();
}

} // namespace taxdoc
