#pragma once

#include <QFileDevice>
#include <QString>

// Opens `file` or throws TZarnException "Cannot open file "<name>". <reason>".
void OpenOrThrow(QFileDevice& file, QIODevice::OpenMode mode);
// Throws TZarnException naming the file and what failed when `ok` is false.
void ThrowUnlessWritten(QFileDevice& file, bool ok);
