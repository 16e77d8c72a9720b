/*
 * Turns each account operation of the security service into one request bean, sends it, and hands
 * back either the reply bean or values read from it. An operation starts from NewSecurityBean,
 * fills the bean's user part, request parameters or item groups, and passes it to call, which
 * writes it out and returns a status with the reply. GetRegion and GetUserInfo check that status
 * and unpack the reply themselves. The other operations return the reply bean as it came, so their
 * caller must test it for null and judge its reply code. Nothing is kept from one operation to the
 * next.
 */
#include "TZarnOnlineUserHelper.h"

#include "TZarnException.h"
#include "TZarnXMLBeanParser.h"
#include "TZarnXMLBeanServiceInvoker.h"

namespace {

// A date travels as the date alone in the system's short date format.
QString dateText(const QDateTime& date)
{
    // An invalid date becomes empty text, so an unset birthday is still added as a property, only
    // without a value. The time of day is dropped: 1990-05-17 23:30 goes out as 1990-05-17.
    return date.isValid() ? date.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// An XML schema dateTime; the time and the zone are optional.
QDateTime parseXmlDateTime(const QString& text)
{
    // Each form is tried only when the one before gave an invalid value. Text that fits none of
    // them, empty text included, yields an invalid QDateTime and no exception, unlike the integer
    // fields read through decimal.
    QDateTime result = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODate);
    if (!result.isValid()) {
        // A bare date stands for local midnight, so 1990-05-17 becomes 1990-05-17 00:00 and
        // dateText gives the same day back.
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            result = QDateTime(date, QTime(0, 0));
    }
    return result;
}

// Reads base 10 with surrounding blanks ignored: " 42 " gives 42, while "4x", empty text and
// 2147483648, one past the qint32 range, raise TZarnException. The message quotes the text as
// received and names the field in `what`. Where a missing value is allowed, the caller has to test
// for empty text first, as ReadZarnUser does.
qint32 decimal(const QString& text, const char* what)
{
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok)
        throw TZarnException(QStringLiteral("'%1' is not a valid integer value (%2)").arg(text, QLatin1String(what)));
    return value;
}

} // namespace

// Only the service header is filled in here; the user part and the request stay as constructed,
// and each operation adds what its action needs before calling call. The caller owns the bean.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::NewSecurityBean(const QString& action)
{
    auto bean = std::make_unique<TZarnCommonXmlBean>();
    bean->Service.Handler = QLatin1String(kServiceName);
    bean->Service.Action = action;
    bean->Service.Synchronize = true;
    return bean;
}

// ReadZarnUser compares flags with this same lower-case "true", so both sides have to change
// together.
QString TZarnOnlineUserHelper::BoolToText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Every request gets an invoker of its own, so the status and the reply belong to this exchange
// alone.
TZarnOnlineUserHelper::CallResult TZarnOnlineUserHelper::call(const TZarnCommonXmlBean& request)
{
    // Written here rather than by the invoker, so that a request that cannot
    // be written raises its error instead of turning into a status.
    const QByteArray text = TZarnXMLBeanParser::WriteBean(request);
    TZarnXMLBeanServiceInvoker invoker;
    invoker.InvokeText(text, false);
    // Braced initialisers run from left to right, so the status is read before the reply is taken
    // out of the invoker. The reply may be null; the status then holds the reason.
    return {invoker.Status, invoker.TakeResponseBean()};
}

// Both values are sent as given, empty ones included. The status is dropped, so a null result says
// that no reply came but not why.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::FetchPassword(const QString& email,
                                                                         const QString& mobile) const
{
    const auto bean = NewSecurityBean(QStringLiteral("fetchPassword"));
    bean->Request.SetParam(QStringLiteral("userEmail"), email);
    bean->Request.SetParam(QStringLiteral("userMobile"), mobile);
    return call(*bean).reply;
}

