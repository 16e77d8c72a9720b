/*
 * Turns failed file operations into TZarnException messages that carry the file's name and the
 * reason Qt gives for the failure.
 */
#include "FileErrors.h"

#include "TZarnException.h"

void OpenOrThrow(QFileDevice& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode))
        throw TZarnException(
            QStringLiteral("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString()));
}

void ThrowUnlessWritten(QFileDevice& file, bool ok)
{
    if (!ok)
        throw TZarnException(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), file.errorString()));
}
