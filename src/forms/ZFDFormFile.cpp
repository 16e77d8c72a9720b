#include "ZFDFormFile.h"

#include "TZFDGenerator.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isZfd(const QString& fileName)
{
    return GetFormFileKind(fileName) == QLatin1String("ZFD");
}

} // namespace

QByteArray ReadFormFile(const QString& fileName, const QByteArray& key)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (!isZfd(fileName))
        return bytes;
    try {
        return TZFDGenerator(fileName, key).Decrypt(bytes);
    } catch (const TZarnException& e) {
        throw TZarnException(QStringLiteral("%1 is not a form file: %2").arg(fileName, e.Message()));
    }
}

void WriteFormFile(const QString& fileName, const QByteArray& workbook, const QByteArray& key)
{
    const QByteArray bytes = isZfd(fileName) ? TZFDGenerator(fileName, key).Encrypt(workbook) : workbook;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TZarnException(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}
