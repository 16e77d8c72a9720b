#pragma once

#include "Formula.h"
#include "XlsxNameImport.h"
#include "XlsxReferenceResolver.h"
#include "XlsxSharedStrings.h"
#include "XlsxSheetImport.h"
#include "XlsxStyleTable.h"

#include <QStringList>
#include <memory>
#include <orcus/spreadsheet/import_interface.hpp>
#include <vector>

namespace workbook {

class Workbook;

// Receives an .xlsx file from liborcus. Sheets are added to the book as they
// arrive; cells, formats, formulas and names are put in by build() once the
// whole file is read, as they refer to each other across parts.
class XlsxImportFactory : public orcus::spreadsheet::iface::import_factory,
                          public orcus::spreadsheet::iface::import_global_settings {
public:
    explicit XlsxImportFactory(Workbook& book) : book_(book), resolver_(book), bookNames_(names_, -1) {}

    // Puts what was read into the book; what it cannot hold is named in dropped.
    // Throws WorkbookError for a file past the limits of what is imported.
    void build(QStringList* dropped);
    void setWrappedFormats(std::vector<bool> wrapped) { styles_.setWrappedFormats(std::move(wrapped)); }

    // A template holds far fewer formatted cells; a file past this is
    // refused rather than filling memory.
    static constexpr long long kMaxFormattedCells = 4'000'000;

    // import_factory
    orcus::spreadsheet::iface::import_global_settings* get_global_settings() override { return this; }
    orcus::spreadsheet::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    orcus::spreadsheet::iface::import_named_expression* get_named_expression() override { return &bookNames_; }
    orcus::spreadsheet::iface::import_styles* get_styles() override { return &styles_; }
    orcus::spreadsheet::iface::import_reference_resolver* get_reference_resolver(
        orcus::spreadsheet::formula_ref_context_t) override
    {
        return &resolver_;
    }
    orcus::spreadsheet::iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t index,
                                                          std::string_view name) override;
    orcus::spreadsheet::iface::import_sheet* get_sheet(std::string_view name) override;
    orcus::spreadsheet::iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override;
    void finalize() override {}

    // import_global_settings
    void set_origin_date(int, int, int) override {}
    void set_default_formula_grammar(orcus::spreadsheet::formula_grammar_t grammar) override { grammar_ = grammar; }
    orcus::spreadsheet::formula_grammar_t get_default_formula_grammar() const override { return grammar_; }
    void set_character_set(orcus::character_set_t) override {}

private:
    void buildContents(int sheet, const XlsxSheetImport& in);
    void buildFormats(int sheet, const XlsxSheetImport& in, QStringList* dropped);
    // The formulas of a sheet beside in.formulas(), parsed; null for a cell
    // that shares a formula missing from the sheet. Touches nothing else.
    std::vector<std::shared_ptr<const Formula>> parseFormulas(int sheet, const XlsxSheetImport& in,
                                                              const SheetNames& names) const;
    void buildFormulas(int sheet, const XlsxSheetImport& in, const std::vector<std::shared_ptr<const Formula>>& parsed);
    void buildNames();

    Workbook& book_;
    XlsxReferenceResolver resolver_;
    XlsxSharedStrings strings_;
    XlsxStyleTable styles_;
    std::vector<XlsxNameImport::Entry> names_;
    XlsxNameImport bookNames_;
    std::vector<std::unique_ptr<XlsxSheetImport>> sheets_;
    std::size_t cells_ = 0;  // cells and formulas read, every sheet's
    orcus::spreadsheet::formula_grammar_t grammar_ = orcus::spreadsheet::formula_grammar_t::xlsx;
};

} // namespace workbook
