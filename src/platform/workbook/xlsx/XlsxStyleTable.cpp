/*
 * Gathers fonts, fills, borders, protections, number formats and cell formats in lists, and builds
 * a CellStyle from them on request. Setters change a pending record; the matching commit call
 * appends it and returns its position in the list. style() follows the indices held by a cell
 * format into the other lists, so these must be filled before it is called. What a CellStyle
 * cannot hold is noted in the caller's list.
 */
#include "XlsxStyleTable.h"

#include "NumberFormat.h"
#include "Palette.h"
#include "Workbook.h"

#include <algorithm>
#include <cmath>

namespace workbook {

using namespace orcus::spreadsheet;

namespace {
// Appends the pending record and returns its position, 0 for the first. The reset to a fresh T
// keeps the values of one record out of the next.
template <typename T>
std::size_t commit(std::vector<T>& list, T& pending)
{
    list.push_back(pending);
    pending = T();
    return list.size() - 1;
}

// An index past the list gives a default T. It is static because the result is a reference, which
// has to outlive the call.
template <typename T>
const T& entry(const std::vector<T>& list, std::size_t index)
{
    static const T fallback;
    return index < list.size() ? list[index] : fallback;
}

// The built-in index whose code is code, 0 when none is.
int builtinIndex(const QString& code)
{
    // Starts at 1 because 0 is the answer for no match; if two indices share a code, the lower one
    // wins.
    for (int i = 1; i < 164; ++i)
        if (NumberFormat::builtinCode(i) == code)
            return i;
    return 0;
}

// A null list means that the caller wants no notes; a text already listed is not added again.
void note(QStringList* dropped, const QString& what)
{
    if (dropped && !dropped->contains(what))
        dropped->push_back(what);
}
} // namespace

int XlsxStyleTable::paletteIndex(color_elem_t red, color_elem_t green, color_elem_t blue)
{
    // Packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
    return Palette::nearestIndex((std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue);
}

void XlsxStyleTable::set_font_color(color_elem_t, color_elem_t red, color_elem_t green, color_elem_t blue)
{
    font_.colour = paletteIndex(red, green, blue);
}

size_t XlsxStyleTable::commit_font()
{
    return commit(fonts_, font_);
}

void XlsxStyleTable::set_fill_fg_color(color_elem_t, color_elem_t red, color_elem_t green, color_elem_t blue)
{
    fill_.colour = paletteIndex(red, green, blue);
}

size_t XlsxStyleTable::commit_fill()
{
    return commit(fills_, fill_);
}

void XlsxStyleTable::set_border_style(border_direction_t dir, border_style_t style)
{
    // An absent line must return here, or its side would be set below and drawn.
    if (style == border_style_t::none || style == border_style_t::unknown)
        return;
    switch (dir) {
    case border_direction_t::left: border_.sides |= BorderLeft; break;
    case border_direction_t::top: border_.sides |= BorderTop; break;
    case border_direction_t::right: border_.sides |= BorderRight; break;
    case border_direction_t::bottom: border_.sides |= BorderBottom; break;
    // A direction such as a diagonal has no bit in sides, so only the flag records it.
    default: border_.other = true; return;
    }
    // The side's bit stays set for these styles too; the flag only makes style() report the
    // difference.
    if (style != border_style_t::thin && style != border_style_t::solid)
        border_.other = true;
}

size_t XlsxStyleTable::commit_border()
{
    return commit(borders_, border_);
}

size_t XlsxStyleTable::commit_cell_protection()
{
    return commit(protections_, protection_);
}

size_t XlsxStyleTable::commit_number_format()
{
    return commit(numberFormats_, numberFormat_);
}

size_t XlsxStyleTable::commit_cell_xf()
{
    return commit(xfs_, xf_);
}

// Drops the pending cell format. The number returned comes from a counter of its own and is no
// position in xfs_.
std::size_t XlsxStyleTable::discard()
{
    xf_ = Xf();
    return discarded_++;
}

CellStyle XlsxStyleTable::style(std::size_t xfIndex, Workbook& book, QStringList* dropped) const
{
    CellStyle s;
    // An unknown index gives the default style and notes nothing.
    if (xfIndex >= xfs_.size())
        return s;
    const Xf& xf = xfs_[xfIndex];

    const Font& font = entry(fonts_, xf.font);
    s.bold = font.bold;
    s.italic = font.italic;
    s.fontColour = std::int16_t(font.colour);
    // The file's first font is its default, which the grid's default font
    // stands for; only a name or size that differs from it is kept.
    const Font& base = entry(fonts_, 0);
    if (font.name != base.name)
        s.fontName = font.name.left(64);
    // Kept in tenths: 10.5 becomes 105, and the largest size, 409, becomes 4090, which fits 16
    // bits.
    if (font.size != base.size && font.size >= 1 && font.size <= 409)
        s.fontSize = std::uint16_t(std::lround(font.size * 10));
    if (font.other)
        note(dropped, QStringLiteral("underlined and struck-out text (shown plain)"));
    // The wrap flags are a separate list under the same index; a format beyond its end does not
    // wrap.
    s.wrap = xfIndex < wrapped_.size() && wrapped_[xfIndex];

    const Fill& fill = entry(fills_, xf.fill);
    if (fill.pattern != fill_pattern_t::none) {
        s.background = std::int16_t(fill.colour);
        if (fill.pattern != fill_pattern_t::solid)
            note(dropped, QStringLiteral("fill patterns (shown as solid fills)"));
    }

    const Border& border = entry(borders_, xf.border);
    s.borders = border.sides;
    if (border.other)
        note(dropped, QStringLiteral("diagonal and thick or styled borders (shown as thin lines)"));

    // There is no fallback record here: an index past the list leaves the defaults of CellStyle in
    // place.
    if (xf.protection < protections_.size()) {
        s.locked = protections_[xf.protection].locked;
        s.hidden = protections_[xf.protection].hidden;
    }

    // An unknown alignment keeps the default silently, while one without a case of its own keeps
    // it with a note.
    switch (xf.alignment) {
    case hor_alignment_t::left: s.alignment = HorizontalAlignment::Left; break;
    case hor_alignment_t::center: s.alignment = HorizontalAlignment::Center; break;
    case hor_alignment_t::right: s.alignment = HorizontalAlignment::Right; break;
    case hor_alignment_t::unknown: break;
    default: note(dropped, QStringLiteral("justified, distributed and filled alignment")); break;
    }

    // A cell format names its number format by the file's id; an id the
    // file gives no code is built in.
    const int id = int(std::min<std::size_t>(xf.numberFormat, 0xFFFF));
    QString code;
    // The search runs to the end, so if an id occurs twice the later code counts.
    for (const NumberFormatEntry& f : numberFormats_)
        if (f.id == id)
            code = f.code;
    // An id without a code is used as it stands only if it is below 164 and builtinCode() knows
    // it; otherwise it ends in the last branch.
    if (code.isEmpty() && id < 164 && !NumberFormat::builtinCode(id).isEmpty()) {
        s.numberFormat = std::uint16_t(id);
    } else if (!code.isEmpty()) {
        // Writers store built-in formats as their own codes too ("#,##0.00"
        // as 164); the forms look for the built-in index.
        s.numberFormat = std::uint16_t(builtinIndex(code));
        // 0 stands both for General and for no match, so the code itself decides: "GENERAL" stays
        // 0, another unmatched code is added to the workbook.
        if (s.numberFormat == 0 && code.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0)
            s.numberFormat = std::uint16_t(book.addNumberFormat(code));
    } else {
        note(dropped, QStringLiteral("built-in number format %1 (shown as General)").arg(id));
    }
    return s;
}

} // namespace workbook
