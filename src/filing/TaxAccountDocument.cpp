#include "TaxAccountDocument.h"

#include "GbkCodec.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnException.h"

namespace taxdoc {

std::unique_ptr<TXmlDDocument> Read(const QByteArray& replyText)
{
    if (replyText.size() > kMaxDocumentBytes)
        throw TZarnException(QStringLiteral("The account document is larger than %1 bytes").arg(kMaxDocumentBytes));
    auto document = std::make_unique<TXmlDDocument>();
    document->LoadXML(gbk::Decode(replyText));
    if (!document->GetDocumentElement())
        throw TZarnException(QStringLiteral("The account document is empty"));
    return document;
}

QString Value(const TXmlDDocument* document, const QString& group, const QString& name)
{
    const TXmlDNode* node = document ? document->GetDocumentElement() : nullptr;
    for (const QString& step : {QStringLiteral("body"), QStringLiteral("TAX"), group, name}) {
        if (!node)
            return {};
        node = node->FindChild(step);
    }
    return node ? node->GetText() : QString();
}

} // namespace taxdoc
