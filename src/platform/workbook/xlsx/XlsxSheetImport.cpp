/*
 * Takes the callbacks for one sheet and sorts them: sizes, hidden rows and merges go to the sheet
 * at once, while contents, format ranges and formulas are queued in lists. Positions outside the
 * grid are dropped without an error. The queued entries share one counter that lives outside the
 * object, and going past kMaxCells throws a WorkbookError. A formula is built up in formula_ over
 * several calls and queued by commit().
 */
#include "XlsxSheetImport.h"

#include "DateSerial.h"
#include "Sheet.h"
#include "WorkbookError.h"

#include <cmath>

namespace workbook {

using namespace orcus::spreadsheet;

XlsxSheetImport::XlsxSheetImport(Sheet& sheet, int index, std::vector<XlsxNameImport::Entry>& names,
                                 std::size_t& cells)
    : sheet_(sheet), names_(names, index), cells_(cells)
{
}

void XlsxSheetImport::count()
{
    if (++cells_ > kMaxCells)
        throw WorkbookError(QStringLiteral("The .xlsx workbook is too large: it holds more than %1 cells.").arg(kMaxCells));
}

bool XlsxSheetImport::inGrid(long row, long col)
{
    return row >= 0 && row < kMaxRows && col >= 0 && col < kMaxColumns;
}

void XlsxSheetImport::put(Content c)
{
    if (!inGrid(c.row, c.col))
        return;
    // Counted after the grid check, so that dropped cells do not use up the limit.
    count();
    contents_.push_back(std::move(c));
}

void XlsxSheetImport::set_auto(row_t row, col_t col, std::string_view s)
{
    put({col, row, Content::Kind::Text, 0, 0, QString::fromUtf8(s.data(), qsizetype(s.size()))});
}

void XlsxSheetImport::set_string(row_t row, col_t col, string_id_t sindex)
{
    put({col, row, Content::Kind::String, 0, sindex, {}});
}

void XlsxSheetImport::set_value(row_t row, col_t col, double value)
{
    put({col, row, Content::Kind::Number, value, 0, {}});
}

void XlsxSheetImport::set_bool(row_t row, col_t col, bool value)
{
    put({col, row, Content::Kind::Boolean, value ? 1.0 : 0.0, 0, {}});
}

void XlsxSheetImport::set_date_time(row_t row, col_t col, int year, int month, int day, int hour, int minute,
                                    double second)
{
    double serial = 0;
    // A date that fromParts() turns down leaves the cell without content.
    if (!DateSerial::fromParts(year, month, day, &serial))
        return;
    // The time is added as a fraction of a day: 18:00:00 is 64800 / 86400 = 0.75.
    put({col, row, Content::Kind::Number, serial + (hour * 3600 + minute * 60 + second) / 86400.0, 0, {}});
}

void XlsxSheetImport::set_format(row_t row, col_t col, size_t xf_index)
{
    set_format(row, col, row, col, xf_index);
}

void XlsxSheetImport::set_format(row_t row_start, col_t col_start, row_t row_end, col_t col_end, size_t xf_index)
{
    if (!inGrid(row_start, col_start) || !inGrid(row_end, col_end))
        return;
    // A range counts as one entry however many cells it covers.
    count();
    formats_.push_back({{col_start, row_start, col_end, row_end}, xf_index});
}

range_size_t XlsxSheetImport::get_sheet_size() const
{
    return {kMaxRows, kMaxColumns};
}

// Converts at 96 pixels to the inch: 15 points give 20 pixels, and so do 300 twips. A unit not
// listed here passes through as if it were pixels already.
int XlsxSheetImport::pixels(double length, orcus::length_unit_t unit, double digitWidth)
{
    using U = orcus::length_unit_t;
    double px = length;
    switch (unit) {
    case U::xlsx_column_digit: px = length * digitWidth; break;
    case U::point: px = length * 96 / 72; break;
    case U::twip: px = length * 96 / 1440; break;
    case U::inch: px = length * 96; break;
    case U::centimeter: px = length * 96 / 2.54; break;
    case U::millimeter: px = length * 96 / 25.4; break;
    default: break;
    }
    // NaN, infinite, zero and negative lengths give 0. The cap comes before the rounding, so a
    // huge length cannot overflow the int.
    return std::isfinite(px) && px > 0 ? int(std::lround(std::min(px, 4096.0))) : 0;
}

// Column widths count digits of the default font, seven pixels each.
void XlsxSheetImport::set_column_width(col_t col, double width, orcus::length_unit_t unit)
{
    // Row 0 is in the grid, so this tests the column alone.
    if (inGrid(0, col))
        sheet_.setColumnWidth(col, pixels(width, unit, 7));
}

// The grid has no hidden flag for columns: a hidden column is 0 wide.
void XlsxSheetImport::set_column_hidden(col_t col, bool hidden)
{
    // A false flag does nothing, which leaves a width set earlier as it is.
    if (hidden && inGrid(0, col))
        sheet_.setColumnWidth(col, 0);
}

void XlsxSheetImport::set_row_height(row_t row, double height, orcus::length_unit_t unit)
{
    if (inGrid(row, 0))
        sheet_.setRowHeight(row, pixels(height, unit, 1));
}

void XlsxSheetImport::set_row_hidden(row_t row, bool hidden)
{
    if (inGrid(row, 0))
        sheet_.setRowHidden(row, hidden);
}

void XlsxSheetImport::set_merge_cell_range(const range_t& r)
{
    // Both corners must lie in the grid and be in order; a reversed range is ignored as a whole.
    if (inGrid(r.first.row, r.first.column) && inGrid(r.last.row, r.last.column) && r.first.row <= r.last.row
        && r.first.column <= r.last.column)
        sheet_.addMerge({r.first.column, r.first.row, r.last.column, r.last.row});
}

void XlsxSheetImport::set_position(row_t row, col_t col)
{
    formula_.row = row;
    formula_.col = col;
}

void XlsxSheetImport::set_formula(formula_grammar_t, std::string_view formula)
{
    formula_.text = QString::fromUtf8(formula.data(), qsizetype(formula.size()));
}

void XlsxSheetImport::commit()
{
    // A position alone queues nothing: there must be a text or a shared index of 0 or more.
    if (inGrid(formula_.row, formula_.col) && (!formula_.text.isEmpty() || formula_.shared >= 0)) {
        count();
        formulas_.push_back(formula_);
    }
    // Reset even when nothing was queued, so that the text and shared index of one formula do not
    // carry over to the next.
    formula_ = FormulaCell();
}

} // namespace workbook
