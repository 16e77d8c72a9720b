#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <ctime>

// The traditional stream cipher of password-protected zip archives, the one
// `zip -P` writes. Packages are unpacked with it directly when their database
// is stored: libzip updates the cipher's keys through one checksum call per
// byte, which made unpacking the slowest step of an import.
class TraditionalZipCipher {
public:
    // The encryption header in front of a member's data; its last byte
    // repeats the high byte of the member's checksum.
    static constexpr int kHeaderSize = 12;

    explicit TraditionalZipCipher(const QByteArray& password);

    // Decrypts a member's encryption header in place and tells whether it
    // fits the password: its last byte repeats the high byte of the member's
    // checksum or, from writers that encrypt before they know the checksum
    // (`zip -P`), of its modification time (as local time).
    bool DecryptHeader(char (&header)[kHeaderSize], std::uint32_t crc, std::time_t modified);
    // Decrypts `size` bytes in place, continuing the stream.
    void Decrypt(char* data, qsizetype size);

private:
    std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};
