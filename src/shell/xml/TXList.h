#pragma once

#include <QtGlobal>
#include <vector>

class TRefObject;

// A list of objects with hooks: Added on insertion, Removed on extraction,
// and on clearing, from the last item to the first, Removed and then FreeItem
// (which destroys the item unless overridden).
class TXList {
public:
    TXList() = default;
    virtual ~TXList();
    TXList(const TXList&) = delete;
    TXList& operator=(const TXList&) = delete;

    qsizetype Count() const { return qsizetype(items_.size()); }
    TRefObject* Item(qsizetype index) const { return items_[size_t(index)]; }
    qsizetype IndexOf(const TRefObject* item) const;

    // `index` must lie in 0..Count().
    void Insert(qsizetype index, TRefObject* item);
    // Takes the item out without freeing it (after the Removed hook).
    TRefObject* Extract(qsizetype index);
    void Clear();

protected:
    virtual void Added(TRefObject*) {}
    virtual void Removed(TRefObject*) {}
    virtual void FreeItem(TRefObject* item);

private:
    std::vector<TRefObject*> items_;
};
