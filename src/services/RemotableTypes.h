#pragma once

#include "SoapValue.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The SOAP types of "urn:ZarnService" that the client exchanges, with their
// SOAP-encoded form. Fields keep their declared order on the wire.

struct ExtendedProperty {
    QString name;
    QString value;
};

struct SimpleServiceEntity {
    QString errCode;
    QString errMsg;
    std::vector<ExtendedProperty> props;

    // The first property of exactly that name; empty when none.
    QString GetPropValue(const QString& name) const;
    // Sets the first property of that name, or appends one.
    void SetPropValue(const QString& name, const QString& value);
};

struct Principal : SimpleServiceEntity {
    QString PID;
    QString email;
    QString loginName;
    QString password;
    QString loginParam;
};

struct CustomEntity : SimpleServiceEntity {
    QByteArray content;  // Base64 on the wire
};

// The fields of the simple entity (errCode, errMsg, props), for the types built on it.
void AppendSimpleEntity(SoapValue& out, const SimpleServiceEntity& entity);
void ReadSimpleEntity(const SoapValue& in, SimpleServiceEntity& entity);

SoapValue ToSoap(const Principal& principal, const QString& name);
SoapValue ToSoap(const CustomEntity& entity, const QString& name);
CustomEntity CustomEntityFromSoap(const SoapValue& value);
Principal PrincipalFromSoap(const SoapValue& value);
