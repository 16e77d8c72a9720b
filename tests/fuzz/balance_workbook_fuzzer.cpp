// A balance workbook as the account-set page reads it: any bytes, as .xls or
// .xlsx (the first bytes decide), end in rows or a TZarnException, never a
// crash; every row read has a code.
#include "BalanceWorkbook.h"
#include "TBookImport.h"
#include "TZarnException.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<QTemporaryFile> file = [] {
        auto f = std::make_unique<QTemporaryFile>();
        f->open();
        return f;
    }();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char*>(data), qint64(size));
    file->flush();
    try {
        const auto cells = BalanceWorkbook::ReadFirstSheet(file->fileName(), 8);
        for (const auto& row : TBookImport::ReadBalanceTable(cells)) {
            if (row.kmdm.isEmpty())
                std::abort();
        }
    } catch (const TZarnException&) {
    }
    return 0;
}
