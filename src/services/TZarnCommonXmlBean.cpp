/*
 * Finds single items in Response: by name, a missing group gives null; by position, an index
 * outside the list throws.
 */
#include "TZarnCommonXmlBean.h"

#include <stdexcept>

const TItemProperty* TZarnCommonXmlBean::GetResponseItem(const QString& group, const QString& property) const
{
    const TItemGroup* items = Response.FindGroup(group);
    return items ? items->Find(property) : nullptr;
}

const TItemProperty* TZarnCommonXmlBean::GetResponseItemAt(int index, const QString& property) const
{
    // With two groups, 0 and 1 pass while -1 and 2 throw.
    if (index < 0 || index >= int(Response.Items.size()))
        throw std::out_of_range("response group index out of range");
    return Response.Items[size_t(index)].Find(property);
}
