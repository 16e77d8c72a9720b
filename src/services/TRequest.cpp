/*
 * Holds the item groups and parameters of a message body and copies a group's text values into the
 * properties of a QObject. Writing goes through GroupNamed, which makes a missing group; reading
 * goes through FindGroup, which leaves the list alone and gives null. Group and property names
 * match without regard to case, while parameter names match exactly, by their GBK bytes.
 * ReadItemObject looks up each item in the object's meta-object and converts its text by the type
 * declared there.
 */
#include "TRequest.h"

#include "Figure.h"
#include "GbkCodec.h"

#include <QMetaProperty>
#include <QObject>

const TItemProperty* TItemGroup::Find(const QString& name) const
{
    for (const TItemProperty& p : Properties)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TItemGroup* TRequest::FindGroup(const QString& name) const
{
    for (const TItemGroup& g : Items)
        if (g.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &g;
    return nullptr;
}

// The reference points into Items, so it holds only until another group is added: push_back may
// move the elements.
TItemGroup& TRequest::GroupNamed(const QString& name)
{
    for (TItemGroup& g : Items)
        if (g.Name.compare(name, Qt::CaseInsensitive) == 0)
            return g;
    Items.push_back({name, {}});
    return Items.back();
}

void TRequest::AddItemProperty(const QString& group, const QString& name, const QString& value)
{
    TItemProperty property;
    property.Name = name;
    property.Text = value;
    GroupNamed(group).Properties.push_back(std::move(property));
}

void TRequest::SetParam(const QString& name, const QString& value)
{
    Params[gbk::Encode(name)] = value;
}

QString TRequest::GetParam(const QString& name) const
{
    const auto it = Params.find(gbk::Encode(name));
    return it == Params.end() ? QString() : it->second;
}

namespace {

// The text conversion of a property's type; false when the text does not convert.
bool convert(const QString& text, QMetaType type, QVariant& out)
{
    bool ok = true;
    switch (type.id()) {
    case QMetaType::QString:
        out = text;
        return true;
    case QMetaType::Bool: {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            out = true;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            out = false;
        else
            ok = false;
        return ok;
    }
    // Blanks around the number are dropped, so " 42 " gives 42; "4.5" fails and the property keeps
    // its value.
    case QMetaType::Int:
        out = text.trimmed().toInt(&ok);
        return ok;
    case QMetaType::LongLong:
        out = text.trimmed().toLongLong(&ok);
        return ok;
    case QMetaType::Double: {
        const std::optional<Figure> figure = Figure::Parse(text, Figure::Syntax{false, true});
        if (figure)
            out = figure->ToDouble();
        return figure.has_value();
    }
    default:
        return false;  // objects and lists are never set from text
    }
}

} // namespace

bool TRequest::ReadItemObject(const QString& group, QObject& object) const
{
    const TItemGroup* items = FindGroup(group);
    if (!items)
        return false;
    const QMetaObject* meta = object.metaObject();
    // Items are applied in list order: of two with the same name, the last that converts stays.
    for (const TItemProperty& item : items->Properties) {
        const QString name = item.Name.trimmed();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (QString::fromLatin1(property.name()).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            QVariant value;
            if (property.isWritable() && convert(item.GetValue(), property.metaType(), value))
                property.write(&object, value);
            // One name sets at most one property: the first match ends the search, even when it is
            // read-only or the text did not convert.
            break;
        }
    }
    return true;
}
