/*
 * Reads enterprise directory replies into plain records and supplies the fixed choice lists and
 * the directory's address. ReadEnterprises accepts two reply layouts, and both go through Field,
 * which maps a wire name to the member to be filled. Names that Field does not know are dropped,
 * and members the reply does not mention stay empty.
 */
#include "TEnterpriseInfo.h"

#include "TXMLTag.h"

namespace {
const QString kEnterpriseDirectoryPrefix = QStringLiteral("ent.");
} // namespace

// The header declares both prompts extern, which gives these constants external linkage; without
// that declaration a namespace-level const would be private to this file.
const QString kTradePrompt = QStringLiteral("请选择合适您的行业大类");
const QString kSubtradePrompt = QStringLiteral("请选择合适您的行业小类");

// Returns a pointer into this very object, so it is valid only as long as the entry stays where it
// is.
QString* TEnterpriseInfo::Field(const QString& name)
{
    // Holds pointers to members, not to data, so one static table serves every entry. A new field
    // needs a row here, or both reply layouts will ignore it.
    static const std::pair<const char*, QString TEnterpriseInfo::*> kFields[] = {
        {"jid", &TEnterpriseInfo::jid},           {"jid-single", &TEnterpriseInfo::jid},
        {"company", &TEnterpriseInfo::company},   {"service", &TEnterpriseInfo::service},
        {"mode", &TEnterpriseInfo::mode},         {"trade", &TEnterpriseInfo::trade},
        {"subtrade", &TEnterpriseInfo::subtrade}, {"person", &TEnterpriseInfo::person},
        {"tel", &TEnterpriseInfo::tel},           {"fax", &TEnterpriseInfo::fax},
        {"province", &TEnterpriseInfo::province}, {"city", &TEnterpriseInfo::city},
        {"street", &TEnterpriseInfo::street},     {"postcode", &TEnterpriseInfo::postcode},
        {"url", &TEnterpriseInfo::url},           {"content", &TEnterpriseInfo::content},
        {"domain", &TEnterpriseInfo::domain},
    };
    // The comparison is exact and minds letter case: "tel" finds its member, "Tel" gives nullptr.
    for (const auto& [wire, member] : kFields)
        if (name == QLatin1String(wire))
            return &(this->*member);
    return nullptr;
}

std::vector<TEnterpriseInfo> ReadEnterprises(const TXMLTag& reply)
{
    std::vector<TEnterpriseInfo> entries;
    TXMLTagList items = reply.QueryXPTags(QStringLiteral("/iq/query/item"));
    // Decided once for the whole reply: a single legacy item is enough for the data form not to be
    // looked at.
    const bool dataForm = items.IsEmpty();
    if (dataForm)
        items = reply.QueryXPTags(QStringLiteral("//x[@xmlns=\"jabber:x:data\"]/item"));
    for (const TXMLTag* item : items) {
        // Every item adds an entry, even one without a known field. The reference is used only
        // within this pass, because the next emplace_back may move the vector's storage.
        TEnterpriseInfo& entry = entries.emplace_back();
        if (dataForm) {
            // The name comes from the "var" attribute and the text from the "value" child; if a
            // name occurs twice, the later value stays.
            for (const TXMLTag* field : item->QueryTags(QStringLiteral("field")))
                if (QString* member = entry.Field(field->GetAttribute(QStringLiteral("var"))))
                    *member = field->GetBasicText(QStringLiteral("value"));
            continue;
        }
        entry.jid = item->GetAttribute(QStringLiteral("jid"));
        for (const TXMLTag* child : item->ChildTags()) {
            const QString name = child->GetName();
            // The jid was taken from the item's attribute; skipping these children keeps them from
            // overwriting it, as Field would map both names to that member.
            if (name == QStringLiteral("jid") || name == QStringLiteral("jid-single"))
                continue;
            if (QString* member = entry.Field(name))
                *member = child->Data();
        }
    }
    return entries;
}

// For the server "example.org" this gives "ent.example.org".
QString EnterpriseDirectoryJid(const QString& server)
{
    return kEnterpriseDirectoryPrefix + server;
}

const QStringList& ProvinceChoices()
{
    // Built at the first call and then shared; callers get a reference to the one list.
    static const QStringList kProvinces = {
        QStringLiteral("请选择企业所在地区"), QStringLiteral("安徽"), QStringLiteral("北京"), QStringLiteral("福建"),
        QStringLiteral("甘肃"), QStringLiteral("广东"), QStringLiteral("广西"), QStringLiteral("贵州"), QStringLiteral("海南"),
        QStringLiteral("河北"), QStringLiteral("河南"), QStringLiteral("黑龙江"), QStringLiteral("湖北"), QStringLiteral("湖南"),
        QStringLiteral("吉林"), QStringLiteral("江苏"), QStringLiteral("江西"), QStringLiteral("辽宁"), QStringLiteral("内蒙古"),
        QStringLiteral("宁夏"), QStringLiteral("青海"), QStringLiteral("山东"), QStringLiteral("山西"), QStringLiteral("陕西"),
        QStringLiteral("上海"), QStringLiteral("四川"), QStringLiteral("天津"), QStringLiteral("新疆"), QStringLiteral("西藏"),
        QStringLiteral("云南"), QStringLiteral("浙江"), QStringLiteral("重庆"), QStringLiteral("其它国家或地区")};
    return kProvinces;
}

const QStringList& ModeChoices()
{
    static const QStringList kModes = {QStringLiteral("请选择企业的经营模式"), QStringLiteral("生产型"), QStringLiteral("贸易型"),
                                       QStringLiteral("服务型"), QStringLiteral("政府或其他机构")};
    return kModes;
}
