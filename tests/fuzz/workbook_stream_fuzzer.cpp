// The workbook stream loader on any bytes: a book or WorkbookError, and a
// book that loaded saves and loads again to the same bytes.
#include "Workbook.h"
#include "WorkbookError.h"
#include "WorkbookStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    workbook::Workbook book;
    try {
        workbook::WorkbookStream::load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), book);
    } catch (const workbook::WorkbookError&) {
        if (book.sheetCount() != 0)
            std::abort();  // a refused stream leaves the book empty
        return 0;
    }
    book.recalculate();
    const QByteArray saved = workbook::WorkbookStream::save(book);
    workbook::Workbook again;
    workbook::WorkbookStream::load(saved, again);
    if (workbook::WorkbookStream::save(again) != saved)
        std::abort();
    return 0;
}
