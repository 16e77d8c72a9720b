// FORM.PRINT.FORMAT comes from a template: any text must give an answer
// without a crash, a loop or a huge allocation, and a refused text leaves
// no entries behind.
#include "FormPrintFormat.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::map<int, TFormPrintFormat> formats;
    const bool ok = ParsePrintFormats(text, formats);
    if (!ok && !formats.empty())
        __builtin_trap();
    // Each group adds at most the pages of its range.
    if (formats.size() > size_t(4096) * (size_t(text.count(QLatin1Char('*'))) + 1))
        __builtin_trap();
    return 0;
}
