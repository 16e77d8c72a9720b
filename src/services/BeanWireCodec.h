#pragma once

#include <QByteArray>

// The layers around a bean's XML text on the wire. A request is zlib-
// compressed and written as unpadded Base64 ("ZIP"), then DES-encrypted with
// the stream form's final block and written as padded Base64 ("DES"); a reply
// is undone the same way. Every failure throws TZarnException.
namespace beanwire {

// The DES key of a key text: its first 8 bytes, zero bytes after a shorter one.
QByteArray DesKey(const QByteArray& keyText);

QByteArray EncodeRequest(const QByteArray& xml, bool zip, bool des, const QByteArray& keyText);
QByteArray DecodeReply(const QByteArray& reply, bool zip, bool des, const QByteArray& keyText);

// Base64 with any characters outside the alphabet skipped, DES-ECB on whole
// blocks, then trailing zero bytes and every leading and trailing byte up to
// 0x20 removed: the back end may pad its last block either way.
QByteArray DecryptStringDES(const QByteArray& keyText, const QByteArray& base64Text);

} // namespace beanwire
