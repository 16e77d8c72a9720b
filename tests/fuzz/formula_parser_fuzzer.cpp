// The formula parser and evaluator on any text: a formula or #NAME?, never a
// fault. A formula that parses is written back to text that parses to the
// same text again, and it is evaluated, moved by row inserts and deletes,
// and copied.
#include "Workbook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;  // formulas of a cell are short; longer inputs only slow the search
    static workbook::Workbook* book = [] {
        auto* b = new workbook::Workbook;
        const int s = b->addSheet(QStringLiteral("Data"));
        b->addSheet(QStringLiteral("Other Sheet"));
        for (int r = 0; r < 5; ++r) {
            b->setCellValue(s, 0, r, workbook::CellValue::number(r + 1));
            b->setCellRawText(s, 1, r, QStringLiteral("t%1").arg(r));
        }
        b->addName(QStringLiteral("Rates"), s, {0, 0, 0, 4});
        return b;
    }();
    const QString text = u'=' + QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto formula = workbook::Formula::parse(text, 0, book->sheetNames());
    if (formula->isValid()) {
        const auto again = workbook::Formula::parse(workbook::writeFormula(*formula->root(), book->sheetNames()), 0,
                                                    book->sheetNames());
        if (!again->isValid() || again->text() != workbook::writeFormula(*again->root(), book->sheetNames()))
            std::abort();
    }
    workbook::WorkbookUpdate update(*book);
    book->setCellText(0, 3, 3, text);
    book->insertRows(0, 2, 1);
    book->deleteRows(0, 1, 2);
    book->copy(0, {3, 0, 3, 5});
    book->paste(0, 4, 1);
    book->clearContents(0, {3, 0, 6, 9});
    return 0;
}
