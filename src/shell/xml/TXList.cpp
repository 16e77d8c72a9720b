/*
 * Keeps an ordered array of raw pointers and calls the hooks after each change, so Removed runs
 * when the item is already out.
 */
#include "TXList.h"

#include "TRefObject.h"

#include <algorithm>

TXList::~TXList()
{
    // Derived hooks are gone by now: derived lists clear themselves first.
    Clear();
}

qsizetype TXList::IndexOf(const TRefObject* item) const
{
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : qsizetype(it - items_.begin());
}

void TXList::Insert(qsizetype index, TRefObject* item)
{
    items_.insert(items_.begin() + index, item);
    Added(item);
}

TRefObject* TXList::Extract(qsizetype index)
{
    TRefObject* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    Removed(item);
    return item;
}

void TXList::Clear()
{
    while (!items_.empty()) {
        TRefObject* item = items_.back();
        items_.pop_back();
        // In a counting list this may already destroy the item, so a FreeItem override there must
        // not touch it.
        Removed(item);
        FreeItem(item);
    }
}

void TXList::FreeItem(TRefObject* item)
{
    delete item;
}
