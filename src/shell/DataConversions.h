#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// A new GUID as 32 upper-case hexadecimal digits, without "{", "}" and "-".
QString NewGuidString();

// The whole stream from position 0 to its end.
QByteArray StreamToBytes(QIODevice& stream);
// A new buffer holding a copy of the bytes, positioned at 0.
std::unique_ptr<QBuffer> BytesToStream(const QByteArray& bytes);

// A text's bytes are its GBK form, the platform's code page (lossless for
// texts decoded by gbk::Decode).
QByteArray StringToBytes(const QString& text);
std::unique_ptr<QBuffer> StringToStream(const QString& text);
// The whole stream from position 0 as text: its EncodeBase64 form when
// `base64` is set, otherwise its bytes read as GBK.
QString StreamToString(QIODevice& stream, bool base64);

// Cuts at every separator: k separators give k + 1 pieces (empty ones
// included); the empty text gives no pieces.
QStringList SplitString(const QString& text, QChar separator);
