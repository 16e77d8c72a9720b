#include "XlsxImportFactory.h"

#include "ParallelFor.h"
#include "ReferenceAdjuster.h"
#include "XlsxFormulaReport.h"
#include "Workbook.h"
#include "WorkbookError.h"

#include <algorithm>
#include <map>

namespace workbook {

using namespace orcus::spreadsheet;

iface::import_sheet* XlsxImportFactory::append_sheet(sheet_t index, std::string_view name)
{
    if (index != sheet_t(sheets_.size()))
        return nullptr;
    const int s = book_.addSheet(QString::fromUtf8(name.data(), qsizetype(name.size())));
    sheets_.push_back(std::make_unique<XlsxSheetImport>(book_.sheet(s), s, names_, cells_));
    return sheets_.back().get();
}

iface::import_sheet* XlsxImportFactory::get_sheet(std::string_view name)
{
    const int s = book_.sheetIndex(QString::fromUtf8(name.data(), qsizetype(name.size())));
    return s < 0 ? nullptr : sheets_[std::size_t(s)].get();
}

iface::import_sheet* XlsxImportFactory::get_sheet(sheet_t index)
{
    return index >= 0 && std::size_t(index) < sheets_.size() ? sheets_[std::size_t(index)].get() : nullptr;
}

void XlsxImportFactory::build(QStringList* dropped)
{
    for (std::size_t s = 0; s < sheets_.size(); ++s)
        buildContents(int(s), *sheets_[s]);
    for (std::size_t s = 0; s < sheets_.size(); ++s)
        buildFormats(int(s), *sheets_[s], dropped);
    // Formulas once every sheet exists, as they may name any of them.
    // Names before formulas, so that the formulas link to what names read.
    buildNames();
    // Parsing is most of the work and each sheet's is its own: they are
    // parsed side by side, then put in one after the other.
    std::vector<std::vector<std::shared_ptr<const Formula>>> parsed(sheets_.size());
    const SheetNames names = book_.sheetNames();
    parallelFor(sheets_.size(), [&](std::size_t s) { parsed[s] = parseFormulas(int(s), *sheets_[s], names); });
    for (std::size_t s = 0; s < sheets_.size(); ++s)
        buildFormulas(int(s), *sheets_[s], parsed[s]);
    dropped->append(unreadFormulas(book_));
    if (strings_.hadRichText())
        dropped->push_back(QStringLiteral("formatting inside cell texts (the texts are kept)"));
}

void XlsxImportFactory::buildContents(int sheet, const XlsxSheetImport& in)
{
    using Kind = XlsxSheetImport::Content::Kind;
    for (const XlsxSheetImport::Content& c : in.contents()) {
        switch (c.kind) {
        case Kind::Number: book_.setCellValue(sheet, c.col, c.row, CellValue::number(c.number)); break;
        case Kind::Boolean: book_.setCellValue(sheet, c.col, c.row, CellValue::boolean(c.number != 0)); break;
        case Kind::String: book_.setCellRawText(sheet, c.col, c.row, strings_.text(c.string)); break;
        case Kind::Text: book_.setCellText(sheet, c.col, c.row, c.text); break;
        }
    }
}

void XlsxImportFactory::buildFormats(int sheet, const XlsxSheetImport& in, QStringList* dropped)
{
    // Formats of whole rows and columns reach past the cells in use; the
    // sheet keeps styles per cell, so they are applied up to the used range.
    int lastRow = 0, lastCol = 0;
    for (const XlsxSheetImport::Format& f : in.formats())
        if (f.rect.width() == 1 && f.rect.height() == 1) {
            lastRow = std::max(lastRow, f.rect.bottom);
            lastCol = std::max(lastCol, f.rect.right);
        }
    const Sheet& target = book_.sheet(sheet);
    lastRow = std::max(lastRow, target.usedRowCount() - 1);
    lastCol = std::max(lastCol, target.usedColumnCount() - 1);
    for (const CellRect& m : target.merges()) {
        lastRow = std::max(lastRow, m.bottom);
        lastCol = std::max(lastCol, m.right);
    }

    std::map<std::size_t, CellStyle> cache;
    long long formatted = 0;
    for (const XlsxSheetImport::Format& f : in.formats()) {
        auto it = cache.find(f.xf);
        if (it == cache.end())
            it = cache.emplace(f.xf, styles_.style(f.xf, book_, dropped)).first;
        const CellRect r{f.rect.left, f.rect.top, std::min(f.rect.right, lastCol), std::min(f.rect.bottom, lastRow)};
        if (r.right >= r.left && r.bottom >= r.top)
            formatted += (long long)(r.width()) * r.height();
        if (formatted > kMaxFormattedCells)
            throw WorkbookError(QStringLiteral("The .xlsx workbook is too large: sheet '%1' formats more than %2 cells.")
                                    .arg(book_.sheet(sheet).caption())
                                    .arg(kMaxFormattedCells));
        for (int row = r.top; row <= r.bottom; ++row)
            for (int col = r.left; col <= r.right; ++col)
                book_.setCellStyle(sheet, col, row, it->second);
    }
}

// A cell of a shared formula holds only its index: it takes the first
// cell's formula moved by its distance from it, as a copy would. The first
// cell's formula is parsed once for all of them.
std::vector<std::shared_ptr<const Formula>> XlsxImportFactory::parseFormulas(int sheet, const XlsxSheetImport& in,
                                                                             const SheetNames& names) const
{
    const std::vector<XlsxSheetImport::FormulaCell>& cells = in.formulas();
    std::vector<std::shared_ptr<const Formula>> out(cells.size());
    std::map<int, std::size_t> masters;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const XlsxSheetImport::FormulaCell& f = cells[i];
        if (f.text.isEmpty())
            continue;
        out[i] = Formula::parse(u'=' + f.text, sheet, names);
        if (f.shared >= 0)
            masters.emplace(f.shared, i);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const XlsxSheetImport::FormulaCell& f = cells[i];
        if (!f.text.isEmpty())
            continue;
        const auto it = masters.find(f.shared);
        if (it == masters.end())
            continue;
        const XlsxSheetImport::FormulaCell& m = cells[it->second];
        const std::shared_ptr<const Formula>& master = out[it->second];
        auto moved = master->isValid()
            ? ReferenceAdjuster::copied(*master->root(), sheet, sheet, f.col - m.col, f.row - m.row)
            : nullptr;
        out[i] = moved ? Formula::fromTree(std::move(moved), names) : master;
    }
    return out;
}