// Makes one region from each item group of the response, in the order of the reply and whatever
// the group is called. An empty list stands for a failed call as well as for a reply without
// groups, so callers cannot tell the two apart. The decision rests on the status; the reply code
// is not consulted here, while GetUserInfo does test it.
std::vector<RegionEntity> TZarnOnlineUserHelper::GetRegion(const QString& rootRegionId) const
{
    const auto bean = NewSecurityBean(QStringLiteral("getRegion"));
    bean->Request.SetParam(QStringLiteral("rootRegionId"), rootRegionId);
    const CallResult result = call(*bean);
    std::vector<RegionEntity> regions;
    if (result.status != bcsSuccess || !result.reply)
        return regions;
    // A missing property gives an empty field and does not drop the region: a group with only ID
    // and NAME still yields an entry, with an empty code.
    const auto textOf = [](const TItemGroup& group, const char* name) {
        const TItemProperty* property = group.Find(QLatin1String(name));
        return property ? property->Text : QString();
    };
    // The three texts initialise RegionEntity by position, so their order here must follow its
    // own.
    for (const TItemGroup& group : result.reply->Response.Items)
        regions.push_back({textOf(group, "ID"), textOf(group, "CODE"), textOf(group, "NAME")});
    return regions;
}

// The credentials travel in the bean's user part, not as request parameters, and the password is
// passed on in the encrypted form the caller supplies.
std::optional<ZarnUser> TZarnOnlineUserHelper::GetUserInfo(const QString& loginName,
                                                           const QString& encryptedPassword) const
{
    const auto bean = NewSecurityBean(QStringLiteral("getUserInfo"));
    bean->User.LoginName = loginName;
    bean->User.EncryptedPassword = encryptedPassword;
    const CallResult result = call(*bean);
    // The pointer is tested before the reply code is read through it, so the order of these
    // conditions matters. The code is compared as text: "00" or an empty code gives no user, just
    // as "1" does.
    if (result.status != bcsSuccess || !result.reply || result.reply->Service.ReplyCode != QLatin1String("0"))
        return std::nullopt;
    return ReadZarnUser(*result.reply);
}

// Looks up each field by name in the first "ZarnUser" group. A missing property and an empty one
// both come out as empty text, so the result does not show which it was. It needs only a bean, not
// a call, and so works on any reply that carries this group.
ZarnUser TZarnOnlineUserHelper::ReadZarnUser(const TZarnCommonXmlBean& reply)
{
    const auto text = [&](const char* name) {
        const TItemProperty* property = reply.GetResponseItem(QStringLiteral("ZarnUser"), QLatin1String(name));
        return property ? property->Text : QString();
    };
    ZarnUser user;
    // The reply calls the id "geuserId", whereas AddModifyUserGroup sends it as "userId". Absent
    // or empty text leaves the default of ZarnUser in place; other text must be an integer or
    // decimal raises.
    if (const QString id = text("geuserId"); !id.isEmpty())
        user.userId = decimal(id, "geuserId");
    user.userName = text("userName");
    user.password = text("password");
    user.customerCode = text("customerCode");
    user.name = text("name");
    // Handled like the id: empty text keeps the default, and only text that is present but not a
    // number raises.
    if (const QString gender = text("gender"); !gender.isEmpty())
        user.gender = decimal(gender, "gender");
    user.birthday = parseXmlDateTime(text("birthday"));
    user.mobile = text("mobile");
    user.email = text("email");
    user.company = text("company");
    user.workPhone = text("workPhone");
    user.fax = text("fax");
    user.address = text("address");
    user.postCode = text("postCode");
    user.userType = text("userType");
    // Only the exact text "true" sets the flag; "True", "1" and a missing property all read as
    // false. The admin flag below follows the same rule.
    user.enabled = text("enabled") == QLatin1String("true");
    user.region = text("region");
    user.admin = text("isAdmin") == QLatin1String("true");
    user.taxNO = text("taxNO");
    user.ntaxNO = text("ntaxNO");
    return user;
}

// The principal's password goes unchanged into EncryptedPassword, so it must already be in
// encrypted form. The login type is sent as decimal text, 2 as "2". The outcome of the check is in
// the returned bean; a bean that is not null does not by itself mean that the login was accepted.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::LoginCheck(const Principal& principal,
                                                                      int loginType) const
{
    const auto bean = NewSecurityBean(QStringLiteral("loginCheck"));
    bean->User.LoginName = principal.loginName;
    bean->User.EncryptedPassword = principal.password;
    bean->User.LoginType = QString::number(loginType);
    return call(*bean).reply;
}

