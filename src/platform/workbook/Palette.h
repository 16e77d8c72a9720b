#pragma once

#include <cstdint>

namespace workbook {

// The standard 56-colour palette of spreadsheet workbooks, indexed from 0
// (0 black, 1 white, 33 light turquoise, 37 rose, 39 tan).
class Palette {
public:
    static constexpr int kSize = 56;
    // The colour of an index as 0xAARRGGBB; false when the index lies outside the palette.
    static bool colour(int index, std::uint32_t* rgb);
    // The index whose colour is nearest to rgb.
    static int nearestIndex(std::uint32_t rgb);
};

} // namespace workbook
