#pragma once

#include "TCommonNodeObject.h"
#include "TRequest.h"

// One message of the back end's bean protocol, in either direction.
class TZarnCommonXmlBean {
public:
    TService Service;
    TUser User;
    TRequest Request;
    TResponse Response;

    // The first property of that name in the first response group of that
    // name; null when either is missing.
    const TItemProperty* GetResponseItem(const QString& group, const QString& property) const;
    // The first property of that name in the response group at `index`;
    // std::out_of_range when there is no such group.
    const TItemProperty* GetResponseItemAt(int index, const QString& property) const;
};