// The account is named by a request parameter, not through the bean's user part as in LoginCheck
// and GetUserInfo. Both passwords are passed on as supplied, with no comparison between them here.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::ModifyPassword(const QString& loginName,
                                                                          const QString& encryptedOldPassword,
                                                                          const QString& encryptedNewPassword) const
{
    const auto bean = NewSecurityBean(QStringLiteral("modifyPassword"));
    bean->Request.SetParam(QStringLiteral("loginName"), loginName);
    bean->Request.SetParam(QStringLiteral("encryptedOldLoginPassword"), encryptedOldPassword);
    bean->Request.SetParam(QStringLiteral("encryptedNewLoginPassword"), encryptedNewPassword);
    return call(*bean).reply;
}

// Writes the whole user, including the id, user name, company, region, admin flag and tax numbers
// that AddRegisterUserGroup leaves out. No field is skipped when empty, so a caller that wants to
// change one value should still pass a fully filled user; unset fields go out as empty text.
void TZarnOnlineUserHelper::AddModifyUserGroup(TRequest& request, const ZarnUser& u)
{
    const QString g = QStringLiteral("ZarnUser");
    request.AddItemProperty(g, QStringLiteral("userId"), QString::number(u.userId));
    request.AddItemProperty(g, QStringLiteral("userName"), u.userName);
    request.AddItemProperty(g, QStringLiteral("password"), u.password);
    request.AddItemProperty(g, QStringLiteral("customerCode"), u.customerCode);
    request.AddItemProperty(g, QStringLiteral("name"), u.name);
    request.AddItemProperty(g, QStringLiteral("gender"), QString::number(u.gender));
    request.AddItemProperty(g, QStringLiteral("birthday"), dateText(u.birthday));
    request.AddItemProperty(g, QStringLiteral("mobile"), u.mobile);
    request.AddItemProperty(g, QStringLiteral("email"), u.email);
    request.AddItemProperty(g, QStringLiteral("company"), u.company);
    request.AddItemProperty(g, QStringLiteral("workPhone"), u.workPhone);
    request.AddItemProperty(g, QStringLiteral("fax"), u.fax);
    request.AddItemProperty(g, QStringLiteral("address"), u.address);
    request.AddItemProperty(g, QStringLiteral("postCode"), u.postCode);
    request.AddItemProperty(g, QStringLiteral("userType"), u.userType);
    request.AddItemProperty(g, QStringLiteral("enabled"), BoolToText(u.enabled));
    request.AddItemProperty(g, QStringLiteral("region"), u.region);
    request.AddItemProperty(g, QStringLiteral("isAdmin"), BoolToText(u.admin));
    request.AddItemProperty(g, QStringLiteral("taxNO"), u.taxNO);
    request.AddItemProperty(g, QStringLiteral("ntaxNO"), u.ntaxNO);
}

// Uses the same group name as AddModifyUserGroup but a shorter set of properties, without a user
// id or user name. RegisterUser and AddCustomerGroups share it, so a property added here appears
// in both kinds of registration.
void TZarnOnlineUserHelper::AddRegisterUserGroup(TRequest& request, const ZarnUser& u)
{
    const QString g = QStringLiteral("ZarnUser");
    request.AddItemProperty(g, QStringLiteral("password"), u.password);
    request.AddItemProperty(g, QStringLiteral("customerCode"), u.customerCode);
    request.AddItemProperty(g, QStringLiteral("name"), u.name);
    request.AddItemProperty(g, QStringLiteral("gender"), QString::number(u.gender));
    request.AddItemProperty(g, QStringLiteral("birthday"), dateText(u.birthday));
    request.AddItemProperty(g, QStringLiteral("mobile"), u.mobile);
    request.AddItemProperty(g, QStringLiteral("email"), u.email);
    request.AddItemProperty(g, QStringLiteral("workPhone"), u.workPhone);
    request.AddItemProperty(g, QStringLiteral("fax"), u.fax);
    request.AddItemProperty(g, QStringLiteral("address"), u.address);
    request.AddItemProperty(g, QStringLiteral("postCode"), u.postCode);
    request.AddItemProperty(g, QStringLiteral("userType"), u.userType);
    request.AddItemProperty(g, QStringLiteral("enabled"), BoolToText(u.enabled));
}

