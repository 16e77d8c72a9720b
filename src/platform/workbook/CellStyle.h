#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>

namespace workbook {

enum class HorizontalAlignment : std::uint8_t { General = 0, Left = 1, Center = 2, Right = 3 };

// Sides of a cell that carry a thin border line, as bits of CellStyle::borders.
enum BorderSide : std::uint8_t { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8 };

// The style of one cell. Colours are indexes into the workbook palette; -1 is
// "no colour" (the grid's default). Number formats are the built-in indexes
// or, from 164 on, the workbook's own format codes. An empty font name and a
// font size of 0 stand for the grid's default font.
struct CellStyle {
    std::uint16_t numberFormat = 0;
    std::int16_t background = -1;
    std::int16_t fontColour = -1;
    HorizontalAlignment alignment = HorizontalAlignment::General;
    bool locked = true;
    bool hidden = false;  // the formula is not shown while the book is protected
    bool bold = false;
    bool wrap = false;
    std::uint8_t borders = 0;  // BorderSide bits
    bool italic = false;
    std::uint16_t fontSize = 0;  // tenths of a point
    QString fontName;

    bool operator==(const CellStyle&) const = default;
};

} // namespace workbook

template <>
struct std::hash<workbook::CellStyle> {
    std::size_t operator()(const workbook::CellStyle& s) const noexcept
    {
        return std::size_t(s.numberFormat) ^ (std::size_t(std::uint16_t(s.background)) << 16)
            ^ (std::size_t(std::uint16_t(s.fontColour)) << 32) ^ (std::size_t(s.alignment) << 48)
            ^ (std::size_t(s.locked) << 52) ^ (std::size_t(s.bold) << 53) ^ (std::size_t(s.wrap) << 54)
            ^ (std::size_t(s.hidden) << 55) ^ (std::size_t(s.borders) << 56) ^ (std::size_t(s.italic) << 60)
            ^ (std::size_t(s.fontSize) << 20) ^ std::size_t(qHash(s.fontName));
    }
};
