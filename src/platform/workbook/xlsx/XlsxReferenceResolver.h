#pragma once

#include <orcus/spreadsheet/import_interface.hpp>

namespace workbook {

class Workbook;

// Turns the A1 references that liborcus meets outside formulas (merges,
// formatted ranges, the base of names) into positions.
class XlsxReferenceResolver : public orcus::spreadsheet::iface::import_reference_resolver {
public:
    explicit XlsxReferenceResolver(const Workbook& book) : book_(book) {}

    orcus::spreadsheet::src_address_t resolve_address(std::string_view address) override;
    orcus::spreadsheet::src_range_t resolve_range(std::string_view range) override;

private:
    // "B3", "$B$3", "B" (a whole column) or "3" (a whole row) after an
    // optional "Sheet!"; last picks the far end of a whole column or row.
    bool resolve(std::string_view text, bool last, orcus::spreadsheet::src_address_t* out) const;

    const Workbook& book_;
};

} // namespace workbook
