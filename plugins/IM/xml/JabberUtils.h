#pragma once

// Small stateless helpers of the messaging client: digests, Base64, tolerant
// number and boolean readers, the protocol's date form and file-safe names.

#include <QDateTime>
#include <QString>

// SHA-1 of the UTF-8 form of the text as 40 lower-case hexadecimal digits.
QString Sha1Hash(const QString& text);

// Base64 (RFC 2045 alphabet, "=" padding, no line breaks) of the text in the
// system's 8-bit code page (GBK); characters GBK cannot hold become "?".
QString MimeEncodeString(const QString& text);
// The reverse: Base64-decoded bytes read as GBK text.
QString MimeDecodeString(const QString& text);

// The integer value of the text (optional sign and decimal digits, 32-bit),
// 0 when it is anything else.
int SafeInt(const QString& text);
// SafeInt of the trimmed text.
int SafeIntStrict(const QString& text);
// True for "yes", "true", "ok", "-1" and "1", read trimmed and without regard to case.
bool SafeBool(const QString& text);
QString BoolToXMLStr(bool flag);

// Reads "yyyymmddThh:nn:ss" as UTC and returns local time; the current local
// time when a part does not read.
QDateTime JabberToDateTime(const QString& text);
// The time as given, written "yyyymmddThh:nn:ss" (no time zone conversion).
QString DateTimeToJabber(const QDateTime& time);

// The text with "@", ":", "|", "<", "%", ">", "\", "/", "*" and the blank
// replaced by "_": file and key names derived from a JID.
QString MungeName(const QString& text);
