#pragma once

#include "Workbook.h"

#include <tuple>

namespace workbook {

// What Workbook::copy keeps until the next paste.
struct Workbook::CopyBuffer {
    int sheet = 0;
    CellRect rect;
    std::vector<std::tuple<int, int, Cell>> cells;  // offsets from rect's top-left
    std::vector<CellRect> merges;                   // likewise
};

} // namespace workbook
