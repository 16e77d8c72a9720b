// The opening of an enterprise data package: any bytes end in the one
// database file in the extraction folder, under the size cap, or a
// TZarnException with nothing there; nothing else is ever written.
#include "EnterprisePackage.h"
#include "TZarnException.h"
#include "TableDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir work;
    const QString package = work.filePath(QStringLiteral("package.zip"));
    const QString folder = work.filePath(QStringLiteral("temp"));
    {
        QFile file(package);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    constexpr qint64 cap = 1 << 20;
    bool extracted = true;
    try {
        EnterprisePackage::Extract(package, QStringLiteral("SlowBoatCrossesLakesXY"), folder, cap);
    } catch (const TZarnException&) {
        extracted = false;
    }
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    const QString database = QFileInfo(tabledb::Database::filePathIn(folder)).fileName();
    if (extracted ? entries != QStringList{database} : !entries.isEmpty())
        std::abort();
    if (extracted && QFileInfo(tabledb::Database::filePathIn(folder)).size() > cap)
        std::abort();
    if (QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() != 2)
        std::abort();
    QFile::remove(tabledb::Database::filePathIn(folder));
    return 0;
}
