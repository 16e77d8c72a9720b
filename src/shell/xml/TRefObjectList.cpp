/*
 * Turns list membership into a counted reference, taken on insertion and dropped on removal.
 */
#include "TRefObjectList.h"

#include "TRefObject.h"

void TRefObjectList::Added(TRefObject* item)
{
    item->AddRef();
}

void TRefObjectList::Removed(TRefObject* item)
{
    item->Release();
}
