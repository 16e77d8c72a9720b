#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

// SHA-1 (FIPS 180-1) digests as five 32-bit words.
class TSecHash
{
public:
    using Digest = std::array<quint32, 5>;

    static Digest ComputeBuffer(const char* bytes, qsizetype length);
    static Digest ComputeString(const QByteArray& bytes);
    // The 20 digest bytes, each word most significant byte first.
    static QByteArray DigestToBytes(const Digest& digest);
};
