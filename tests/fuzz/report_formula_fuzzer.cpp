// The formula parts of an attestation report cell come from a template: any
// formula splits without a crash, and no part is empty or longer than the
// formula it came from.
#include "AttestationReport.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& part : SplitReportFormula(formula))
        if (part.isEmpty() || part.size() > formula.size())
            __builtin_trap();
    FormatReportAmount(formula);
    return 0;
}
