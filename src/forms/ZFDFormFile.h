#pragma once

#include <QByteArray>
#include <QString>

// A form file as the template engine stores it: a ".zfd" file (the extension
// exactly so, see GetFormFileKind) holds the workbook bytes in the DES stream
// form under the codec key, any other file holds them as they are.

// The workbook bytes of the file. Throws TZarnException when the file cannot
// be read or a ".zfd" file does not decrypt.
QByteArray ReadFormFile(const QString& fileName, const QByteArray& key);
// Creates or replaces the file through a temporary file, so a failure leaves
// the former file as it was; TZarnException "无法写入文件…" with the cause
// in the program's words when it cannot.
void WriteFormFile(const QString& fileName, const QByteArray& workbook, const QByteArray& key);
