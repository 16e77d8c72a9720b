/*
 * Reads and writes whole form files, passing the bytes through TZFDGenerator when the name marks a
 * ZFD file. Both directions decide by the file name, so content has to be read under the same kind
 * of name, and with the same key, as it was written.
 */
#include "ZFDFormFile.h"

#include "SafeFileWriter.h"
#include "SystemErrorText.h"
#include "TZFDGenerator.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QFile>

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
        // Wraps the codec's message to name the file.
        throw TZarnException(QStringLiteral("%1 is not a form file: %2").arg(fileName, e.Message()));
    }
}

void WriteFormFile(const QString& fileName, const QByteArray& workbook, const QByteArray& key)
{
    // Encoding comes before the file is touched, so a codec exception leaves the file alone.
    const QByteArray bytes = isZfd(fileName) ? TZFDGenerator(fileName, key).Encrypt(workbook) : workbook;
    QString error;
    if (!SafeFileWriter::WriteAll(fileName, bytes, &error))
        throw TZarnException(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(fileName),
                                                                      SystemErrorText(error)));
}
