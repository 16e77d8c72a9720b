#pragma once

#include <QDateTime>
#include <QString>

// A user of the back end's security service as the service exchanges it.
struct ZarnUser {
    qint32 userId = 0;
    QString userName;
    QString name;
    QString password;
    QString userType;
    bool enabled = false;
    QString company;
    QString address;
    QString mobile;
    QString workPhone;
    QString postCode;
    QString fax;
    QString region;
    QString email;
    QString taxNO;
    QString ntaxNO;
    QString customerCode;
    qint32 gender = 0;
    QDateTime birthday;  // invalid when there is none
    bool admin = false;
};
