// Unpacking a folder pack from outside: any bytes end in a result or a
// TZarnException, never a crash, and nothing is written outside the target
// folder or at all unless the result is positive.
#include "FolderPack.h"
#include "TZarnException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool capped = [] {
        SetFolderPackMaxInflatedBytes(qint64(64) << 20);
        return true;
    }();
    (void)capped;
    QTemporaryDir dir;
    const QString pack = dir.filePath(QStringLiteral("p.zip"));
    {
        QFile f(pack);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QString target = dir.filePath(QStringLiteral("out"));
    int result = 0;
    try {
        result = UnpackFolder(target, pack);
    } catch (const TZarnException&) {
        result = 0;
    }
    // Only the pack and, after a positive result, the target folder.
    const QStringList top = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : top) {
        if (name != QLatin1String("p.zip") && !(result > 0 && name == QLatin1String("out")))
            std::abort();
    }
    return 0;
}
