// A hostile "shares.xml": read it for a user, then save that user's folders
// over it; the result must read back as what was saved.
#include "TShareFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    static QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        QFile file(folder + ShareFolders::FileName);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    const QString user = QStringLiteral("alice");
    QStringList folders = ShareFolders::LoadSharedFolders(folder, user);
    folders << QStringLiteral("/fuzz/");
    if (!ShareFolders::SaveSharedFolders(folder, user, folders))
        return 0;
    if (ShareFolders::LoadSharedFolders(folder, user) != folders)
        __builtin_trap();
    return 0;
}
