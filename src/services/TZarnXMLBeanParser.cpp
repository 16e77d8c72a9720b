/*
 * Converts between a TZarnCommonXmlBean and its XML text. WriteBean builds a node tree with a head
 * (service and user) and a body (request and response), then encodes it as GBK. ParseBean goes the
 * other way: DecodeText turns the bytes into characters, the tree is parsed, and the fields, lists
 * and parts are read from it. The service and user are read twice, once into named fields and once
 * into general lists, so elements without a field of their own are kept as well. All functions are
 * static and keep no state between calls.
 */
#include "TZarnXMLBeanParser.h"

#include "BeanXmlNode.h"
#include "GbkCodec.h"
#include "TZarnException.h"
#include "XmlTextEncoding.h"

#include <algorithm>

namespace {

// Attributes, then the value-list extras: an extra named like an existing
// child replaces that child's text instead of adding a second one.
void writeExtras(BeanXmlNode& header, const TCommonNodeObject& node)
{
    for (const TZarnNameValue& a : node.Attributes())
        header.setAttribute(a.Name, a.Value);
    for (const TZarnNameValue& v : node.Values()) {
        // A value without a name cannot become an element, so it is left out.
        if (v.Name.trimmed().isEmpty())
            continue;
        // This matters for a bean that was parsed before: readLists also put "handler" and the
        // other fixed fields into the value list. Replacing the text keeps one element per name,
        // and the text from the list wins over the field.
        if (BeanXmlNode* existing = header.child(v.Name))
            existing->setText(v.Value);
        else
            header.append(v.Name, v.Value);
    }
}

void writePart(BeanXmlNode& body, const TRequest& part, const QString& name)
{
    // Raw XML takes precedence: when it is set, the items and parameters of the part are not
    // written.
    if (!part.RawXml.isEmpty()) {
        // The wrapper gives the raw text a single root element. Two sibling elements a and b,
        // which are no document by themselves, parse as the children of one "request" element.
        const QString wrapped = QLatin1Char('<') + name + QLatin1Char('>') + part.RawXml + QStringLiteral("</") +
                                name + QLatin1Char('>');
        std::unique_ptr<BeanXmlNode> raw = BeanXmlNode::parse(wrapped);
        if (!raw)
            throw TZarnException(QStringLiteral("The raw XML of the bean's %1 is not well-formed").arg(name));
        body.children.push_back(std::move(raw));
        return;
    }
    // The element is created only when there is something to put in it, so a part without raw XML,
    // items or parameters leaves no trace in the body.
    BeanXmlNode* element = nullptr;
    if (!part.Items.empty()) {
        element = &body.append(name);
        BeanXmlNode& items = element->append(QStringLiteral("items"));
        for (const TItemGroup& group : part.Items) {
            BeanXmlNode& item = items.append(QStringLiteral("item"));
            item.setAttribute(QStringLiteral("name"), group.Name);
            for (const TItemProperty& p : group.Properties) {
                BeanXmlNode& prop = item.append(QStringLiteral("prop"), p.Text);
                prop.setAttribute(QStringLiteral("name"), p.Name);
                // The stored Value decides whether the attribute appears, while the written text
                // comes from GetValue().
                if (!p.Value.isEmpty())
                    prop.setAttribute(QStringLiteral("value"), p.GetValue());
                if (!p.DataType.isEmpty())
                    prop.setAttribute(QStringLiteral("dataType"), p.DataType);
            }
        }
    }
    if (!part.Params.empty()) {
        // Items may already have created the element. The parameters then join it as siblings of
        // "items", so that the part is not written twice.
        if (!element)
            element = &body.append(name);
        // Parameter keys are held as GBK bytes and become characters here, as an element name
        // needs them.
        for (const auto& [key, value] : part.Params)
            element->append(gbk::Decode(key), value);
    }
}

QString childText(const BeanXmlNode& parent, const QString& name)
{
    // A missing child and an empty one give the same result, an empty string, so callers cannot
    // tell them apart.
    const BeanXmlNode* child = parent.child(name);
    return child ? child->textContent() : QString();
}

void readLists(const BeanXmlNode& header, TCommonNodeObject& node)
{
    for (const auto& [name, value] : header.attributes)
        node.AddAttribute(name, value);
    // Children that ParseBean has already read into fields are added here too. Text standing
    // directly in the element is listed under the name "#text".
    for (const auto& child : header.children)
        node.AddValue(child->isText() ? QStringLiteral("#text") : child->name, child->textContent());
}

void readPart(const BeanXmlNode* element, TRequest& part)
{
    // A null element is accepted and leaves the part as it is, so ParseBean can pass the result of
    // a child lookup on unchecked.
    if (!element)
        return;
    for (const auto& child : element->children) {
        // The "items" element has a structure of its own and is read below; as a parameter it
        // would be flattened into one text.
        if (child->name == QLatin1String("items"))
            continue;
        part.SetParam(child->isText() ? QStringLiteral("#text") : child->name, child->textContent());
    }
    const BeanXmlNode* items = element->child(QStringLiteral("items"));
    if (!items)
        return;
    int position = 0;
    for (const auto& item : items->children) {
        if (item->name != QLatin1String("item"))
            continue;
        QString name = item->attribute(QStringLiteral("name"));
        // An item without a name is called by its position among the item elements, counted from 0
        // and including the named ones. For the items "a", unnamed and "c" the groups become "a",
        // "1" and "c".
        if (name.isEmpty())
            name = QString::number(position);
        ++position;
        TItemGroup group{name, {}};
        for (const auto& prop : item->children) {
            if (prop->name != QLatin1String("prop"))
                continue;
            // Missing attributes are not treated as an error: the property is kept with whatever
            // the element does provide.
            TItemProperty p;
            p.Name = prop->attribute(QStringLiteral("name"));
            p.Value = prop->attribute(QStringLiteral("value"));
            p.DataType = prop->attribute(QStringLiteral("dataType"));
            p.Text = prop->textContent();
            group.Properties.push_back(std::move(p));
        }
        part.Items.push_back(std::move(group));
    }
}

// gbk::Decode keeps a byte that starts no GBK character as one of these.
bool hasUndecodedBytes(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
}

} // namespace

