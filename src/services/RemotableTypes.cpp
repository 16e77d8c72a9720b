/*
 * Converts the service's entities to and from trees of SOAP values. The part shared by all
 * entities is written and read by one pair of helpers, and each conversion adds its own fields
 * after it. Writing fixes the field order, while reading looks fields up by name, so a new field
 * must be added on both sides under the same name.
 */
#include "RemotableTypes.h"

namespace {

void appendSimple(SoapValue& out, const SimpleServiceEntity& e)
{
    out.fields.push_back(SoapValue::String(QStringLiteral("errCode"), e.errCode));
    out.fields.push_back(SoapValue::String(QStringLiteral("errMsg"), e.errMsg));
    // Written even when there are no properties, as an array of size 0. The size in the array type
    // has to equal the number of items pushed below: two properties give
    // "ns2:ExtendedProperty[2]".
    SoapValue props{QStringLiteral("props"), QStringLiteral("SOAP-ENC:Array"), {}, false, {},
                    QStringLiteral("ns2:ExtendedProperty[%1]").arg(e.props.size())};
    for (const ExtendedProperty& p : e.props) {
        SoapValue item{QStringLiteral("item"), QStringLiteral("ns2:ExtendedProperty"), {}, false, {}, {}};
        item.fields.push_back(SoapValue::String(QStringLiteral("name"), p.name));
        item.fields.push_back(SoapValue::String(QStringLiteral("value"), p.value));
        props.fields.push_back(std::move(item));
    }
    out.fields.push_back(std::move(props));
}

void readSimple(const SoapValue& in, SimpleServiceEntity& e)
{
    e.errCode = in.FieldText(QStringLiteral("errCode"));
    e.errMsg = in.FieldText(QStringLiteral("errMsg"));
    // Properties are appended without clearing the list, so pass a fresh entity or the old ones
    // remain in front. Every child of props is taken, whatever its element name.
    if (const SoapValue* props = in.Field(QStringLiteral("props")))
        for (const SoapValue& item : props->fields)
            e.props.push_back({item.FieldText(QStringLiteral("name")), item.FieldText(QStringLiteral("value"))});
}

} // namespace

// Makes the file-local helper available to entity types converted elsewhere.
void AppendSimpleEntity(SoapValue& out, const SimpleServiceEntity& entity)
{
    appendSimple(out, entity);
}

void ReadSimpleEntity(const SoapValue& in, SimpleServiceEntity& entity)
{
    readSimple(in, entity);
}

QString SimpleServiceEntity::GetPropValue(const QString& name) const
{
    for (const ExtendedProperty& p : props)
        if (p.name == name)
            return p.value;
    return {};
}

void SimpleServiceEntity::SetPropValue(const QString& name, const QString& value)
{
    // GetPropValue also stops at the first match, so a value set here is the one read back even if
    // the service sent the name twice.
    for (ExtendedProperty& p : props) {
        if (p.name == name) {
            p.value = value;
            return;
        }
    }
    props.push_back({name, value});
}

SoapValue ToSoap(const Principal& principal, const QString& name)
{
    SoapValue v{name, QStringLiteral("ns2:Principal"), {}, false, {}, {}};
    // The shared fields go first, ahead of the type's own, which keeps the declared order on the
    // wire.
    appendSimple(v, principal);
    v.fields.push_back(SoapValue::String(QStringLiteral("PID"), principal.PID));
    v.fields.push_back(SoapValue::String(QStringLiteral("email"), principal.email));
    v.fields.push_back(SoapValue::String(QStringLiteral("loginName"), principal.loginName));
    v.fields.push_back(SoapValue::String(QStringLiteral("password"), principal.password));
    v.fields.push_back(SoapValue::String(QStringLiteral("loginParam"), principal.loginParam));
    return v;
}

SoapValue ToSoap(const CustomEntity& entity, const QString& name)
{
    SoapValue v{name, QStringLiteral("ns2:CustomEntity"), {}, false, {}, {}};
    appendSimple(v, entity);
    // Base64 is plain ASCII, so the Latin-1 step loses nothing: the bytes 1, 2, 3 become "AQID".
    v.fields.push_back({QStringLiteral("content"), QStringLiteral("xsd:base64Binary"),
                        QString::fromLatin1(entity.content.toBase64()), false, {}, {}});
    return v;
}

CustomEntity CustomEntityFromSoap(const SoapValue& value)
{
    CustomEntity e;
    readSimple(value, e);
    // fromBase64 skips characters outside its alphabet by default, so line breaks in the content
    // do no harm.
    e.content = QByteArray::fromBase64(value.FieldText(QStringLiteral("content")).toLatin1());
    return e;
}

// Mirrors the Principal overload of ToSoap field by field.
Principal PrincipalFromSoap(const SoapValue& value)
{
    Principal p;
    readSimple(value, p);
    p.PID = value.FieldText(QStringLiteral("PID"));
    p.email = value.FieldText(QStringLiteral("email"));
    p.loginName = value.FieldText(QStringLiteral("loginName"));
    p.password = value.FieldText(QStringLiteral("password"));
    p.loginParam = value.FieldText(QStringLiteral("loginParam"));
    return p;
}
