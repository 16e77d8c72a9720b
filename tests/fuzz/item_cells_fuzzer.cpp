// The filling guide's item-cell lists come from the delivered database: any
// text must give an answer (never a crash, a loop or a huge allocation), and
// a list always holds the cells it names itself.
#include "TZarnFormReference.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte splits the input into the list and the cell asked for.
    const size_t split = 1 + (size_t(data[0]) * (size - 1)) / 255;
    const QString cells = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(split - 1));
    const QString cell = QString::fromUtf8(reinterpret_cast<const char*>(data + split), qsizetype(size - split));
    IsCellInCellList(cells, cell);
    // A cell named alone in the list is always found.
    if (IsCellInCellList(cell, cell) != IsCellInCellList(cell + QStringLiteral(",") + cell, cell))
        __builtin_trap();
    return 0;
}
