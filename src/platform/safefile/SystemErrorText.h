#pragma once

#include <QString>

class QFileDevice;

// The system's reason for a failed file operation in the words of the
// program's boxes: the boxes speak Chinese, the system and Qt English
// ("No space left on device").

// The reason for an errno value; "未知错误" with the code for one not known.
QString SystemErrorText(int error);
// The errno value whose system text (strerror's, as QFile::errorString()
// carries it) is `systemText`; 0 when it names none.
int SystemErrorCode(const QString& systemText);
// The reason for a text a file device gave (errorString()): in Chinese when
// it is a system text or Qt's "Unknown error", otherwise as it is.
QString SystemErrorText(const QString& systemText);
QString FileErrorText(const QFileDevice& file);
// A write the system took only in part (it sets no error of its own: in
// practice the disk or the quota is full).
QString ShortWriteText(qint64 written, qint64 total);
// A file whose size on disk falls short of what was written to it.
QString ShortOnDiskText(qint64 onDisk, qint64 total);
// A write that failed without any reason given.
QString WriteFailedText();
