/*
 * Talks to the update service through XML beans: it builds a request, has it sent and turns the
 * answer into plain entities. Both getters go through newUpdateBean and callSupport, and only an
 * answer with reply code "0" gets on to the static readers. These look up property groups by name
 * and copy their values with GroupReader, so an absent property leaves the entity's default in
 * place. Nothing is kept between calls, as each makes its own bean and invoker. A failed call
 * gives an empty optional, but GetPackageContent throws on a network failure and ReadUpdateEntity
 * on a malformed version.
 */
#include "TZarnUpdateCoreServiceProxy.h"

#include "Base64.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnException.h"
#include "TZarnSytemConfig.h"
#include "TZarnXMLBeanServiceInvoker.h"

namespace {

// An XML schema dateTime; a text that does not parse gives an invalid one.
QDateTime xmlDateTime(const QString& text)
{
    // The form with milliseconds is tried first, then the one in whole seconds. Blanks around the
    // text are dropped for both.
    QDateTime result = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!result.isValid())
        result = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return result;
}

// Reads the properties of one group by name without regard to case; a value
// that does not convert leaves the field as it was.
class GroupReader {
public:
    // Keeps only a reference to the group, so a reader must not outlive the bean that holds it.
    // The readers made here are used up while the reply is still alive.
    explicit GroupReader(const TItemGroup& group) : group_(group) {}

    // Takes the text as it stands, blanks included. A property that is present but empty does
    // overwrite the field; only an absent one leaves it alone.
    void text(const char* name, QString& field) const
    {
        if (const TItemProperty* p = group_.Find(QLatin1String(name)))
            field = p->Text;
    }
    template <typename Int>
    void number(const char* name, Int& field) const
    {
        const TItemProperty* p = group_.Find(QLatin1String(name));
        if (!p)
            return;
        bool ok = false;
        // Blanks around the digits are accepted: " 12 " gives 12, while "", "abc" and "12.5" do
        // not convert and keep the earlier value.
        const qlonglong value = p->Text.trimmed().toLongLong(&ok);
        if (ok)
            field = Int(value);
    }
    void flag(const char* name, bool& field) const
    {
        const TItemProperty* p = group_.Find(QLatin1String(name));
        if (!p)
            return;
        // "TRUE" and "1" set the flag, "False" and "0" clear it. Any other word, such as "yes",
        // changes nothing, so the entity's default decides.
        const QString value = p->Text.trimmed();
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1"))
            field = true;
        else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0"))
            field = false;
    }
    // A property that is present sets the field even when its text does not parse; the field is
    // then an invalid QDateTime. Only an absent property keeps the earlier value.
    void date(const char* name, QDateTime& field) const
    {
        if (const TItemProperty* p = group_.Find(QLatin1String(name)))
            field = xmlDateTime(p->Text);
    }

private:
    const TItemGroup& group_;
};

// No property is required: what the group lacks keeps PackageVersion's default and raises no
// error. The values are not judged here; the engine's DownloadPackage checks packageName and
// fileName before it builds a path from them.
PackageVersion readPackage(const GroupReader& r)
{
    PackageVersion p;
    r.number("versionId", p.versionId);
    r.text("mainVersion", p.mainVersion);
    r.text("packageName", p.packageName);
    r.text("displayName", p.displayName);
    r.text("packageType", p.packageType);
    r.text("versionNo", p.versionNo);
    r.text("buildNo", p.buildNo);
    r.number("dependVersion", p.dependVersion);
    r.text("fileUrl", p.fileUrl);
    r.text("fileName", p.fileName);
    r.number("fileSize", p.fileSize);
    r.text("fileMD5", p.fileMD5);
    r.text("localPath", p.localPath);
    r.text("compressMode", p.compressMode);
    r.number("downloadMode", p.downloadMode);
    r.text("summary", p.summary);
    r.flag("needRestart", p.needRestart);
    r.number("version", p.version);
    r.text("shellCommand", p.shellCommand);
    r.text("sqlCommand", p.sqlCommand);
    r.flag("deleted", p.deleted);
    r.flag("updateOnly", p.updateOnly);
    r.date("createDate", p.createDate);
    r.date("deployDate", p.deployDate);
    return p;
}

