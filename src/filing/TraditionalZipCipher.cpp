#include "TraditionalZipCipher.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The zip checksum's table; the cipher steps its keys with single checksum
// rounds, without the checksum's inversions.
constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();

inline std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte)
{
    return kTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

// One step of the keys with a plain byte.
inline void step(std::uint32_t (&keys)[3], std::uint8_t plain)
{
    keys[0] = crcStep(keys[0], plain);
    keys[1] = (keys[1] + (keys[0] & 0xFFu)) * 134775813u + 1u;
    keys[2] = crcStep(keys[2], std::uint8_t(keys[1] >> 24));
}

// The high byte of a modification time as the zip format stores it, in
// local time as libzip reads it.
std::uint8_t dosTimeHighByte(std::time_t time)
{
    struct tm local = {};
    if (!localtime_r(&time, &local))
        return 0;
    return std::uint8_t(((local.tm_hour << 11) + (local.tm_min << 5) + (local.tm_sec >> 1)) >> 8);
}

} // namespace

TraditionalZipCipher::TraditionalZipCipher(const QByteArray& password)
{
    for (const char c : password)
        step(keys_, std::uint8_t(c));
}

bool TraditionalZipCipher::DecryptHeader(char (&header)[kHeaderSize], std::uint32_t crc, std::time_t modified)
{
    Decrypt(header, kHeaderSize);
    const auto check = std::uint8_t(header[kHeaderSize - 1]);
    return check == std::uint8_t(crc >> 24) || check == dosTimeHighByte(modified);
}

void TraditionalZipCipher::Decrypt(char* data, qsizetype size)
{
    // The keys stay in registers: stores through `data` could alias members.
    std::uint32_t keys[3] = {keys_[0], keys_[1], keys_[2]};
    auto* bytes = reinterpret_cast<std::uint8_t*>(data);
    for (qsizetype i = 0; i < size; ++i) {
        const std::uint32_t t = (keys[2] | 2u) & 0xFFFFu;
        const auto plain = std::uint8_t(bytes[i] ^ std::uint8_t((t * (t ^ 1u)) >> 8));
        step(keys, plain);
        bytes[i] = plain;
    }
    std::copy(std::begin(keys), std::end(keys), std::begin(keys_));
}
