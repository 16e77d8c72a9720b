#include "XlsxReferenceResolver.h"

#include "CellAddress.h"
#include "CellRect.h"
#include "Workbook.h"

#include <orcus/exception.hpp>

namespace workbook {

using namespace orcus::spreadsheet;

bool XlsxReferenceResolver::resolve(std::string_view text, bool last, src_address_t* out) const
{
    QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
    out->sheet = -1;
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
    const bool ok = colon == std::string_view::npos
        ? resolve(range, false, &r.first) && resolve(range, true, &r.last)
        : resolve(range.substr(0, colon), false, &r.first) && resolve(range.substr(colon + 1), true, &r.last);
    if (!ok)
        throw orcus::invalid_arg_error("not a cell range: " + std::string(range));
    if (r.last.sheet < 0)
        r.last.sheet = r.first.sheet;
    return r;
}

} // namespace workbook
