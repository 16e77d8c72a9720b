#pragma once

#include <QByteArray>

// The client's own Base64 form (RFC 4648 alphabet): no "=" padding and no
// line breaks, so n bytes give ceil(8n/6) characters.
QByteArray EncodeBase64(const QByteArray& bytes);

// Decodes until the first character outside the alphabet ("=", a blank, CR,
// LF ...), keeping what was decoded before it; fewer than 8 pending bits at
// the end are dropped. Padded and unpadded input therefore decode alike.
QByteArray DecodeBase64(const QByteArray& text);

// Standard Base64 with "=" padding and no line breaks (the string cipher's form).
QByteArray EncodePaddedBase64(const QByteArray& bytes);
