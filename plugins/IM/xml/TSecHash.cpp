/*
 * Computes SHA-1 digests with QCryptographicHash and converts between their 20 bytes and five
 * 32-bit words.
 */
#include "TSecHash.h"

#include <QCryptographicHash>

TSecHash::Digest TSecHash::ComputeBuffer(const char* bytes, qsizetype length)
{
    const QByteArray raw = QCryptographicHash::hash(QByteArrayView(bytes, length), QCryptographicHash::Sha1);
    Digest digest{};
    for (int w = 0; w < 5; ++w) {
        quint32 word = 0;
        // The first byte ends up highest: 12 34 56 78 becomes 0x12345678. The quint8 cast stops a
        // negative char from filling the upper bits with ones.
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | quint8(raw[w * 4 + b]);
        digest[w] = word;
    }
    return digest;
}

TSecHash::Digest TSecHash::ComputeString(const QByteArray& bytes)
{
    return ComputeBuffer(bytes.constData(), bytes.size());
}

QByteArray TSecHash::DigestToBytes(const Digest& digest)
{
    QByteArray out(20, '\0');
    // Shifts of 24, 16, 8 and 0 restore the byte order ComputeBuffer read.
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b)
            out[w * 4 + b] = char((digest[w] >> (24 - 8 * b)) & 0xFF);
    return out;
}
