// The taxpayer account document reader on any bytes: a document or an
// error, and every group and property of a document that reads can be
// looked up by name.
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TaxAccountDocument.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TXmlDDocument> document;
    try {
        document = taxdoc::Read(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    const TXmlDNode* root = document->GetDocumentElement();
    const TXmlDNode* body = root ? root->FindChild(QStringLiteral("body")) : nullptr;
    const TXmlDNode* tax = body ? body->FindChild(QStringLiteral("TAX")) : nullptr;
    // A property that is the first of its name in the first group of its
    // name is the one a lookup by name finds.
    for (const TXmlDNode* group = tax ? tax->GetFirstChild() : nullptr; group; group = group->NextSibling()) {
        if (group->NodeType() != TXmlDNodeType::Element || tax->FindChild(group->NodeName()) != group)
            continue;
        for (const TXmlDNode* item = group->GetFirstChild(); item; item = item->NextSibling())
            if (item->NodeType() == TXmlDNodeType::Element && group->FindChild(item->NodeName()) == item &&
                taxdoc::Value(document.get(), group->NodeName(), item->NodeName()) != item->GetText())
                __builtin_trap();
    }
    taxdoc::Value(document.get(), QStringLiteral("INFO"), QStringLiteral("NSRSBH"));
    return 0;
}
