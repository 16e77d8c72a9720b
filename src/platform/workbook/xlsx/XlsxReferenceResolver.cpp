/*
 * Turns cell and range references in A1 notation into zero-based positions. Both public methods go
 * through resolve(), which tries a quick path for plain cell names first and only then the forms
 * with a sheet name, dollar signs, a whole row or a whole column. A sheet of -1 means that the
 * text named none. Text that fits no form ends in an orcus::invalid_arg_error.
 */
#include "XlsxReferenceResolver.h"

#include "CellAddress.h"
#include "CellRect.h"
#include "Workbook.h"

#include <orcus/exception.hpp>

namespace workbook {

using namespace orcus::spreadsheet;

namespace {

// A plain cell name such as "B3", as every cell of a sheet gives its place:
// read without the text conversions the other forms need.
bool plainCell(std::string_view text, src_address_t* out)
{
    std::size_t i = 0;
    int col = 0, row = 0;
    for (; i < text.size() && i < 4; ++i) {
        // Clearing bit 0x20 makes lower case ASCII letters upper case. The loop lets a fourth
        // letter in so that the length check below can turn it down.
        const char c = char(text[i] & ~0x20);
        if (c < 'A' || c > 'Z')
            break;
        // Letters count from 1, without a zero digit: "AB" gives 1 * 26 + 2 = 28, stored as column
        // 27.
        col = col * 26 + (c - 'A' + 1);
    }
    const std::size_t letters = i;
    // At most eight digits keep row within an int; a longer run leaves i short of the end and
    // fails below.
    for (; i < text.size() && i - letters < 8; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        row = row * 10 + (text[i] - '0');
    }
    if (letters == 0 || letters > 3 || i == letters || i != text.size() || col > kMaxColumns || row < 1 || row > kMaxRows)
        return false;
    out->sheet = -1;
    out->column = col - 1;
    out->row = row - 1;
    return true;
}

} // namespace

bool XlsxReferenceResolver::resolve(std::string_view text, bool last, src_address_t* out) const
{
    if (plainCell(text, out))
        return true;
    QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
    out->sheet = -1;
    // The last mark is the separator, since a quoted sheet name may contain one itself.
    const qsizetype bang = t.lastIndexOf(u'!');
    if (bang >= 0) {
        QString sheet = t.left(bang);
        if (sheet.size() >= 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\''))
            sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        out->sheet = book_.sheetIndex(sheet);
        if (out->sheet < 0)
            return false;
        t = t.mid(bang + 1);
    }
    t.remove(u'$');
    int col = 0, row = 0;
    if (parseCellName(t, &col, &row)) {
        out->column = col;
        out->row = row;
        return true;
    }
    bool isRow = false;
    const int r = t.toInt(&isRow);
    if (isRow && r >= 1 && r <= kMaxRows) {
        out->row = r - 1;
        out->column = last ? kMaxColumns - 1 : 0;
        return true;
    }
    const int c = columnFromLetters(t);
    if (c >= 0) {
        out->column = c;
        out->row = last ? kMaxRows - 1 : 0;
        return true;
    }
    return false;
}

src_address_t XlsxReferenceResolver::resolve_address(std::string_view address)
{
    src_address_t a{};
    if (!resolve(address, false, &a))
        throw orcus::invalid_arg_error("not a cell address: " + std::string(address));
    return a;
}

src_range_t XlsxReferenceResolver::resolve_range(std::string_view range)
{
    const std::size_t colon = range.find(':');
    src_range_t r{};
    // Without a colon the same text is resolved for both ends: "B" spans the whole column, "B3" a
    // single cell.
    const bool ok = colon == std::string_view::npos
        ? resolve(range, false, &r.first) && resolve(range, true, &r.last)
        : resolve(range.substr(0, colon), false, &r.first) && resolve(range.substr(colon + 1), true, &r.last);
    if (!ok)
        throw orcus::invalid_arg_error("not a cell range: " + std::string(range));
    // In "Data!A1:B2" only the first end names the sheet, so the last end takes it over.
    if (r.last.sheet < 0)
        r.last.sheet = r.first.sheet;
    return r;
}

} // namespace workbook
