// One folder-pack job per process, as a user's pack or unpack meets it: the
// process's start, the libraries' loading and the first allocations count.
//   folderpack_run pack FOLDER PACK      packs FOLDER into PACK
//   folderpack_run unpack FOLDER PACK    unpacks PACK into FOLDER
//   folderpack_run make small|large DIR  writes a benchmark folder
#include "BenchFolders.h"
#include "FolderPack.h"
#include "TZarnException.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s pack|unpack FOLDER PACK | make small|large DIR\n", argv[0]);
        return 2;
    }
    const QString a = QString::fromLocal8Bit(argv[2]);
    const QString b = QString::fromLocal8Bit(argv[3]);
    try {
        if (std::strcmp(argv[1], "pack") == 0)
            return PackFolder(a, b) > 0 ? 0 : 1;
        if (std::strcmp(argv[1], "unpack") == 0)
            return UnpackFolder(a, b) > 0 ? 0 : 1;
        if (std::strcmp(argv[1], "make") == 0) {
            MakeBenchFolder(std::strcmp(argv[2], "large") == 0 ? LargeFiles : SmallFiles, b);
            return 0;
        }
    } catch (const TZarnException& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    std::fprintf(stderr, "unknown job %s\n", argv[1]);
    return 2;
}