std::optional<QString> TZarnXMLBeanParser::DecodeText(const QByteArray& text)
{
    QString decoded;
    // Text goes through xmltext when it declares an encoding or starts with the UTF-8 byte order
    // mark. Without either it is taken as GBK, which matches WriteBean, whose declaration names no
    // encoding.
    if (!xmltext::DeclaredEncodingName(text) && !text.startsWith("\xEF\xBB\xBF")) {
        decoded = gbk::Decode(text);
    } else {
        xmltext::DecodedText read = xmltext::Decode(text);
        // Any reported problem drops the whole text; a partly decoded bean is never handed on.
        if (!read.Problem.isEmpty())
            return std::nullopt;
        decoded = std::move(read.Text);
    }
    if (hasUndecodedBytes(decoded))
        return std::nullopt;
    return decoded;
}

QByteArray TZarnXMLBeanParser::EncodeText(const QString& text)
{
    // A declaration is ASCII and near the start.
    const std::optional<QByteArray> declared = xmltext::DeclaredEncodingName(text.left(1024).toUtf8());
    if (declared && xmltext::EncodingNamed(*declared) == xmltext::Encoding::Utf8)
        return text.toUtf8();
    // Text that declares no encoding, or one other than UTF-8, ends up here.
    return gbk::Encode(text);
}

