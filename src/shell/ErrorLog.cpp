#include "ErrorLog.h"

#include "FileErrors.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"

#include <QDir>
#include <QFile>

void AppendErrorLog(const QString& programFolder, const QString& line)
{
    QFile file(QDir(programFolder).filePath(QLatin1String(kErrorLogFileName)));
    OpenOrThrow(file, QIODevice::ReadWrite | QIODevice::Append);
    QByteArray text;
    // A last line without its line end (written by hand, or cut short) is ended first.
    if (file.size() > 0) {
        file.seek(file.size() - 1);
        if (file.read(1) != "\n")
            text = "\r\n";
    }
    file.close();
    text += line.toUtf8() + "\r\n";
    QString error;
    if (!SafeFileWriter::Append(file.fileName(), text, &error))
        throw TZarnException(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), error));
}
