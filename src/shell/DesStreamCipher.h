#pragma once

#include <QBuffer>
#include <QByteArray>
#include <memory>

// The DES stream form of data files and cipher strings: single DES (FIPS
// 46-3) on each 8-byte block on its own (ECB), the whole blocks of the source
// first, then always one final block holding the remaining 0 to 7 bytes, zero
// bytes and, in its last byte, the count of remaining bytes. n bytes give
// 8 * (n div 8 + 1) bytes.
//
// Decrypting ignores a trailing part shorter than a block and throws
// TZarnException "Invalid file format" for a source shorter than one block
// and for a final count above 7 (a wrong key or a damaged file).
QByteArray DesStreamForm(const QByteArray& source, const QByteArray& key, bool encrypt);

// The start of a DES stream cut short: its whole blocks decrypted, no final
// block taken off (what it ended with is lost). Empty for a source shorter
// than one block.
QByteArray DesStreamPrefix(const QByteArray& source, const QByteArray& key);

// The whole `source` (from position 0) encrypted or decrypted with the
// data-file key (ZarnSecrets::DataFileKey) into a new buffer positioned at its end.
std::unique_ptr<QBuffer> CryptStreamDES(QIODevice& source, bool encrypt, const QByteArray& dataFileKey);

// Reads the whole source file, then writes the target (created or replaced
// through a temporary file), so source and target may be the same file.
void CryptFileDES(const QString& sourceFile, const QString& targetFile, bool encrypt, const QByteArray& dataFileKey);
void DecryptFileDES(const QString& sourceFile, const QString& targetFile, const QByteArray& dataFileKey);

// The string cipher: the key is the first 8 bytes of `keyText` (zero bytes
// after a shorter one, no digest); the result is padded Base64 of the
// DES stream form.
QByteArray EncryptStringDES(const QByteArray& keyText, const QByteArray& plainText);
