#include "TZarnAccountImporter.h"

#include "JoinedTransaction.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"

#include <utility>
#include <vector>

namespace {

// The element children of a node, in document order.
std::vector<const TXmlDNode*> elementChildren(const TXmlDNode& node)
{
    std::vector<const TXmlDNode*> children;
    for (const TXmlDNode* child = node.GetFirstChild(); child; child = child->NextSibling()) {
        if (child->NodeType() == TXmlDNodeType::Element)
            children.push_back(child);
    }
    return children;
}

const TXmlDNode* requiredChild(const TXmlDNode* parent, const QString& name)
{
    const TXmlDNode* child = parent ? parent->FindChild(name) : nullptr;
    if (!child || child->NodeType() != TXmlDNodeType::Element)
        throw TZarnException(QStringLiteral("The account document has no element \"%1\"").arg(name));
    return child;
}

} // namespace

QString TZarnAccountImporter::ImportAccount(const QString& accountId, const QString& storedPassword, bool isNew,
                                            const TXmlDDocument& document, const QString& loginName)
{
    const TXmlDNode* body = requiredChild(document.GetDocumentElement(), QStringLiteral("body"));
    const TXmlDNode* tax = requiredChild(body, QStringLiteral("TAX"));
    const TXmlDNode* info = requiredChild(tax, QStringLiteral("INFO"));

    QString taxpayerId;
    QString fullName;
    for (const TXmlDNode* element : elementChildren(*info)) {
        if (element->NodeName() == QLatin1String("NSRSBH"))
            taxpayerId = element->GetText();
        else if (element->NodeName() == QLatin1String("NSRMC"))
            fullName = element->GetText();
    }

    QString result = accountId;
    RunJoiningTransaction(accounts_.Database(),
                          {QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount")},
                          [&] {
                              if (isNew)
                                  result = accounts_.InsertAccount(fullName, taxpayerId, QStringLiteral("0"), loginName,
                                                                   storedPassword);
                              else
                                  accounts_.UpdateAccount(accountId, fullName, QStringLiteral("0"), loginName,
                                                          storedPassword, taxpayerId);
                              for (const auto& [key, def] : accounts_.GetPropDefsWithDefaults())
                                  accounts_.SetAccountProp(result, def.Category, def.SubCategory, def.Name,
                                                           def.DefaultValue);
                              for (const TXmlDNode* group : elementChildren(*tax)) {
                                  for (const TXmlDNode* element : elementChildren(*group))
                                      accounts_.SetAccountProp(result, QStringLiteral("TAX"), group->NodeName(),
                                                               element->NodeName(), element->GetText());
                              }
                          });
    return result;
}
