// The schedule file reader on any bytes: a schedule or nothing, and a
// schedule it read writes and reads back to the same items.
#include "TZarnSchedulerStorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto items = TZarnSchedulerStorage::Parse(bytes);
    if (!items)
        return 0;
    const auto again = TZarnSchedulerStorage::Parse(TZarnSchedulerStorage::Serialize(*items));
    if (!again || *again != *items)
        abort();
    return 0;
}
