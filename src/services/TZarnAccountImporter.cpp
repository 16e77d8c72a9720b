/*
 * Reads an account reply and stores it as an account row with properties. The document is checked
 * for its form, number and name before any transaction starts; the duplicate check and all the
 * writes then share one transaction through accounts_. A refusal the user should read is thrown as
 * TAccountImportRefused and a malformed document as plain TZarnException, its base class, so a
 * caller that tells them apart must catch the refusal first.
 */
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

// The one child element of that name: a reply that describes several
// accounts (or none) is not an account.
const TXmlDNode* requiredChild(const TXmlDNode* parent, const QString& name)
{
    // A null parent, such as the root of a document without one, is reported like a missing child.
    // The search goes on after the first match because only a full pass shows a second one.
    const TXmlDNode* found = nullptr;
    if (parent) {
        for (const TXmlDNode* child : elementChildren(*parent)) {
            if (child->NodeName() != name)
                continue;
            if (found)
                throw TZarnException(QStringLiteral("The account document has more than one \"%1\"").arg(name));
            found = child;
        }
    }
    if (!found)
        throw TZarnException(QStringLiteral("The account document has no element \"%1\"").arg(name));
    return found;
}

} // namespace

QString TZarnAccountImporter::DuplicateTaxpayerIdText()
{
    return TZarnAccountHelper::DuplicateTaxpayerIdText();
}

QString TZarnAccountImporter::UnreadableReplyText()
{
    return QStringLiteral("账号信息下载失败：服务器发来的答复无法读取（格式或编码有误），请咨询税务机关！");
}

QString TZarnAccountImporter::FullNameTooLongText()
{
    return QStringLiteral("下载的企业全称超过%1个字符，不能保存，请咨询税务机构！").arg(kMaxFullName);
}

QString TZarnAccountImporter::ImportAccount(const QString& accountId, const QString& storedPassword, bool isNew,
                                            const TXmlDDocument& document, const QString& loginName)
{
    const TXmlDNode* body = requiredChild(document.GetDocumentElement(), QStringLiteral("body"));
    const TXmlDNode* tax = requiredChild(body, QStringLiteral("TAX"));
    const TXmlDNode* info = requiredChild(tax, QStringLiteral("INFO"));

    QString taxpayerId;
    QString fullName;
    // Only direct children of INFO count, and of a repeated element the last one wins.
    for (const TXmlDNode* element : elementChildren(*info)) {
        if (element->NodeName() == QLatin1String("NSRSBH"))
            taxpayerId = element->GetText();
        else if (element->NodeName() == QLatin1String("NSRMC"))
            fullName = element->GetText();
    }

    // TaxpayerIdProblem reports nothing for an empty number, so an empty one has to be stopped
    // here. Trimming serves this test alone; the texts go on as they were read.
    if (taxpayerId.trimmed().isEmpty() || fullName.trimmed().isEmpty())
        throw TZarnException(QStringLiteral("The account document has no taxpayer number or name"));
    // The size counts UTF-16 units, blanks included: 128 pass and 129 are refused.
    if (fullName.size() > kMaxFullName)
        throw TAccountImportRefused(FullNameTooLongText());
    // A downloaded number is stored as one typed would be: refused with
    // its reason before anything is written.
    if (const QString problem = TZarnAccountHelper::TaxpayerIdProblem(taxpayerId); !problem.isEmpty())
        throw TAccountImportRefused(problem);

    // On insert this becomes the new ID, which the property writes below need; on update it stays
    // accountId.
    QString result = accountId;
    RunJoiningTransaction(accounts_.Database(),
                          {QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount")},
                          [&] {
                              // Checked inside the transaction that writes.
                              if (accounts_.GetOtherAccountIDByTaxPayerID(taxpayerId, isNew ? QString() : accountId) !=
                                  QLatin1String("-1"))
                                  throw TAccountImportRefused(DuplicateTaxpayerIdText());
                              // An update that changes no row means the account is gone, and the
                              // throw keeps properties from being written for it. UpdateAccount
                              // does not write storedPassword, so an existing account keeps its
                              // password.
                              if (isNew)
                                  result = accounts_.InsertAccount(fullName, taxpayerId, QStringLiteral("0"), loginName,
                                                                   storedPassword);
                              else if (accounts_.UpdateAccount(accountId, fullName, QStringLiteral("0"), loginName,
                                                               storedPassword, taxpayerId) != 1)
                                  throw TZarnException(QStringLiteral("The account to update does not exist"));
                              // The defaults, then every element over them, written as one
                              // unit: a statement prepared for each of hundreds of
                              // properties costs more than the writes.
                              std::vector<TAccountPropValue> values;
                              // Order matters, since the later of two entries for one property
                              // wins: with a default "0" and a reply element "1", "1" remains. On
                              // update, a property with neither a default nor an element keeps its
                              // old value.
                              for (const auto& [key, def] : accounts_.GetPropDefsWithDefaults())
                                  values.push_back({def.Category, def.SubCategory, def.Name, def.DefaultValue});
                              // INFO is one of these groups, so the number and name are stored as
                              // properties too: NSRSBH under INFO becomes "TAX", "INFO", "NSRSBH"
                              // with its text.
                              for (const TXmlDNode* group : elementChildren(*tax)) {
                                  for (const TXmlDNode* element : elementChildren(*group))
                                      values.push_back({QStringLiteral("TAX"), group->NodeName(), element->NodeName(),
                                                        element->GetText()});
                              }
                              accounts_.SetAccountProps(result, values);
                          });
    return result;
}
