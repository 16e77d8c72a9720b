#pragma once

#include <QByteArray>

class QIODevice;

// Compressing writes, at the target's position, a zlib stream (RFC 1950) of
// the whole source from its beginning at zlib's default level. Decompressing
// reads one zlib stream from the source's position and writes the inflated
// bytes to the target. Nothing happens when either device is missing.
// Damaged or truncated data throws TZarnException.
void ZlibCompressStream(QIODevice* source, QIODevice* target, bool compress);

// The empty text gives the empty text. Compressing returns the zlib bytes, as
// EncodeBase64 text when `base64` is set; decompressing first decodes with
// DecodeBase64 when `base64` is set. Inflated data beyond
// kMaxInflatedStringSize throws rather than exhausting memory.
QByteArray CompressString(const QByteArray& text, bool compress, bool base64);

inline constexpr qsizetype kMaxInflatedStringSize = qsizetype(512) << 20;
