#pragma once

#include <QString>
#include <vector>

// One value of a SOAP 1.1 RPC call in the SOAP encoding: a simple value with
// its xsi type, a struct of named fields, or an encoded array.
struct SoapValue {
    QString name;
    QString xsiType;    // "xsd:string", "ns2:Principal", ...
    QString text;       // of a simple value
    bool isNull = false;
    std::vector<SoapValue> fields;  // of a struct or array
    QString arrayType;  // "ns2:ExtendedProperty[2]" for an array

    static SoapValue String(const QString& name, const QString& value)
    {
        return {name, QStringLiteral("xsd:string"), value, false, {}, {}};
    }
    // The first field of that name, else null.
    const SoapValue* Field(const QString& fieldName) const
    {
        for (const SoapValue& f : fields)
            if (f.name == fieldName)
                return &f;
        return nullptr;
    }
    QString FieldText(const QString& fieldName) const
    {
        const SoapValue* f = Field(fieldName);
        return f ? f->text : QString();
    }
};
