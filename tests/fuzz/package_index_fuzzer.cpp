// A package index from outside: any bytes read as a profile file and turn
// into an item tree without a crash; every item's pack name is a plain name.
#include "TProfileIni.h"
#include "TWorkingPaperPackage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const std::vector<TPackageNode>& nodes)
{
    for (const TPackageNode& n : nodes) {
        if (n.Item) {
            const QString name = n.Item->PackName();
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".."))
                std::abort();
        }
        check(n.Children);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const TProfileIni ini = TProfileIni::FromBytes(input);
    check(PackageTreeFromIndex(ini));
    // What was read writes back and reads the same.
    if (TProfileIni::FromBytes(ini.ToBytes()).Sections() != ini.Sections())
        std::abort();
    return 0;
}
