// The check of a backup archive before it replaces the data folder: any bytes
// end in a list of safe entry paths or a TZarnException, never a crash; every
// accepted path stays inside the folder.
#include "DataFolderArchive.h"
#include "TZarnException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void requireInside(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        std::abort();
    for (const QString& piece : path.split(QLatin1Char('/')))
        if (piece == QLatin1String(".."))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString asName = QString::fromUtf8(input.left(512));
    const QString name = DataFolderArchive::SafeEntryPath(asName);
    if (!name.isEmpty())
        requireInside(name);
    try {
        for (const QString& path : DataFolderArchive::CheckBytes(input))
            requireInside(path);
    } catch (const TZarnException&) {
    }
    return 0;
}
