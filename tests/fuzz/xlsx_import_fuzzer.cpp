// The .xlsx importer on any bytes: a book or WorkbookError, never a fault,
// and a refused file leaves the book empty. A book that loaded recalculates
// and goes through the workbook's own stream.
#include "Workbook.h"
#include "WorkbookError.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    workbook::Workbook book;
    try {
        workbook::XlsxImporter::load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), book);
    } catch (const workbook::WorkbookError& e) {
        if (book.sheetCount() != 0 || e.message().isEmpty())
            std::abort();  // nothing half-loaded, and the error says why
        return 0;
    }
    if (book.sheetCount() == 0)
        std::abort();
    book.recalculate();
    workbook::Workbook again;
    workbook::WorkbookStream::load(workbook::WorkbookStream::save(book), again);
    return 0;
}