QByteArray TZarnXMLBeanParser::WriteBean(const TZarnCommonXmlBean& bean)
{
    BeanXmlNode root;
    root.name = QStringLiteral("root");
    root.setAttribute(QStringLiteral("identity"), QString());
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // The references stay valid while more nodes are appended, because a node holds its children
    // through unique_ptr and growing the list does not move the nodes themselves.
    BeanXmlNode& head = root.append(QStringLiteral("head"));
    BeanXmlNode& body = root.append(QStringLiteral("body"));

    const TService& s = bean.Service;
    BeanXmlNode& service = head.append(QStringLiteral("service"));
    service.append(QStringLiteral("handler"), s.Handler);
    service.append(QStringLiteral("handleTime"), s.HandleTime);
    service.append(QStringLiteral("action"), s.Action);
    service.append(QStringLiteral("replyCode"), s.ReplyCode);
    service.append(QStringLiteral("replyMessage"), s.ReplyMessage);
    // The flag travels as the words "true" and "false", not as a digit.
    service.append(QStringLiteral("synchronize"), s.Synchronize ? QStringLiteral("true") : QStringLiteral("false"));
    // The extras must come after the fixed fields: only then does writeExtras find a field of the
    // same name and replace its text. The other way round the element would appear twice.
    writeExtras(service, s);

    const TUser& u = bean.User;
    BeanXmlNode& user = head.append(QStringLiteral("user"));
    const std::pair<const char*, const QString*> userFields[] = {
        {"userId", &u.UserId},     {"loginName", &u.LoginName},
        {"loginType", &u.LoginType}, {"password", &u.Password},
        {"encryptedPassword", &u.EncryptedPassword}, {"userType", &u.UserType}};
    // Empty user fields are left out altogether, while the service fields above are written even
    // when empty.
    for (const auto& [name, value] : userFields)
        if (!value->isEmpty())
            user.append(QLatin1String(name), *value);
    writeExtras(user, u);

    // A malformed raw part makes this throw, so no half-written text is returned.
    writePart(body, bean.Request, QStringLiteral("request"));
    writePart(body, bean.Response, QStringLiteral("response"));

    // The declaration carries no encoding: the bytes are GBK, and characters
    // GBK cannot hold travel as character references.
    return gbk::Encode(QStringLiteral("<?xml version=\"1.0\"?>") + root.toXml(), gbk::Unmappable::CharacterReference);
}

std::unique_ptr<TZarnCommonXmlBean> TZarnXMLBeanParser::ParseBean(const QByteArray& text)
{
    const std::optional<QString> decoded = DecodeText(text);
    if (!decoded)
        return nullptr;
    const std::unique_ptr<BeanXmlNode> root = BeanXmlNode::parse(*decoded);
    if (!root)
        return nullptr;
    // Only "head" is required. A missing service, user or body leaves that section of the bean as
    // it was constructed.
    const BeanXmlNode* head = root->child(QStringLiteral("head"));
    if (!head)
        return nullptr;
    auto bean = std::make_unique<TZarnCommonXmlBean>();

    if (const BeanXmlNode* service = head->child(QStringLiteral("service"))) {
        TService& s = bean->Service;
        s.Handler = childText(*service, QStringLiteral("handler"));
        s.HandleTime = childText(*service, QStringLiteral("handleTime"));
        s.ReplyCode = childText(*service, QStringLiteral("replyCode"));
        s.ReplyMessage = childText(*service, QStringLiteral("replyMsg"));
        s.LastGetTime = childText(*service, QStringLiteral("lastGetTime"));
        // Comes after the named fields and does not alter them; it fills the attribute and value
        // lists of the same object.
        readLists(*service, s);
    }
    if (const BeanXmlNode* user = head->child(QStringLiteral("user"))) {
        TUser& u = bean->User;
        u.UserId = childText(*user, QStringLiteral("userId"));
        u.LoginName = childText(*user, QStringLiteral("loginName"));
        u.LoginType = childText(*user, QStringLiteral("loginType"));
        u.Password = childText(*user, QStringLiteral("password"));
        u.UserType = childText(*user, QStringLiteral("userType"));
        u.EncryptedPassword = childText(*user, QStringLiteral("encryptedPassword"));
        readLists(*user, u);
    }
    if (const BeanXmlNode* body = root->child(QStringLiteral("body"))) {
        readPart(body->child(QStringLiteral("request")), bean->Request);
        readPart(body->child(QStringLiteral("response")), bean->Response);
    }
    return bean;
}
