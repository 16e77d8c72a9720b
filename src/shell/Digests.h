#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

// Upper-case hexadecimal, two digits per byte, no separator.
QString BytesToHex(const char* bytes, qsizetype count);
inline QString BytesToHex(const QByteArray& bytes)
{
    return BytesToHex(bytes.constData(), bytes.size());
}
// Upper-case hexadecimal pairs joined by ":".
QString BytesToHexColons(const char* bytes, qsizetype count);

// MD5 (RFC 1321) as 32 upper-case hexadecimal digits.
QString MD5Hex(const QByteArray& bytes);
// MD5 of the stream from its current position to its end.
QString MD5HexOfStream(QIODevice& stream);
// MD5 of a whole file; throws TZarnException when it cannot be opened.
QString MD5HexOfFile(const QString& fileName);

// SHA-1 (FIPS 180) as 20 upper-case pairs joined by ":" (59 characters).
QString SHA1HexColons(const QByteArray& bytes);

// MD5 fed piece by piece (a download on its way to disk), as upper-case hex.
class MD5Stream {
public:
    MD5Stream();
    ~MD5Stream();
    MD5Stream(const MD5Stream&) = delete;
    MD5Stream& operator=(const MD5Stream&) = delete;
    void Add(const QByteArray& bytes);
    // Ends the digest; 32 upper-case hexadecimal digits.
    QString Hex();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
