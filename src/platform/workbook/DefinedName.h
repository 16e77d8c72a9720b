#pragma once

#include "CellRect.h"

#include <QString>

namespace workbook {

// A defined name: a rectangle of one sheet. Row insert and delete leave it
// alone; only the name list's own operations change it.
struct DefinedName {
    QString name;
    int sheet = 0;
    CellRect rect;

    bool operator==(const DefinedName&) const = default;
};

} // namespace workbook
