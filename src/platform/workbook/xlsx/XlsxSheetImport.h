#pragma once

#include "CellRect.h"
#include "XlsxNameImport.h"

#include <QString>
#include <orcus/spreadsheet/import_interface.hpp>
#include <vector>

namespace workbook {

class Sheet;

// One sheet of an .xlsx file as liborcus reports it. Row and column headers
// and merges go straight into the sheet; cells are collected, as they refer
// to shared strings, formats and other sheets that may not have been read yet.
class XlsxSheetImport : public orcus::spreadsheet::iface::import_sheet,
                        public orcus::spreadsheet::iface::import_sheet_properties,
                        public orcus::spreadsheet::iface::import_formula {
public:
    struct Content {
        enum class Kind { Number, Boolean, String, Text };
        int col = 0;
        int row = 0;
        Kind kind = Kind::Number;
        double number = 0;
        std::size_t string = 0;  // Kind::String: index of the shared string
        QString text;            // Kind::Text: typed text, read with analysis
    };
    struct FormulaCell {
        int col = 0;
        int row = 0;
        QString text;        // without "="; empty for a cell that shares another's
        int shared = -1;     // index of the shared formula, -1 for none
    };
    struct Format {
        CellRect rect;
        std::size_t xf = 0;
    };

    // A template holds far fewer; a file past this is refused rather than filling memory.
    static constexpr std::size_t kMaxCells = 2'000'000;

    // cells counts the cells read by every sheet of the file, against kMaxCells.
    XlsxSheetImport(Sheet& sheet, int index, std::vector<XlsxNameImport::Entry>& names, std::size_t& cells);

    const std::vector<Content>& contents() const { return contents_; }
    const std::vector<FormulaCell>& formulas() const { return formulas_; }
    const std::vector<Format>& formats() const { return formats_; }

    // import_sheet
    orcus::spreadsheet::iface::import_sheet_properties* get_sheet_properties() override { return this; }
    orcus::spreadsheet::iface::import_named_expression* get_named_expression() override { return &names_; }
    orcus::spreadsheet::iface::import_formula* get_formula() override { return this; }
    void set_auto(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col, std::string_view s) override;
    void set_string(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col,
                    orcus::spreadsheet::string_id_t sindex) override;
    void set_value(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col, double value) override;
    void set_bool(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col, bool value) override;
    void set_date_time(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col, int year, int month, int day,
                       int hour, int minute, double second) override;
    void set_format(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col, size_t xf_index) override;
    void set_format(orcus::spreadsheet::row_t row_start, orcus::spreadsheet::col_t col_start,
                    orcus::spreadsheet::row_t row_end, orcus::spreadsheet::col_t col_end, size_t xf_index) override;
    void fill_down_cells(orcus::spreadsheet::row_t, orcus::spreadsheet::col_t, orcus::spreadsheet::row_t) override {}
    orcus::spreadsheet::range_size_t get_sheet_size() const override;

    // import_sheet_properties
    void set_column_width(orcus::spreadsheet::col_t col, double width, orcus::length_unit_t unit) override;
    void set_column_hidden(orcus::spreadsheet::col_t col, bool hidden) override;
    void set_row_height(orcus::spreadsheet::row_t row, double height, orcus::length_unit_t unit) override;
    void set_row_hidden(orcus::spreadsheet::row_t row, bool hidden) override;
    void set_merge_cell_range(const orcus::spreadsheet::range_t& range) override;

    // import_formula
    void set_position(orcus::spreadsheet::row_t row, orcus::spreadsheet::col_t col) override;
    void set_formula(orcus::spreadsheet::formula_grammar_t grammar, std::string_view formula) override;
    void set_shared_formula_index(size_t index) override { formula_.shared = int(index); }
    void set_result_string(std::string_view) override {}
    void set_result_value(double) override {}
    void set_result_bool(bool) override {}
    void set_result_empty() override {}
    void commit() override;

private:
    static bool inGrid(long row, long col);
    void put(Content c);
    void count();
    static int pixels(double length, orcus::length_unit_t unit, double digitWidth);

    Sheet& sheet_;
    XlsxNameImport names_;
    std::vector<Content> contents_;
    std::vector<FormulaCell> formulas_;
    std::vector<Format> formats_;
    FormulaCell formula_;
    std::size_t& cells_;
};

} // namespace workbook
