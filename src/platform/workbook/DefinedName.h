#pragma once

#include "CellRect.h"

#include <QString>

namespace workbook {

// A defined name: a rectangle of one sheet, or, when expression is set, a
// constant or formula ("0.13", "Data!$A$1*2", without "="). A name with a
// scope is that sheet's own: formulas on that sheet see it in place of a
// workbook name of the same name, formulas elsewhere only as "Sheet!Name".
// Row insert and delete leave it alone; only the name list's own
// operations change it.
struct DefinedName {
    QString name;
    int sheet = 0;
    CellRect rect;
    int scope = -1;  // the sheet whose own name it is; -1 for the workbook's
    QString expression;

    bool operator==(const DefinedName&) const = default;
};

} // namespace workbook