void XlsxImportFactory::buildFormulas(int sheet, const XlsxSheetImport& in,
                                      const std::vector<std::shared_ptr<const Formula>>& parsed)
{
    const std::vector<XlsxSheetImport::FormulaCell>& cells = in.formulas();
    // The cells with a formula text first, then those that share one.
    for (const bool shared : {false, true})
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i].text.isEmpty() == shared && parsed[i])
                book_.setCellFormula(sheet, cells[i].col, cells[i].row, parsed[i]);
}

// A name of a rectangle becomes one; any other (a constant, a formula) keeps
// its expression, evaluated where a formula uses the name.
void XlsxImportFactory::buildNames()
{
    const SheetNames names = book_.sheetNames();
    for (const XlsxNameImport::Entry& e : names_) {
        const int scope = e.scope < book_.sheetCount() ? e.scope : -1;
        const auto f = Formula::parse(u'=' + e.expression, std::max(scope, 0), names);
        const FormulaNode* n = f->isValid() ? f->root() : nullptr;
        if (n && n->kind == FormulaNode::Kind::Reference && (n->explicitSheet || scope >= 0))
            book_.appendName({e.name, n->sheet, {n->col1, n->row1, n->col2, n->row2}, scope});
        else
            book_.appendName({e.name, 0, {}, scope, e.expression});
    }
}

} // namespace workbook
