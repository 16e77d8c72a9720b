#pragma once

#include "TItemProperty.h"

#include <QMetaObject>
#include <QString>
#include <map>
#include <vector>

class QObject;

struct TItemGroup {
    QString Name;
    std::vector<TItemProperty> Properties;

    // The first property of that name (case-insensitive), else null.
    const TItemProperty* Find(const QString& name) const;
};

// A body part of a bean: item groups and parameters, or raw XML that replaces
// both when it is written.
class TRequest {
public:
    std::vector<TItemGroup> Items;
    // Keyed by the GBK bytes of the name: the byte order is the order written.
    std::map<QByteArray, QString> Params;
    QString RawXml;

    // Appends a property (its value in Text) to the group, made when missing.
    void AddItemProperty(const QString& group, const QString& name, const QString& value);
    void SetParam(const QString& name, const QString& value);
    QString GetParam(const QString& name) const;
    // The first group of that name (case-insensitive), else null.
    const TItemGroup* FindGroup(const QString& name) const;
    TItemGroup& GroupNamed(const QString& name);

    // Fills the Q_PROPERTYs of `object` from the group's properties, matched
    // by trimmed name without regard to case; values that do not convert are
    // skipped. False when the group is missing.
    bool ReadItemObject(const QString& group, QObject& object) const;
};

class TResponse : public TRequest {};
