#pragma once

#include "CellStyle.h"
#include "CellValue.h"
#include "Formula.h"

#include <cstdint>
#include <memory>

namespace workbook {

// One cell: its value (entered, or computed by its formula) and its style.
struct Cell {
    CellValue value;
    std::shared_ptr<const Formula> formula;  // null when the cell holds no formula
    CellStyle style;
    // Where the workbook's current recalculation keeps this formula cell;
    // meaningless outside of one.
    std::uint32_t recalcSlot = 0;

    bool hasFormula() const { return formula != nullptr; }
    bool isBlank() const { return value.isEmpty() && !formula; }
};

} // namespace workbook
