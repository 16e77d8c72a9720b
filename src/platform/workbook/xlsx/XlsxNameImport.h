#pragma once

#include <QString>
#include <orcus/spreadsheet/import_interface.hpp>
#include <vector>

namespace workbook {

// Collects the defined names of an .xlsx file as text, to be read once every
// sheet exists. One instance serves the workbook's names, one each sheet's own.
class XlsxNameImport : public orcus::spreadsheet::iface::import_named_expression {
public:
    struct Entry {
        QString name;
        QString expression;  // "Sheet1!$A$1:$B$2", without "="
        int scope = -1;      // the sheet of a sheet's own name, -1 for the workbook's
    };

    XlsxNameImport(std::vector<Entry>& list, int scope) : list_(list), scope_(scope) {}

    void set_base_position(const orcus::spreadsheet::src_address_t&) override {}
    void set_named_expression(std::string_view name, std::string_view expression) override;
    void set_named_range(std::string_view name, std::string_view range) override { set_named_expression(name, range); }
    void commit() override;

private:
    std::vector<Entry>& list_;
    int scope_;
    Entry pending_;
};

} // namespace workbook
