/*
 * Plain data with no behaviour: texts start empty, numbers at 0, and copying a record copies its
 * administrator too.
 */
#pragma once

#include "ZarnUser.h"

#include <QString>
#include <QStringList>
#include <optional>

// A company registered on the security service, with its administrator user
// when it has one.
struct Customer {
    QString customerID;
    QString customerCode;
    QString customerName;
    QString customerEName;
    QString customerShortName;
    QString customerDegreeCode;
    QString industryId;
    QString regionId;
    QString zone;
    QString customerTel;
    QString customerFax;
    QString customerEmail;
    QString customerAddress;
    QString customerPostcode;
    QString customerMobile;
    QString customerWeb;
    QString taxNO;
    QString ntaxNO;
    QString property;
    QString customerWebLink;
    qint32 priority = 0;
    // Separate from adminUser: nothing in this struct ties the two together, so an id can be
    // present without the user record.
    qint32 adminUserId = 0;
    QString useState;
    std::optional<ZarnUser> adminUser;
    QStringList superiors;
};
