#pragma once

#include <QString>
#include <cstdint>
#include <map>

// The print settings of one page read from the form property
// FORM.PRINT.FORMAT.
struct TFormPrintFormat {
    std::uint8_t Orientation = 1;  // 0 portrait, 1 landscape
    std::uint8_t Flag = 1;
    std::int32_t Scale = 100;  // percent
    bool operator==(const TFormPrintFormat&) const = default;
};

// Reads "0~2.P.0.90*5": groups cut at "*" (an empty group ends the list),
// each a page or page range ("first~last"), the orientation ("P" portrait,
// anything else landscape), the flag ("0" or else 1) and the scale. A group
// whose scale is no whole number gives its pages landscape, flag 0, scale
// 100. A range that is no whole number, runs backwards or spans more pages
// than a workbook can hold empties `formats` and gives false.
bool ParsePrintFormats(const QString& text, std::map<int, TFormPrintFormat>& formats);
