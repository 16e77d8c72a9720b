#pragma once

#include <QString>

// One region of the security service's region list.
struct RegionEntity {
    QString ID;
    QString CODE;
    QString NAME;
};