// The defaults of ZarnModuleEntity decide what a property left out by the service means, so
// changing a default there changes how short replies are understood.
ZarnModuleEntity readModule(const GroupReader& r)
{
    ZarnModuleEntity m;
    r.text("moduleName", m.moduleName);
    r.text("category", m.category);
    r.text("displayName", m.displayName);
    r.text("description", m.description);
    r.number("index", m.index);
    r.number("imageIndex", m.imageIndex);
    r.text("url", m.url);
    r.number("startupIndex", m.startupIndex);
    r.number("moduleType", m.moduleType);
    r.text("extProps", m.extProps);
    r.text("bizCategory", m.bizCategory);
    r.number("formTypeId", m.formTypeId);
    r.number("toolBarIndex", m.toolBarIndex);
    r.text("visibleFilter", m.visibleFilter);
    r.text("enableFilter", m.enableFilter);
    r.number("actionType", m.actionType);
    r.text("frameClassName", m.frameClassName);
    r.flag("frameCanShare", m.frameCanShare);
    r.text("group", m.group);
    r.number("version", m.version);
    r.flag("active", m.active);
    r.flag("deleted", m.deleted);
    return m;
}

// A field added to the entity stays at its default until it is read here under the property name
// the service uses; upper and lower case do not matter.
ZarnCategoryEntity readCategory(const GroupReader& r)
{
    ZarnCategoryEntity c;
    r.text("categoryName", c.categoryName);
    r.text("displayName", c.displayName);
    r.text("description", c.description);
    r.text("parentCategory", c.parentCategory);
    r.number("level", c.level);
    r.number("categoryType", c.categoryType);
    r.number("index", c.index);
    r.number("imageIndex", c.imageIndex);
    r.number("imageIndex2", c.imageIndex2);
    r.number("menuIndex", c.menuIndex);
    r.number("menuLevel", c.menuLevel);
    r.text("menuCaption", c.menuCaption);
    r.text("visibleFilter", c.visibleFilter);
    r.text("enableFilter", c.enableFilter);
    r.number("version", c.version);
    r.flag("deleted", c.deleted);
    return c;
}

// Groups "<prefix>0", "<prefix>1", ... until the first missing one.
template <typename Entity, typename Read>
std::vector<Entity> readSeries(const TZarnCommonXmlBean& reply, const char* prefix, Read read)
{
    std::vector<Entity> result;
    // The numbering must start at 0 and have no gaps. With groups 0, 1 and 3 the loop stops at the
    // missing 2 and gives two entities; 3 is not read.
    for (int n = 0; n < TZarnUpdateCoreServiceProxy::kMaxGroups; ++n) {
        const TItemGroup* group = reply.Response.FindGroup(QLatin1String(prefix) + QString::number(n));
        if (!group)
            break;
        // FindGroup returns a pointer into the reply, and the reader passed on is a temporary, so
        // `read` has to return an entity that owns its values.
        result.push_back(read(GroupReader(*group)));
    }
    return result;
}

// Both requests share this service header and differ only in the action name and the items the
// caller adds to the bean afterwards.
std::unique_ptr<TZarnCommonXmlBean> newUpdateBean(const char* action)
{
    auto bean = std::make_unique<TZarnCommonXmlBean>();
    bean->Service.Handler = QLatin1String(TZarnUpdateCoreServiceProxy::kServiceName);
    bean->Service.Action = QLatin1String(action);
    bean->Service.Synchronize = true;
    return bean;
}

// The reply when the call succeeded with reply code "0", else null.
// `networkReason`, when given, gets why the exchange itself failed (empty
// when it did not); `timeoutMs` bounds the wait for the answer when above 0.
std::unique_ptr<TZarnCommonXmlBean> callSupport(const TZarnCommonXmlBean& request, bool* reached = nullptr,
                                                QString* networkReason = nullptr, int timeoutMs = 0)
{
    TZarnXMLBeanServiceInvoker invoker;
    // Without a configuration object the invoker keeps the base URL it was built with.
    if (const TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        invoker.SetBaseURL(config->Text(ConfigKey::SupportServiceURL));
    if (timeoutMs > 0)
        invoker.TimeoutMs = timeoutMs;
    const bool ok = invoker.Call(request, false);
    // Written on every call, so that a reason left in the caller's string by an earlier exchange
    // cannot be taken for one of this call.
    if (networkReason)
        *networkReason = invoker.Status == bcsNetworkFailure ? invoker.NetworkReason : QString();
    // A service that answers with an error was still reached. This is settled before the reply
    // code is looked at, so a reply refused with a code other than "0" also counts as reached,
    // though the result is null.
    if (reached)
        *reached = ok || invoker.Status == bcsServiceError;
    if (!ok)
        return nullptr;
    // The reply is taken out of the invoker because the invoker ends with this function while the
    // caller goes on reading the bean.
    std::unique_ptr<TZarnCommonXmlBean> reply = invoker.TakeResponseBean();
    if (!reply || reply->Service.ReplyCode != QLatin1String("0"))
        return nullptr;
    return reply;
}

} // namespace

