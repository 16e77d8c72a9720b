#pragma once

#include <QString>

// A user of another system (the taxpayer login) tied to a registered company.
struct ZarnExternalUser {
    QString zarnUserName;
    QString userType;
    QString userName;
    QString password;
    QString regionId;
    QString userNameType;
};
