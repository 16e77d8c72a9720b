#pragma once

#include "TXList.h"

// A TXList that holds a reference to each of its items instead of owning them.
class TRefObjectList : public TXList {
public:
    ~TRefObjectList() override { Clear(); }

protected:
    void Added(TRefObject* item) override;
    void Removed(TRefObject* item) override;
    void FreeItem(TRefObject*) override {}
};