// Also usable on a reply that did not come through callSupport: the code and message are copied
// whatever they are, and a missing "UpdateEntity" group just leaves the head fields at their
// defaults.
UpdateEntity TZarnUpdateCoreServiceProxy::ReadUpdateEntity(const TZarnCommonXmlBean& reply)
{
    UpdateEntity entity;
    entity.errCode = reply.Service.ReplyCode;
    entity.errMsg = reply.Service.ReplyMessage;
    if (const TItemGroup* group = reply.Response.FindGroup(QStringLiteral("UpdateEntity"))) {
        const GroupReader r(*group);
        r.text("mainVersionName", entity.mainVersionName);
        r.text("description", entity.description);
        r.date("lastUpdateDate", entity.lastUpdateDate);
        // Read more strictly than the other numbers because Apply compares it with the stored
        // version and then stores it. An absent property keeps the default, but text such as "12a"
        // throws instead of passing for a version.
        if (const TItemProperty* p = group->Find(QStringLiteral("currentVersion"))) {
            bool ok = false;
            entity.currentVersion = p->Text.trimmed().toLongLong(&ok);
            if (!ok)
                throw TZarnException(QStringLiteral("'%1' is not a valid integer value").arg(p->Text));
        }
    }
    // The three lists are groups of the response itself, not parts of "UpdateEntity", so they are
    // read even when that group is absent.
    entity.packageVersions = readSeries<PackageVersion>(reply, "PackageVersion_", readPackage);
    entity.moduleVersions = readSeries<ZarnModuleEntity>(reply, "ZarnModule_", readModule);
    entity.categoryVersions = readSeries<ZarnCategoryEntity>(reply, "ZarnCategory_", readCategory);
    return entity;
}

PackageContentEntity TZarnUpdateCoreServiceProxy::ReadPackageContent(const TZarnCommonXmlBean& reply)
{
    PackageContentEntity entity;
    // Each value is found under a group and a property of the same name. A missing one leaves its
    // field at the default, and the content travels as Base64 text.
    if (const TItemProperty* p = reply.GetResponseItem(QStringLiteral("packageMD5"), QStringLiteral("packageMD5")))
        entity.packageMD5 = p->Text;
    if (const TItemProperty* p =
            reply.GetResponseItem(QStringLiteral("packageContent"), QStringLiteral("packageContent")))
        entity.packageContent = DecodeBase64(p->Text.toLatin1());
    return entity;
}

std::optional<UpdateEntity> TZarnUpdateCoreServiceProxy::GetRecentUpdate(const Principal* principal,
                                                                         const QString& mainVersionName,
                                                                         qint64 currentVersion,
                                                                         CallStatus* status) const
{
    const auto bean = newUpdateBean("getRecentUpdate");
    // A null principal is allowed: the request then carries no "Principal" group at all, rather
    // than one with empty values.
    if (principal) {
        const QString g = QStringLiteral("Principal");
        bean->Request.AddItemProperty(g, QStringLiteral("pID"), principal->PID);
        bean->Request.AddItemProperty(g, QStringLiteral("loginName"), principal->loginName);
        bean->Request.AddItemProperty(g, QStringLiteral("password"), principal->password);
        bean->Request.AddItemProperty(g, QStringLiteral("loginParam"), principal->loginParam);
        bean->Request.AddItemProperty(g, QStringLiteral("email"), principal->email);
    }
    bean->Request.AddItemProperty(QStringLiteral("params"), QStringLiteral("mainVersionName"), mainVersionName);
    bean->Request.AddItemProperty(QStringLiteral("params"), QStringLiteral("currentVersion"),
                                  QString::number(currentVersion));
    // An empty result alone does not say whether the service was silent or refused; a caller that
    // needs to know passes `status`. No timeout is given, so the invoker's own applies.
    const std::unique_ptr<TZarnCommonXmlBean> reply = callSupport(*bean, status ? &status->reached : nullptr);
    if (!reply)
        return std::nullopt;
    return ReadUpdateEntity(*reply);
}

std::optional<PackageContentEntity> TZarnUpdateCoreServiceProxy::GetPackageContent(qint64 versionId,
                                                                                   int timeoutMs) const
{
    const auto bean = newUpdateBean("getPackageContent");
    bean->Request.SetParam(QStringLiteral("versionId"), QString::number(versionId));
    QString networkReason;
    // The reason has to be looked at before the reply, since a null reply stands both for a failed
    // exchange and for a service that gave nothing.
    const std::unique_ptr<TZarnCommonXmlBean> reply = callSupport(*bean, nullptr, &networkReason, timeoutMs);
    // A cut or refused exchange is the network's fault, not a service that
    // had no content to give.
    if (!networkReason.isEmpty())
        throw TZarnException(networkReason);
    if (!reply)
        return std::nullopt;
    return ReadPackageContent(*reply);
}
