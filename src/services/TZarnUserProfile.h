#pragma once

#include "ZarnUser.h"

// A local user (a row of table User): the service's user fields plus the
// flags the client keeps for itself.
struct TZarnUserProfile : ZarnUser {
    bool Supervisor = false;
    bool RegInServ = false;
};