// Adds the groups in a fixed order: the customer, its admin user, the external user and the
// superiors. Only the customer group is unconditional; the others appear when there is something
// to put in them.
void TZarnOnlineUserHelper::AddCustomerGroups(TRequest& request, const Customer& c,
                                              const ZarnExternalUser* externalUser)
{
    const QString g = QStringLiteral("Customer");
    // Each pair holds a property name and its text, and the loop below adds them in this order,
    // empty values included. A new customer property needs only a new row here.
    const std::pair<const char*, QString> fields[] = {
        {"customerID", c.customerID},
        {"customerCode", c.customerCode},
        {"customerName", c.customerName},
        {"customerEName", c.customerEName},
        {"customerShortName", c.customerShortName},
        {"customerDegreeCode", c.customerDegreeCode},
        {"industryId", c.industryId},
        {"regionId", c.regionId},
        {"zone", c.zone},
        {"customerTel", c.customerTel},
        {"customerFax", c.customerFax},
        {"customerEmail", c.customerEmail},
        {"customerAddress", c.customerAddress},
        {"customerPostcode", c.customerPostcode},
        {"customerMobile", c.customerMobile},
        {"customerWeb", c.customerWeb},
        {"taxNO", c.taxNO},
        {"ntaxNO", c.ntaxNO},
        {"property", c.property},
        {"customerWebLink", c.customerWebLink},
        {"priority", QString::number(c.priority)},
        {"adminUserId", QString::number(c.adminUserId)},
        {"useState", c.useState},
    };
    for (const auto& [name, value] : fields)
        request.AddItemProperty(g, QLatin1String(name), value);
    // Without an admin user no "ZarnUser" group is added at all, which differs from a group of
    // empty properties.
    if (c.adminUser)
        AddRegisterUserGroup(request, *c.adminUser);
    if (externalUser) {
        const QString e = QStringLiteral("ZarnExternalUser");
        request.AddItemProperty(e, QStringLiteral("zarnUserName"), externalUser->zarnUserName);
        request.AddItemProperty(e, QStringLiteral("userType"), externalUser->userType);
        request.AddItemProperty(e, QStringLiteral("userName"), externalUser->userName);
        request.AddItemProperty(e, QStringLiteral("password"), externalUser->password);
        request.AddItemProperty(e, QStringLiteral("regionId"), externalUser->regionId);
        request.AddItemProperty(e, QStringLiteral("userNameType"), externalUser->userNameType);
    }
    // Property names count from 1 while the list counts from 0: two superiors become "superiors1"
    // and "superiors2" in one group. An empty list adds nothing.
    for (qsizetype i = 0; i < c.superiors.size(); ++i)
        request.AddItemProperty(QStringLiteral("superiors"), QStringLiteral("superiors%1").arg(i + 1),
                                c.superiors[i]);
}

// `failure` is written only when there is no reply, so after a call that got one it still holds
// its earlier text. Test the returned pointer, not the string, to learn whether the exchange
// worked.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::ModifyUser(const ZarnUser& user, QString* failure) const
{
    const auto bean = NewSecurityBean(QStringLiteral("modifyUser"));
    AddModifyUserGroup(bean->Request, user);
    CallResult result = call(*bean);
    if (!result.reply && failure)
        *failure = TZarnXMLBeanServiceInvoker::StatusText(result.status);
    // A member of a local object is not moved implicitly and a unique_ptr cannot be copied, so the
    // move is spelled out and `result` cannot be const. The other operations take the reply from a
    // temporary and need no move.
    return std::move(result.reply);
}

// The null pointer makes AddCustomerGroups leave out the "ZarnExternalUser" group; the request is
// otherwise the same as that of RegisterCustomerEx.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::RegisterCustomer(const Customer& customer) const
{
    return RegisterCustomerEx(customer, nullptr);
}

// `externalUser` may be null and is used only while the request is being filled, before anything
// is sent.
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::RegisterCustomerEx(
    const Customer& customer, const ZarnExternalUser* externalUser) const
{
    const auto bean = NewSecurityBean(QStringLiteral("registerCustomer"));
    AddCustomerGroups(bean->Request, customer, externalUser);
    return call(*bean).reply;
}

// The administrator's address travels in a group of its own after the profile. Group and property
// names differ only in their first letter, "AdminUserEmail" against "adminUserEmail".
std::unique_ptr<TZarnCommonXmlBean> TZarnOnlineUserHelper::RegisterUser(const ZarnUser& profile,
                                                                        const QString& adminEmail) const
{
    const auto bean = NewSecurityBean(QStringLiteral("registerUser"));
    AddRegisterUserGroup(bean->Request, profile);
    bean->Request.AddItemProperty(QStringLiteral("AdminUserEmail"), QStringLiteral("adminUserEmail"), adminEmail);
    return call(*bean).reply;
}
