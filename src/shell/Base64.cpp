/*
 * Converts bytes to Base64, with or without padding, and back, using tables built at compile time.
 * Both encoders share one routine that differs only in the trailing "=" signs. The decoder takes
 * four characters at a time and leaves the end, or the group with the first foreign character, to
 * a slower loop.
 */
#include "Base64.h"

#include <array>

namespace {

// A character's position is its six-bit value; both tables are derived from this order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two alphabet characters per 12 bits, so that three bytes take two lookups.
struct PairTable {
    std::array<char, 8192> pairs{};
    constexpr PairTable()
    {
        for (int i = 0; i < 4096; ++i) {
            // The upper six bits select the first character, the lower six the second: i = 65
            // gives "BB".
            pairs[2 * i] = kAlphabet[i >> 6];
            pairs[2 * i + 1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

// Value of every byte as an alphabet character, 0xFF for the others.
struct ValueTable {
    std::array<unsigned char, 256> values{};
    constexpr ValueTable()
    {
        for (auto& v : values)
            v = 0xFF;
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
};
constexpr ValueTable kValues;

QByteArray encode(const QByteArray& bytes, bool pad)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const qsizetype whole = n / 3;
    const qsizetype rest = n % 3;
    // Sized for the padded form and cut at the end. Four bytes reserve 8 characters, of which the
    // unpadded form keeps 6.
    QByteArray out((whole + (rest ? 1 : 0)) * 4, Qt::Uninitialized);
    char* dst = out.data();
    for (qsizetype i = 0; i < whole; ++i, in += 3, dst += 4) {
        // The bytes of "Man" form 0x4D616E; its halves 0x4D6 and 0x16E look up "TW" and "Fu".
        const unsigned v = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
        const char* hi = &kPairs.pairs[2 * (v >> 12)];
        const char* lo = &kPairs.pairs[2 * (v & 0xFFF)];
        dst[0] = hi[0];
        dst[1] = hi[1];
        dst[2] = lo[0];
        dst[3] = lo[1];
    }
    if (rest == 1) {
        *dst++ = kAlphabet[in[0] >> 2];
        *dst++ = kAlphabet[(in[0] & 3) << 4];
        if (pad) {
            *dst++ = '=';
            *dst++ = '=';
        }
    } else if (rest == 2) {
        *dst++ = kAlphabet[in[0] >> 2];
        *dst++ = kAlphabet[(in[0] & 3) << 4 | in[1] >> 4];
        *dst++ = kAlphabet[(in[1] & 15) << 2];
        if (pad)
            *dst++ = '=';
    }
    out.truncate(dst - out.constData());
    return out;
}

} // namespace

QByteArray EncodeBase64(const QByteArray& bytes)
{
    return encode(bytes, false);
}

QByteArray EncodePaddedBase64(const QByteArray& bytes)
{
    return encode(bytes, true);
}

QByteArray DecodeBase64(const QByteArray& text)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype n = text.size();
    // Rounded up so that neither loop can write past the end: 7 characters reserve 6 bytes and
    // yield 5.
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    qsizetype i = 0;
    // Four characters at a time while all four belong to the alphabet.
    for (; i + 4 <= n; i += 4) {
        const unsigned a = kValues.values[in[i]], b = kValues.values[in[i + 1]], c = kValues.values[in[i + 2]],
                       d = kValues.values[in[i + 3]];
        // Alphabet values stay below 64, so bit 7 is set only by the 0xFF marker; one test covers
        // four characters.
        if ((a | b | c | d) & 0x80)
            break;
        const unsigned v = a << 18 | b << 12 | c << 6 | d;
        dst[0] = static_cast<unsigned char>(v >> 16);
        dst[1] = static_cast<unsigned char>(v >> 8);
        dst[2] = static_cast<unsigned char>(v);
        dst += 3;
    }
    unsigned bits = 0;
    int pending = 0;
    // Decoding ends at the first character outside the alphabet, "=" included. "TWE=" collects 18
    // bits, writes the two bytes "Ma" and drops the 2 bits left over.
    for (; i < n; ++i) {
        const unsigned v = kValues.values[in[i]];
        if (v & 0x80)
            break;
        bits = (bits << 6 | v) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *dst++ = static_cast<unsigned char>(bits >> pending);
        }
    }
    out.truncate(reinterpret_cast<char*>(dst) - out.constData());
    return out;
}
